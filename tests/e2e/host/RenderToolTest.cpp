// tessaron-render run as a user runs it: a host state or a preset file must change what it plays,
// and a file it cannot use must stop it with a message.

#include "e2e/InstrumentFixture.h"
#include "support/BuildPaths.h"

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

// A run that never started keeps exit code -1 and empty output. That code also counts as "not 0",
// so a test expecting failure must check the output text as well.
struct ToolRun
{
    int exit_code = -1;
    juce::String output;
};

// Runs the tool to its end, with the built plug-in bundle as its first argument and the caller's
// options after it.
ToolRun run_render (const juce::StringArray& options)
{
    juce::StringArray args { tessaron::test::render_tool().getFullPathName(), test::built_bundle().getFullPathName() };
    args.addArray (options);

    juce::ChildProcess process;
    ToolRun run;
    // Both streams land in one string, so a message is found whichever of the two the tool writes
    // it to.
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // Reading comes before waiting: this call drains the pipe until the tool closes it, whereas a
    // tool facing a full pipe would block and never exit. The 60 second limit below therefore
    // counts only from the end of the output.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exit_code = (int) process.getExitCode();
    return run;
}

// Gives an empty buffer when the file is missing or is no WAV. The format takes over the stream,
// and the `true` has it deleted even when no reader comes back.
juce::AudioBuffer<float> read_wav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool write_held_note (const juce::File& file, int note, double seconds)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    // The file holds no tempo event, so the MIDI default of 120 quarter notes a minute applies: 2
    // quarters a second at 480 ticks each. A note of 1.0 s ends at tick 960.
    track.addEvent (juce::MidiMessage::noteOff (1, note), seconds * 960.0); // 960 ticks a second
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    juce::FileOutputStream stream (file);
    return stream.openedOk() && midi.writeTo (stream);
}

// Measures the left channel from 0.5 s on, past the note's attack. It needs 24000 + 8192 = 32192
// samples, which a one-second render has; a shorter or empty buffer gives 0.0, which fails the
// pitch checks.
double pitch_of (const juce::AudioBuffer<float>& out)
{
    // Assumed, not read from the file: a render at another rate would give a pitch scaled by the
    // ratio of the two.
    constexpr double rate = 48000.0;
    const int start = (int) (0.5 * rate), length = 8192;
    if (out.getNumSamples() < start + length)
        return 0.0;
    return test::estimate_pitch (out.getReadPointer (0, start), length, rate);
}

// The normalised value of +2 octaves: (2 - (-3)) / 6 = 5/6. Two octaves multiply the pitch by 4,
// so A3's 220 Hz becomes 880 Hz.
constexpr float two_octaves_up = 5.0f / 6.0f; // "osc_oct" runs from -3 to 3

struct RenderTool : ::testing::Test
{
    RenderTool()
    {
        EXPECT_TRUE (write_held_note (midi, 57, 1.0)); // A3, 220 Hz
    }

    // Renders one second of the held note into a file called after `name`, so runs within a test
    // need different names. A failed run is reported here with the tool's output, and the caller
    // still gets whatever could be read.
    juce::AudioBuffer<float> render (juce::StringArray options, const juce::String& name)
    {
        const auto wav = folders.user / (name + ".wav");
        options.addArray ({ "--midi", midi.getFullPathName(), "--out", wav.getFullPathName(), "--seconds", "1.0" });
        const auto run = run_render (options);
        EXPECT_EQ (run.exit_code, 0) << run.output;
        return read_wav (wav);
    }

    // Must stay declared before `midi`, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    test::InstrumentFolders folders;
    juce::File midi = folders.user / "held.mid";
};

} // namespace

TEST_F (RenderTool, PresetFileAndHostStatesChangeWhatItPlays)
{
    // A preset file saved by an instance whose oscillator plays two octaves up.
    const auto preset = folders.user / "Up Two.tessaron";
    {
        TheProcessor saver;
        saver.model->get_param ("osc_oct")->set_value01 (two_octaves_up);
        saver.model->save_patch_file (preset);
    }

    // The instrument's own chunk, as a plug-in host state holds it (what the benchmark patch writes).
    const auto chunk_file = folders.user / "up-two.chunk";
    {
        auto plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        auto* oct = plugin->find_parameter ("osc_oct");
        ASSERT_NE (oct, nullptr);
        oct->setValueNotifyingHost (two_octaves_up);
        const auto chunk = plugin->get_chunk();
        ASSERT_TRUE (chunk_file.replaceWithData (chunk.getData(), chunk.getSize()));
    }

    // The baseline without any state: it shows that the 880 Hz below comes from the loaded files
    // and not from the start sound.
    const auto plain = render ({}, "plain");
    EXPECT_NEAR (pitch_of (plain), 220.0, 2.0);

    const auto saved_state = folders.user / "saved.state";
    const auto from_preset = render ({ "--preset", preset.getFullPathName(), "--save-state", saved_state.getFullPathName() },
                                     "preset");
    EXPECT_NEAR (pitch_of (from_preset), 880.0, 8.0);

    const auto from_chunk = render ({ "--state", chunk_file.getFullPathName() }, "chunk");
    EXPECT_NEAR (pitch_of (from_chunk), 880.0, 8.0);

    // The host state the tool saved (the framework's wrapper) plays what the preset played.
    ASSERT_TRUE (saved_state.existsAsFile());
    const auto from_state = render ({ "--state", saved_state.getFullPathName() }, "state");
    // The loop below indexes both buffers with one count, so the lengths must agree first.
    ASSERT_EQ (from_state.getNumSamples(), from_preset.getNumSamples());
    // Two silent renders would compare equal too, so the sound must be there before equality means
    // anything.
    ASSERT_GT (from_preset.getMagnitude (0, from_preset.getNumSamples()), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < from_state.getNumSamples(); ++i)
            ASSERT_EQ (from_state.getSample (ch, i), from_preset.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST_F (RenderTool, FileItCannotUseIsAnErrorNeverASilentDefault)
{
    auto write = [&] (const juce::String& name, const juce::MemoryBlock& data) {
        const auto file = folders.user / name;
        if (data.isEmpty())
            file.create(); // replaceWithData would delete it
        else
            file.replaceWithData (data.getData(), data.getSize());
        return file;
    };

    // The fixed seed gives the same 3000 bytes on each run.
    juce::MemoryBlock noise (3000);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());

    // A well-formed host wrapper holding only the controller's part, so that reading the wrapper
    // succeeds and finding the chunk in it does not.
    juce::XmlElement controller_only ("VST3PluginState");
    controller_only.createNewChildElement ("IEditController")->addTextElement (juce::MemoryBlock ("x", 1).toBase64Encoding());
    juce::MemoryBlock wrapper_without_chunk;
    juce::AudioProcessor::copyXmlToBinary (controller_only, wrapper_without_chunk);

    // Used both bare as a preset and wrapped as a host state: the same message is expected either
    // way.
    const auto other_tree = test::chunk_of (juce::ValueTree ("SETUP").setProperty ("MasterTune", 440.0, nullptr));

    // The instrument's own kind of tree, but without the parts it cannot do without.
    juce::ValueTree partless ("qx4_Plugin");
    // One valid parameter, so the tree is not merely empty; this case expects "refused" where the
    // foreign tree is told it is not the instrument's state.
    partless.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "osc_oct", nullptr).setProperty ("value", 2.0, nullptr),
                          nullptr);

    // The option, the file and a fragment of the message expected for it. The files are written
    // while this array is built, except "missing.state", which must not exist.
    const struct
    {
        const char* option;
        juce::File file;
        const char* says;
    } cases[] = {
        { "--state", folders.user / "missing.state", "cannot read" },
        { "--preset", write ("empty.tessaron", {}), "is empty" },
        { "--preset", write ("noise.tessaron", noise), "neither a host state nor a preset file" },
        { "--state", write ("controller-only.state", wrapper_without_chunk), "without the instrument's chunk" },
        { "--preset", write ("setup.tessaron", other_tree), "not the instrument's state" },
        { "--state", write ("wrapped-setup.state", host::wrap_component_chunk (other_tree)), "not the instrument's state" },
        { "--preset", write ("partless.tessaron", test::chunk_of (partless)), "refused" },
    };

    for (const auto& c : cases)
    {
        const auto wav = folders.user / "never.wav";
        // Calls the tool directly because the fixture's `render` expects exit code 0.
        const auto run = run_render ({ c.option, c.file.getFullPathName(), "--midi", midi.getFullPathName(), "--out",
                                       wav.getFullPathName(), "--seconds", "0.2" });
        EXPECT_NE (run.exit_code, 0) << c.file.getFileName();
        EXPECT_TRUE (run.output.contains (c.says)) << c.file.getFileName() << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.file.getFileName())) << run.output;
        // All cases share this path, so a file left by one run would fail the later cases too.
        EXPECT_FALSE (wav.exists()) << c.file.getFileName();
    }
}
