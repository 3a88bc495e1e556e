#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace tessaron
{

/** A stack of single-cycle frames, each kept at several band-limited levels, read with trilinear
    interpolation over phase, frame position and level. Built once (imported, or read from its
    stored form) and never changed afterwards, so any thread may read it. */
class TessaronWaveTable
{
public:
    static constexpr int frame_size = 2048; // every table the system builds
    static constexpr int import_levels = 10;
    static constexpr int min_frame_length = 64;
    static constexpr int max_frame_length = 8192;
    static constexpr int max_frames = 1024;       // the most any import makes
    static constexpr int max_import_slice = 4096; // the longest source slice an import takes whole
    static constexpr int max_levels = 16;

    /** The empty table "None": no samples, sizes -1; reads 0 everywhere. */
    TessaronWaveTable();

    /** From a stored form; data that does not hold up gives "None" and a log line. */
    explicit TessaronWaveTable (const juce::var& stored);

    /** Reads either layout. Returns false (and becomes "None", with a log line) when the data
        is not a valid table: wrong sizes, a length that does not match them, or values that are
        not finite numbers. */
    bool read_var (const juce::var& stored);

    /** The current layout; under another name when one is given. */
    juce::var to_var() const;
    juce::var to_var (const juce::String& new_name) const;

    static std::shared_ptr<TessaronWaveTable> make_shared_from_var (const juce::var& stored);

    /** A var in the current layout: unchanged when it is one, else converted. */
    static juce::var update_wavetable_format (const juce::var& stored);

    /** Fills every level from the level-0 frames. Frame lengths are powers of two from 64 to
        8192; the input is cut to whole frames and to max_frames. Fails, leaving the table
        unchanged, for other sizes, no whole frame, or values that are not finite. */
    juce::Result build_levels (const juce::Array<float>& level0, int frame_length, int levels);

    /** build_levels as reading the stored form gives it: level 0 is first cut to whole frames
        and normalised, as the store keeps it, and every level is built from that. An import
        ends with this, so the table it made is the very table its stored form reads back as
        and need not be built again from it. */
    juce::Result build_levels_as_stored (juce::Array<float> input, int frame_length, int levels);

    /** How many tables this process has filled with their levels (tests count the work). */
    static int level_builds() noexcept;

    /** Trilinear read; phase and frame position in 0..1, level in 0..levels-1. 0 when empty. */
    float get_sample (float phase, float frame_position, float level) const noexcept;
    /** get_sample for n points at once. */
    void get_samples_at (const float* phase, const float* frame_position, const float* level, float* out, int n) const noexcept;
    // The same with one level for every point.
    void get_samples_at_level (const float* phase, const float* frame_position, float level, float* out, int n) const noexcept;

    /** The richest level, fractional between two, that can be played with its partials
        folding back at most `fold_limit` below the strongest one: every partial of the levels
        read lies below half of `rate` when the table plays at `highest_hz` (the highest pitch
        of the block, harmonic boosts included), or is fainter than the limit. 0 for a table
        whose partials all fit, the last level when none fits. */
    float clean_level (double highest_hz, double rate) const noexcept;

    /** How far below a level's strongest partial a partial may fold back: -80 dB. */
    static constexpr float fold_limit = 1.0e-4f;

    /** The grey value (0..255) a width x height picture of the table shows at (column, row):
        the top row is phase 1, the left column the first frame. A drive of 0 or more shapes the
        value with a soft clip and a gain; -1 turns that off. */
    int get_pixel_value (int column, int row, float level, float drive, float gain, int width, int height) const noexcept;

    // Imports (defined with the import code). Each fails with a message and leaves the table
    // untouched when the material cannot make a table.
    juce::Result import_audio (const juce::Array<float>& samples, int levels, const juce::String& name, double sample_rate,
                               int slice_length);
    juce::Result import_audio_file (const juce::Array<float>& samples, int levels, const juce::String& name, double sample_rate);
    juce::Result from_image (const juce::Image& image, int levels, const juce::String& name);

    bool is_empty() const noexcept { return samples.isEmpty(); }
    const juce::String& get_name() const noexcept { return name; }
    int get_frame_length() const noexcept { return frame_length; }
    int get_frames() const noexcept { return frames; }
    int get_levels() const noexcept { return levels; }
    /** The entries, level-major (phase + frame_length x (frame + frames x level)); null while
        the table is empty. */
    const float* get_data() const noexcept { return samples.isEmpty() ? nullptr : samples.begin(); }
    double get_sample_rate() const noexcept { return sample_rate; }
    const juce::Array<float>& get_stored_samples() const noexcept { return samples; }

    /** The level-0 frames one after another, as stored. */
    juce::Array<float> get_level0() const;

private:
    void become_none();
    juce::Result read_var_checked (const juce::var& stored);
    void measure_partials();
    /** Stretches the values to -1 .. 1 (left as they are when all are equal). */
    static void normalise_level (float* level, int count) noexcept;

    juce::Array<float> samples; // level-major: phase + frame_length x (frame + frames x level)
    // The level-0 frames an import built the levels from: its stored form, which reads back as
    // this very table. Empty for a table read from a stored form.
    juce::Array<float> stored_level0;
    juce::String name;
    int frame_length = -1;
    int frames = -1;
    int levels = -1;
    double sample_rate = 44100.0;
    // Per level and harmonic h: the strongest partial above h of any frame as it is read
    // (interpolation images included), relative to that frame's strongest partial
    // (level-major, 2 x frame_length + 1 entries per level).
    std::vector<float> partial_tails;
    int tail_bins = 0;
};

} // namespace tessaron
