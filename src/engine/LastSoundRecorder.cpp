#include "engine/LastSoundRecorder.h"

#include "foundation/app/TheLog.h"
#include "foundation/files/DataFolders.h"
#include "platform/AudioPages.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace tessaron
{

namespace
{
constexpr float silence_threshold = 1.0e-5f;
constexpr int silent_recording_length = 1000;

/** The recording's two channels in one block of pages of their own, which the audio thread fills
    without a page fault (platform::AudioPages). */
struct RecordingPages
{
    platform::AudioPages pages;
    StereoBuffer channels;
};

std::shared_ptr<StereoBuffer> make_recording_buffer (int length)
{
    auto held = std::make_shared<RecordingPages>();
    held->pages = platform::AudioPages ((std::size_t) length * 2);

    if (held->pages.data() == nullptr)
        return std::make_shared<StereoBuffer> (0);

    held->channels = StereoBuffer::view (held->pages.data(), held->pages.data() + length, length);
    return { held, &held->channels };
}

// Copies from the block at `from` onwards; true when this call filled the buffer.
bool record_span (LastSoundRecording& recording, const float* left, const float* right, int n) noexcept
{
    if (recording.buffer == nullptr || n <= 0)
        return false;

    const int length = recording.buffer->size();
    const int index = recording.write_index.load();
    const bool filled = index < length && index + n >= length;

    for (int i = 0; i < n; ++i)
    {
        const int at = recording.write_index.load (std::memory_order_relaxed);

        if (at >= length)
            break;

        recording.buffer->l[at] = left[i];
        recording.buffer->r[at] = right[i];
        // Released so that a reader that sees the index also sees the samples below it.
        recording.write_index.fetch_add (1, std::memory_order_release);
    }

    return filled;
}
} // namespace

LastSoundRecording::LastSoundRecording (const LastSoundRecording& other)
    : buffer (other.buffer),
      sample_rate (other.sample_rate),
      write_index (other.write_index.load())
{
}

LastSoundRecording& LastSoundRecording::operator= (const LastSoundRecording& other)
{
    buffer = other.buffer;
    sample_rate = other.sample_rate;
    write_index = other.write_index.load();
    return *this;
}

bool LastSoundRecording::is_valid() const noexcept
{
    return buffer != nullptr && write_index.load() > 0;
}

bool record_audio (LastSoundRecording& recording, const StereoBuffer& block, int n) noexcept
{
    return record_span (recording, block.l, block.r, n);
}

bool write_recording_wav (const LastSoundRecording& recording, const juce::File& file)
{
    const int written = recording.buffer != nullptr ? recording.write_index.load (std::memory_order_acquire) : 0;

    if (written <= 0)
    {
        log_static_error ("Cant write recording to file as there is no recording!");
        return false;
    }

    const auto& source = *recording.buffer;
    const int available = juce::jmin (source.size(), written);
    int count = 0;

    for (int i = available - 1; i >= 0; --i)
    {
        if (std::abs (source.l[i]) > silence_threshold || std::abs (source.r[i]) > silence_threshold)
        {
            count = i + 1;
            break;
        }
    }

    // A silent phrase still gives a short file; past what was written it is silence, never
    // the samples of an earlier phrase.
    if (count == 0)
        count = silent_recording_length;

    juce::AudioBuffer<float> audio (2, count);
    audio.clear();
    const int copied = juce::jmin (count, available);
    audio.copyFrom (0, 0, source.l, copied);
    audio.copyFrom (1, 0, source.r, copied);

    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);

    if (stream->failedToOpen() || ! stream->setPosition (0) || stream->truncate().failed())
    {
        log_static_error ("Cant open file to write the recorded audio " + file.getFullPathName());
        return false;
    }

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), recording.sample_rate, juce::AudioChannelSet::stereo(), 24, {}, 0));

    if (writer == nullptr)
    {
        log_static_error ("Cant open file to write the recorded audio " + file.getFullPathName());
        return false;
    }

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, count))
    {
        log_static_error ("Cant open file to write the recorded audio " + file.getFullPathName());
        return false;
    }

    writer.reset();
    log_static ("Wrote last rendered sound to " + file.getFullPathName());
    return true;
}

juce::File write_wave_drag_file (const LastSoundRecording& recording, const juce::String& patch_name)
{
    log_static ("Try to initiate wave-drag patch_name=" + patch_name);

    auto folder = get_rendered_wavs_dir();

    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        log_static_error ("Cant initiate drag as file does not exist " + folder.getFullPathName());
        return {};
    }

    // The patch name comes from a preset file: it must not lead outside the folder.
    auto name = juce::File::createLegalFileName (patch_name.replaceCharacters ("/\\", "__"));

    if (name.trim().isEmpty() || name.containsOnly ("."))
        name = "sound";

    const auto file = folder.getNonexistentChildFile (name + "_", ".wav", false);
    write_recording_wav (recording, file);

    if (! file.existsAsFile())
    {
        log_static_error ("Cant initiate drag as file does not exist " + file.getFullPathName());
        return {};
    }

    return file;
}

LastSoundRecorder::LastSoundRecorder (float seconds_)
    : seconds (seconds_)
{
}

void LastSoundRecorder::prepare (double rate)
{
    sample_rate = rate;

    const double samples = (double) seconds * rate;
    const int length = samples > 0.0 && samples < (double) std::numeric_limits<int>::max() ? (int) samples : 0;

    // A prepare again at the length the buffer has (the host's activation right after its set-up
    // at the same rate) keeps a buffer nothing was written to: it is all zeros, as a new one would
    // be, and a copy the interface took of it holds no sample. Any other prepare replaces it.
    const bool as_new = unwritten && recording.buffer != nullptr && recording.buffer->size() == length;
    if (! as_new)
        recording.buffer = make_recording_buffer (length);
    unwritten = true;
    recording.sample_rate = rate;
    recording.write_index = 0;
    reached_end = false;
    reset();
}

void LastSoundRecorder::reset() noexcept
{
    state = idle;
    start = -1;
    held = 0;
}

void LastSoundRecorder::scan_midi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        const auto* data = event.data;

        if (event.numBytes < 3)
            continue;

        const int kind = data[0] & 0xF0;
        const bool note_on = kind == 0x90 && data[2] > 0;
        const bool note_off = kind == 0x80 || (kind == 0x90 && data[2] == 0);

        if (note_on)
        {
            if (held == 0)
            {
                state = armed;
                start = event.samplePosition;
                recording.write_index = 0;
            }

            ++held;
        }
        else if (note_off)
        {
            held = juce::jmax (0, held - 1);
        }
    }
}

void LastSoundRecorder::process (const StereoBuffer& block, int n) noexcept
{
    if (state == recording_state)
    {
        if (record_audio (recording, block, n))
            reached_end = true;
    }
    else if (state == armed && n - start <= 0)
    {
        // The phrase begins in a later block.
        start -= juce::jmax (0, n);
    }
    else if (state == armed)
    {
        state = recording_state; // the only way into recording: after prepare, the first write
        unwritten = false;
        const int from = juce::jmax (0, start);

        if (record_span (recording, block.l + from, block.r + from, n - from))
            reached_end = true;
    }
}

LastSoundRecording LastSoundRecorder::get_recording()
{
    if (reached_end.exchange (false))
        log_static ("reached end of recording buffer");

    return recording;
}

} // namespace tessaron
