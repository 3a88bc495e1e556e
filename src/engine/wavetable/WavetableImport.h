#pragma once

#include "engine/wavetable/LoadedAudio.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/files/PictureFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tessaron
{

/** What a WAV file's "clm " chunk says about its frames. */
struct ClmChunk
{
    bool found = false;
    bool damaged = false; // a size that cannot be true: the file is refused
    int frame_size = 0;
    juce::String text;
};

/** Walks the RIFF chunks of a WAV file for the first "clm " chunk. Chunk sizes are checked
    against the file before anything is read or allocated. */
ClmChunk read_clm_chunk (const juce::File& file);

struct FrameSizeDetection
{
    bool found = false;
    int frame_size = 0;
    juce::Result status = juce::Result::ok(); // failed for a damaged chunk or an impossible size
};

/** The frame size a wavetable file declares: from its "clm " chunk (at least 64, sizes above
    4096 taken as 2048), else 2048 for a WAV whose length is a whole number of 2048-sample frames
    (at least two). */
FrameSizeDetection detect_frame_size (const juce::File& file);

/** The slice length in from .. to whose successive slices differ least (every 16th sample
    compared); the longer one on equal scores, 0 when to < from. */
int best_slice_length (const juce::Array<float>& samples, int from, int to);

struct PitchEstimate
{
    double frequency = 261.63;
    bool found = false;
};

/** The fundamental of a sustained note from one averaged 8192-point spectrum: the harmonic peak
    whose whole-number multiples gather the most energy, refined by a parabola. */
struct PitchEstimator
{
    int max_windows = 100;
    int fft_order = 13;
    float peak_threshold = 0.01f;
    int max_peaks = 40;
    double fallback_frequency = 261.63;
    double reference_frequency = 440.0;
    double max_frequency = 2000.0;

    PitchEstimate estimate (const juce::Array<float>& samples, double sample_rate) const;
};

PitchEstimate estimate_pitch (const juce::Array<float>& samples, double sample_rate);

/** A new table from a file, or the reason there is none. The caller's current table is never
    touched: on failure `table` is null and `result` holds a message for the user. */
struct WavetableImport
{
    std::shared_ptr<TessaronWaveTable> table;
    juce::Result result = juce::Result::ok();
};

/** The oscillator page's import of a dropped or chosen file: audio files (WAV, AIFF, FLAC, Ogg
    Vorbis, MP3) by their declared frame size, their length, the similarity of successive slices
    or their pitch; pictures one frame per column. Ten levels, named after the file. Any thread.
    `keep_going`, when given, is told the fraction done (0..1) now and then; answering false
    stops the import, which then fails. */
WavetableImport import_wavetable_file (const juce::File& file, const std::function<bool (double)>& keep_going = nullptr);

/** Limits on what an import accepts, checked before anything is allocated. */
struct WavetableImportLimits
{
    static constexpr double max_audio_seconds = 100.0;
    /** Frames of a file's first channel that a table can use: as many slices as the largest table
        holds (and two more for the slice comparison) of the longest slice a file may declare,
        with room for the resampler's filter. Reading stops there. */
    static constexpr juce::int64 max_audio_frames = (juce::int64) (TessaronWaveTable::max_frames + 2)
                                                      * TessaronWaveTable::max_import_slice
                                                  + 4096;
    static constexpr int min_audio_length = 5000; // shorter audio is padded with silence
    static constexpr double min_sample_rate = LoadedAudio::min_sample_rate;
    static constexpr double max_sample_rate = LoadedAudio::max_sample_rate;
    static constexpr int max_clm_chunk_bytes = 16384;
    static constexpr int max_image_side = PictureLimits::max_side;
    static constexpr juce::int64 max_image_pixels = PictureLimits::max_pixels;
    static constexpr juce::int64 max_image_file_bytes = PictureLimits::max_file_bytes;
};

} // namespace tessaron
