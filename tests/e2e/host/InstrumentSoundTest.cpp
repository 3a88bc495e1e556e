#include "e2e/InstrumentFixture.h"
#include "support/BuildPaths.h"

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace instrument_sound_test
{

using namespace tessaron;

namespace
{

struct PitchCase
{
    int note;
    double hz;
};
class HeldNote : public ::testing::TestWithParam<PitchCase>
{
};

} // namespace

// A fresh instance with no state from the host plays the factory start patch.
TEST_P (HeldNote, SoundsAtItsPitchThroughTheBundle)
{
    test::InstrumentFolders folders;
    constexpr double rate = 48000.0;
    auto plugin = test::load_bundle (rate, 256);
    ASSERT_NE (plugin, nullptr);

    const auto out = plugin->render (test::held_note (GetParam().note, 1.0), 1.0, 256);
    const int start = (int) (0.5 * rate), length = 8192;
    ASSERT_GT (test::peak_of (out, start, length), 0.01f) << "the held note is silent";

    const double hz = test::estimate_pitch (out.getReadPointer (0, start), length, rate);
    EXPECT_NEAR (hz, GetParam().hz, GetParam().hz * 0.005);
}

INSTANTIATE_TEST_SUITE_P (Notes, HeldNote,
                          ::testing::Values (PitchCase { 69, 440.0 }, PitchCase { 57, 220.0 }, PitchCase { 76, 659.255 }));

namespace
{

/** How long the start patch's held note rings on above -80 dBFS after its note-off. */
double start_patch_tail (double rate)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (rate, 512);
    if (plugin == nullptr)
        return -1.0;
    // The suites' own start patch is the init patch: the shipped one is the repository's.
    juce::String error;
    const auto shipped = test::factory_set_dir().getChildFile ("FACTORY/Quorvale Sound Design/RANDOM ROLLER.tessaron");
    if (! plugin->load_state_file (shipped, error))
    {
        ADD_FAILURE() << error;
        return -1.0;
    }
    test::pump_messages (50);
    const auto out = plugin->render (test::held_note (60, 1.0), 6.0, 512);
    const int release = (int) rate;
    int last = release;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = release; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (ch, i)) > 1.0e-4f)
                last = std::max (last, i);
    return (double) (last - release) / rate;
}

} // namespace

// A time set in seconds lasts the same at every rate: the shipped start patch (chorus and reverb in its
// strip, the voice filters' and the output's DC blockers) rings on as long at 8 and 192 kHz as at
// 48 kHz, to within 12.5 %. With the output's blockers' poles kept per sample the tail lasted more
// than twice as long at 8 kHz (2.84 s against 1.32 s).
TEST (ReleaseTail, TheStartPatchRingsOnAsLongAtEveryRate)
{
    const double at_48k = start_patch_tail (48000.0);
    ASSERT_GT (at_48k, 0.1) << "the start patch has a tail";
    EXPECT_LT (at_48k, 2.0);
    for (double rate : { 8000.0, 192000.0 })
    {
        const double tail = start_patch_tail (rate);
        std::cout << "tail at " << rate << " Hz " << tail << " s, at 48000 Hz " << at_48k << " s" << std::endl;
        EXPECT_NEAR (tail, at_48k, 0.125 * at_48k) << rate;
    }
}

namespace
{

// Host parameters (normalised values) set before the phrase plays, each case a setting whose
// state carries over from one sub-block to the next, or from a voice's note into its next.
struct SettingCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

class PhraseWithSetting : public ::testing::TestWithParam<SettingCase>
{
};

void PrintTo (const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

// The engine works in sub-blocks of 32 samples cut from each host block, so a host block that is
// no multiple of 32 moves every later sub-block's edges: nothing the sound carries over may depend
// on where they fall.
TEST_P (PhraseWithSetting, RendersSampleIdenticallyAgainAndWhateverTheHostBlock)
{
    test::InstrumentFolders folders;
    const auto phrase = host::built_in_phrase();
    juce::AudioBuffer<float> reference;

    for (int block : { 512, 512, 32, 100, 1024 })
    {
        auto plugin = test::load_bundle (44100.0, block);
        ASSERT_NE (plugin, nullptr);
        for (const auto& [id, value] : GetParam().values)
        {
            auto* param = plugin->find_parameter (id);
            ASSERT_NE (param, nullptr) << id;
            param->setValueNotifyingHost (value);
        }
        const auto out = plugin->render (phrase, 3.0, block);

        if (reference.getNumSamples() == 0)
        {
            ASSERT_GT (out.getMagnitude (0, out.getNumSamples()), 0.01f);
            reference.makeCopyOf (out);
            continue;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i))
                    << "block " << block << " channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Settings, PhraseWithSetting,
    ::testing::Values (SettingCase { "StartPatch", {} },
                       SettingCase { "RoseFigure", { { "rose_amt", 0.6f }, { "rose", 0.62f } } },
                       SettingCase { "PhaseModulation", { { "scan_fm_amt", 0.4f }, { "scan_fm_semi", 0.6f } } },
                       SettingCase { "RotationCarriedIntoTheNextNote", { { "rot", 0.3f }, { "rot_retrig", 0.0f } } },
                       SettingCase { "AnalyticPairCarriedIntoTheNextNote", { { "scan_bio", 0.6f } } },
                       SettingCase { "LimiterActingOnALoudOutput", { { "master_gain", 1.0f }, { "limiter_on", 1.0f } } },
                       SettingCase { "LimiterActingOnALoudCharacterStage", { { "phat_on", 1.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{

void expect_same_samples (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

using test::largest_difference;

/** A fresh instance's render of the phrase: what an edit must differ from. */
juce::AudioBuffer<float> fresh_render (const juce::MidiMessageSequence& phrase, int block)
{
    auto fresh = test::load_bundle (48000.0, block);
    return fresh != nullptr ? fresh->render (phrase, 3.0, block) : juce::AudioBuffer<float>();
}

} // namespace

TEST (Preset, SavedFromTheBundleRendersTheSameInAFreshInstance)
{
    test::InstrumentFolders folders;
    const auto phrase = host::built_in_phrase();
    const auto unedited = fresh_render (phrase, 256);

    auto first = test::load_bundle (48000.0, 256);
    ASSERT_NE (first, nullptr);
    // An edit through the host's own parameter, so that the saved state differs from a fresh one.
    auto* tune = first->find_parameter ("osc_tune");
    ASSERT_NE (tune, nullptr);
    tune->setValueNotifyingHost (0.6f);

    const auto saved = first->get_state();
    const auto expected = first->render (phrase, 3.0, 256);
    ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    ASSERT_GT (largest_difference (expected, unedited), 0.01f) << "the edit did not reach the sound";

    auto second = test::load_bundle (48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->set_state (saved);
    EXPECT_EQ (second->find_parameter ("osc_tune")->getValue(), tune->getValue());
    expect_same_samples (second->render (phrase, 3.0, 256), expected);
}

// A preset file written by an instance (as the patch bar saves it) and given to a fresh bundle
// instance inside the host's wrapper (as tessaron-render --preset does) plays exactly what the
// saving instance played.
TEST (Preset, FileSavedByAnInstanceRendersTheSameInAFreshBundleInstance)
{
    test::InstrumentFolders folders;
    const auto phrase = host::built_in_phrase();
    const auto file = folders.user.folder.getChildFile ("Edited.tessaron");
    const auto unedited = fresh_render (phrase, 128);

    auto first = test::load_bundle (48000.0, 128);
    ASSERT_NE (first, nullptr);
    auto* octave = first->find_parameter (host::vst3_parameter_id ("osc_oct"));
    ASSERT_NE (octave, nullptr);
    octave->setValueNotifyingHost (4.0f / 6.0f); // one octave up
    const auto expected = first->render (phrase, 3.0, 128);
    ASSERT_GT (largest_difference (expected, unedited), 0.01f) << "the edit did not reach the sound";

    // The bundle's own save: a preset file holds the state tree the host chunk carries.
    {
        tessaron::TheProcessor saver;
        const auto chunk = first->get_chunk();
        saver.setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_NEAR (saver.model->get_param ("osc_oct")->value->get_value(), 1.0f, 1e-5f);
        saver.model->save_patch_file (file);
    }
    juce::MemoryBlock preset;
    ASSERT_TRUE (file.loadFileAsData (preset));

    auto second = test::load_bundle (48000.0, 128);
    ASSERT_NE (second, nullptr);
    second->set_chunk (preset);
    expect_same_samples (second->render (phrase, 3.0, 128), expected);
}

namespace
{

/** Drives the hosted instance block by block with the given events in the first block; the
    loudest sample of the run. */
float process_blocks (juce::AudioPluginInstance& p, int blocks, int block_size, juce::MidiBuffer events = {})
{
    juce::AudioBuffer<float> buffer (2, block_size);
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, events);
        events.clear();
        for (int ch = 0; ch < 2; ++ch)
            loudest = std::max (loudest, buffer.getMagnitude (ch, 0, block_size));
    }
    return loudest;
}

} // namespace

// A host may place a note-off at the very end of a block, its position equal to the block's
// length: the note still ends (and the same for a position past the end).
TEST (HostEvents, ANoteOffAtTheBlocksLengthEndsTheNote)
{
    test::InstrumentFolders folders;
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    for (int position : { block, block + 40 })
    {
        auto plugin = test::load_bundle (rate, block);
        ASSERT_NE (plugin, nullptr);
        auto& p = plugin->instance();

        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        ASSERT_GT (process_blocks (p, 50, block, on), 0.01f) << "the note is silent";

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), position);
        process_blocks (p, 1, block, off);
        process_blocks (p, (int) (3.0 * rate) / block, block);
        const float tail = process_blocks (p, (int) (0.5 * rate) / block, block);
        std::cout << "note-off at " << position << ": tail 3 s later at " << juce::Decibels::gainToDecibels (tail, -200.0f)
                  << " dBFS\n";
        EXPECT_LT (tail, juce::Decibels::decibelsToGain (-90.0f)) << "the note hangs (note-off at " << position << ")";
    }
}

namespace
{

using FactoryLibraryFolders = test::InstalledFactoryLibrary;

double rms_db (const juce::AudioBuffer<float>& out, double from, double to, double rate)
{
    const int start = (int) (from * rate), length = (int) ((to - from) * rate);
    return juce::Decibels::gainToDecibels (std::hypot (out.getRMSLevel (0, start, length), out.getRMSLevel (1, start, length)),
                                           -200.0f);
}

} // namespace

// A mono lead on a synced square table: C4 held, C5 played over it and C4 let go. The lead holds
// its sustain through the phrase, and its C5 sounds as loud as the same C5 struck alone, within a
// few dB of the C4 (the table's levels are normalised; the duller level of the higher note and the
// fixed filter take some of its top: about 6 dB). The C5 fell to about 40 dB below the C4 whether
// played legato or alone.
TEST (MonoLead, ALegatoOctaveUpHoldsTheLevelOfTheNoteBelow)
{
    FactoryLibraryFolders folders;
    constexpr double rate = 48000.0;
    auto plugin = test::load_bundle (rate, 256);
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->load_state_file (folders.data().getChildFile ("FACTORY/Teo Varga/SQUARE HERO.tessaron"), error))
        << error;
    test::pump_messages (50);

    juce::MidiMessageSequence phrase;
    phrase.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    phrase.addEvent (juce::MidiMessage::noteOn (1, 72, 0.8f), 0.6);
    phrase.addEvent (juce::MidiMessage::noteOff (1, 60), 1.0);
    phrase.addEvent (juce::MidiMessage::noteOff (1, 72), 1.8);
    phrase.addEvent (juce::MidiMessage::noteOn (1, 72, 0.8f), 2.6);
    phrase.addEvent (juce::MidiMessage::noteOff (1, 72), 3.6);
    const auto out = plugin->render (phrase, 4.0, 256);

    const double low = rms_db (out, 0.35, 0.6, rate), legato = rms_db (out, 1.2, 1.7, rate), alone = rms_db (out, 3.1, 3.6, rate);
    ASSERT_GT (low, -30.0) << "the held C4 is silent";
    EXPECT_GT (legato, low - 10.0) << "C4 " << low << " dB, C5 played legato " << legato << " dB";
    EXPECT_NEAR (legato, alone, 3.0) << "C5 played legato " << legato << " dB, struck alone " << alone << " dB";
}

} // namespace instrument_sound_test
