#pragma once

#include "dsp/core/Buffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace tessaron
{

/** The last played phrase of the instrument: a stereo buffer that the audio thread fills from
    the start and the interface reads while it grows. A copy shares the buffer and takes the
    write index as it stands. */
struct LastSoundRecording
{
    LastSoundRecording() = default;
    LastSoundRecording (const LastSoundRecording& other);
    LastSoundRecording& operator= (const LastSoundRecording& other);

    /** A buffer is present and something was written. */
    bool is_valid() const noexcept;
    int length() const noexcept { return buffer != nullptr ? buffer->size() : 0; }

    std::shared_ptr<StereoBuffer> buffer;
    double sample_rate = -1.0;
    std::atomic<int> write_index { 0 };
};

/** Appends n samples of the block at the write index, as far as the buffer reaches. True when
    this call filled the buffer. */
bool record_audio (LastSoundRecording& recording, const StereoBuffer& block, int n) noexcept;

/** Writes what was recorded, without its silent tail, as a 24-bit stereo WAV file. Message
    thread; logs and returns false on failure. */
bool write_recording_wav (const LastSoundRecording& recording, const juce::File& file);

/** The file a drag of the recording writes: a free name of the patch in the user's folder of
    rendered sounds, written; an empty file object when that failed. Message thread. */
juce::File write_wave_drag_file (const LastSoundRecording& recording, const juce::String& patch_name);

/** Records the instrument's output from the first note of a phrase (a note-on while no note was
    held) for up to `seconds`. scan_midi and process run on the audio thread, once per sub-block;
    prepare replaces the buffer unless it stands as a new one would. */
class LastSoundRecorder
{
public:
    enum State { idle = 0, armed = 1, recording_state = 2 };

    explicit LastSoundRecorder (float seconds);

    void prepare (double rate);
    /** Back to idle, keeping what was recorded. */
    void reset() noexcept;
    void scan_midi (const juce::MidiBuffer& midi) noexcept;
    void process (const StereoBuffer& block, int n) noexcept;

    /** A copy sharing the buffer, for the interface. Message thread: logs once when the buffer
        filled up since the last call. */
    LastSoundRecording get_recording();

    int state = idle;
    int start = -1;
    LastSoundRecording recording;
    float seconds;
    int held = 0;
    double sample_rate = -1.0;
    /** Nothing was recorded into the buffer since prepare made it. Audio thread, and prepare
        (while no block runs). */
    bool unwritten = false;
    /** Set by the audio thread when the buffer became full; the log line is written later. */
    std::atomic<bool> reached_end { false };
};

} // namespace tessaron
