/*
 * Drives a LastSoundRecorder through the stages of a played phrase, then checks how a recording
 * reaches a WAV file. scan_midi gets a block's notes before process gets its audio, so the
 * expected write positions follow from the note offsets and the block length. The low rate of 1000
 * Hz keeps these sums readable. The file tests bypass the recorder and pass hand-built recordings
 * to the writing functions.
 */
#include "support/AllocationGuard.h"
#include "engine/LastSoundRecorder.h"
#include "foundation/files/DataFolders.h"
#include "support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

juce::MidiBuffer notes (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [position, message] : events)
        midi.addEvent (message, position);
    return midi;
}

/** A block whose every sample is its value. */
StereoBuffer block_of (float value, int n = 32)
{
    StereoBuffer b (n);
    for (int i = 0; i < n; ++i)
        b.l[i] = b.r[i] = value;
    return b;
}

std::unique_ptr<juce::AudioFormatReader> read_wav (const juce::File& file)
{
    juce::WavAudioFormat format;
    // The format takes over the released stream, and the true makes it delete the stream when no
    // reader can be made.
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

TEST (LastSoundRecorder, RecordsFromTheFirstNoteOfAPhraseAndRestartsOnlyAfterEveryKeyIsUp)
{
    LastSoundRecorder recorder (1.0f);
    recorder.prepare (1000.0);
    EXPECT_EQ (recorder.recording.length(), 1000);

    recorder.process (block_of (0.1f), 32); // idle: nothing
    EXPECT_EQ (recorder.recording.write_index.load(), 0);

    recorder.scan_midi (notes ({ { 10, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
    EXPECT_EQ (recorder.state, LastSoundRecorder::armed);
    recorder.process (block_of (0.2f), 32);
    EXPECT_EQ (recorder.state, LastSoundRecorder::recording_state);
    // The note falls on sample 10 of the block, so recording starts there: 32 - 10 = 22 samples.
    EXPECT_EQ (recorder.recording.write_index.load(), 22);

    // A second key while the first is held does not restart.
    recorder.scan_midi (notes ({ { 0, juce::MidiMessage::noteOn (1, 64, 1.0f) } }));
    recorder.process (block_of (0.3f), 32);
    EXPECT_EQ (recorder.recording.write_index.load(), 54);

    // A note-on with velocity 0 counts as a key release in MIDI, so both held keys go up here and
    // held falls from 2 to 0.
    recorder.scan_midi (notes ({ { 0, juce::MidiMessage::noteOff (1, 60) }, { 1, juce::MidiMessage::noteOn (1, 64, 0.0f) } }));
    recorder.process (block_of (0.3f), 32);
    EXPECT_EQ (recorder.held, 0);
    EXPECT_EQ (recorder.recording.write_index.load(), 86); // the tail goes on

    recorder.scan_midi (notes ({ { 0, juce::MidiMessage::noteOn (1, 67, 1.0f) } }));
    recorder.process (block_of (0.4f), 32);
    // With held at 0 the new note starts a new phrase: the position goes from 86 back to 0 and one
    // block brings it to 32.
    EXPECT_EQ (recorder.recording.write_index.load(), 32);
    EXPECT_FLOAT_EQ (recorder.recording.buffer->l[0], 0.4f);
}

TEST (LastSoundRecorder, StopsAtTheEndOfTheBufferAndSaysSoOnce)
{
    LastSoundRecorder recorder (0.05f);
    recorder.prepare (1000.0); // 50 samples
    recorder.scan_midi (notes ({ { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));

    // Built before the guard starts counting, since making a buffer may allocate and only process
    // is under test.
    const auto block = block_of (0.5f);
    test::AllocationGuard guard;
    // Four blocks offer 128 samples for 50 places: the first stores 32, the second the remaining
    // 18, the last two nothing.
    for (int i = 0; i < 4; ++i)
        recorder.process (block, 32);
    EXPECT_EQ (guard.allocations(), 0u);

    EXPECT_EQ (recorder.recording.write_index.load(), 50);
    EXPECT_TRUE (recorder.reached_end.load());
    EXPECT_TRUE (recorder.get_recording().is_valid());
    // Fetching the recording clears the flag, so the check that it was set has to come first.
    EXPECT_FALSE (recorder.reached_end.load());
}

// A prepare at the same rate after playing (a host's deactivation and activation) starts afresh:
// nothing of the last phrase stays, in the recorder or in its buffer, and the interface's copy of
// that phrase keeps its samples while the next one records. A prepare again with nothing recorded
// keeps the buffer it made.
TEST (LastSoundRecorder, APrepareAfterPlayingStartsAFreshBufferAndLeavesTheInterfacesCopyAlone)
{
    LastSoundRecorder recorder (0.05f);
    recorder.prepare (1000.0); // 50 samples
    const auto* made = recorder.recording.buffer.get();
    recorder.prepare (1000.0);
    EXPECT_EQ (recorder.recording.buffer.get(), made);

    // Sends no note-off, so the key stays down until the next prepare resets held; without that
    // reset the second phrase would count as a further key and not restart.
    const auto phrase = [&recorder] (float value) {
        recorder.scan_midi (notes ({ { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
        recorder.process (block_of (value), 32);
    };
    const auto nonzero_samples = [&recorder] {
        int count = 0;
        for (int i = 0; i < recorder.recording.length(); ++i)
            count += recorder.recording.buffer->l[i] != 0.0f || recorder.recording.buffer->r[i] != 0.0f ? 1 : 0;
        return count;
    };

    // A copied recording holds the buffer through a shared_ptr, so clearing it in place would also
    // wipe the interface's samples. Both cases must leave the recorder in the same state.
    for (const bool interface_holds_a_copy : { false, true })
    {
        SCOPED_TRACE (interface_holds_a_copy ? "the interface holds a copy" : "no copy");
        phrase (0.5f);
        const auto shown = interface_holds_a_copy ? recorder.get_recording() : LastSoundRecording {};

        recorder.prepare (1000.0);
        EXPECT_EQ (recorder.state, LastSoundRecorder::idle);
        EXPECT_EQ (recorder.held, 0);
        EXPECT_EQ (recorder.recording.write_index.load(), 0);
        EXPECT_EQ (recorder.recording.length(), 50);
        EXPECT_EQ (nonzero_samples(), 0);

        phrase (-0.25f);
        EXPECT_EQ (recorder.recording.write_index.load(), 32);
        EXPECT_FLOAT_EQ (recorder.recording.buffer->l[0], -0.25f);
        if (interface_holds_a_copy)
        {
            EXPECT_EQ (shown.write_index.load(), 32);
            EXPECT_FLOAT_EQ (shown.buffer->l[0], 0.5f);
        }
        recorder.prepare (1000.0);
    }
}

class RecordingFile : public ::testing::Test
{
protected:
    /** A recording that holds `written` samples of a louder phrase over the remains of an
        earlier, longer one. */
    LastSoundRecording recording_with (int written, float level, int loud_until)
    {
        // recording_with (3000, 0.25f, 2000), for example, gives 2000 samples at 0.25, then 1000
        // of silence that count as recorded, then 0.9 to the end, beyond write_index.
        LastSoundRecording r;
        r.sample_rate = 48000.0;
        r.buffer = std::make_shared<StereoBuffer> (48000);
        for (int i = 0; i < 48000; ++i)
            r.buffer->l[i] = r.buffer->r[i] = 0.9f; // stale
        for (int i = 0; i < written; ++i)
            r.buffer->l[i] = r.buffer->r[i] = i < loud_until ? level : 0.0f;
        r.write_index = written;
        return r;
    }

    test::TempFolder temp;
    // Points the user data folder into the temporary one, so the drag files are written there;
    // temp is declared first because its path is needed here.
    test::ScopedEnvironment user_dir { "TESSARON_USER_DATA_DIR", temp.folder.getFullPathName() };
};

TEST_F (RecordingFile, WritesWhatWasRecordedWithoutItsSilentTail)
{
    const auto file = temp / "a.wav";
    ASSERT_TRUE (write_recording_wav (recording_with (3000, 0.25f, 2000), file));
    const auto reader = read_wav (file);
    ASSERT_NE (reader, nullptr);
    // 3000 samples were recorded, but the last 1000 are zero and get trimmed.
    EXPECT_EQ (reader->lengthInSamples, 2000);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 48000.0);

    juce::AudioBuffer<float> audio (2, 2000);
    reader->read (&audio, 0, 2000, 0, true, true);
    EXPECT_NEAR (audio.getSample (1, 1999), 0.25f, 1e-6f);
}

TEST_F (RecordingFile, ASilentShortPhraseGivesAThousandSamplesOfSilenceNeverStaleOnes)
{
    const auto file = temp / "b.wav";
    ASSERT_TRUE (write_recording_wav (recording_with (10, 0.0f, 0), file));
    const auto reader = read_wav (file);
    ASSERT_NE (reader, nullptr);
    // Only 10 samples were recorded, so the other 990 of the minimum length have to be written as
    // zeros and not taken from the buffer, which holds 0.9 there.
    ASSERT_EQ (reader->lengthInSamples, 1000);
    juce::AudioBuffer<float> audio (2, 1000);
    reader->read (&audio, 0, 1000, 0, true, true);
    EXPECT_EQ (audio.getMagnitude (0, 1000), 0.0f);
}

TEST_F (RecordingFile, NoRecordingWritesNothing)
{
    LastSoundRecording empty;
    EXPECT_FALSE (empty.is_valid());
    EXPECT_FALSE (write_recording_wav (empty, temp / "c.wav"));
    EXPECT_FALSE ((temp / "c.wav").exists());
}

TEST_F (RecordingFile, DraggedRecordingsGetFreeNamesInsideTheRenderedFolder)
{
    const auto recording = recording_with (500, 0.5f, 500);
    const auto first = write_wave_drag_file (recording, "Bright Pad");
    const auto second = write_wave_drag_file (recording, "Bright Pad");
    EXPECT_EQ (first.getFileName(), "Bright Pad_.wav");
    EXPECT_EQ (second.getFileName(), "Bright Pad_2.wav");
    EXPECT_EQ (first.getParentDirectory(), get_rendered_wavs_dir());

    // The folder steps in this name must not lead the file out of the rendered folder.
    const auto hostile = write_wave_drag_file (recording, "../../escape");
    EXPECT_EQ (hostile.getParentDirectory(), get_rendered_wavs_dir());
}

} // namespace
} // namespace tessaron
