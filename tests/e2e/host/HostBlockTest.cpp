// What a host's blocks do to the render, through the bundle: a block longer than the host
// prepared for, the same phrase at every host block size, and the sequencer on a note that
// comes with the transport's first sample, a later bar's or a loop's jump.
#include "e2e/FactoryPresetList.h"
#include "e2e/InstrumentFixture.h"

#include "model/TheModel.h"
#include "modulation/ModulationRegistry.h"
#include "plugin/TheProcessor.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tessaron;

// The suite's sources compile in batches: these names stay apart from theirs.
namespace host_block
{

namespace
{

constexpr double rate = 48000.0;
// At 120 bpm in 4/4 a bar is two seconds.
constexpr int bar = 96000;

juce::File shipped_start_patch()
{
    return test::factory_set_dir().getChildFile ("FACTORY/Quorvale Sound Design/RANDOM ROLLER.tessaron");
}

/** A transport the test moves: it plays at 120 bpm in 4/4 from the position it is given, and
    may loop back to the start of a bar range. */
class TestTransport final : public juce::AudioPlayHead
{
public:
    juce::int64 position = 0;
    bool playing = true;
    juce::int64 loop_start = 0, loop_end = 0; // no loop while equal

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double quarters = (double) position / rate * 2.0;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        info.setPpqPosition (quarters);
        info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
        info.setIsPlaying (playing);
        info.setIsLooping (loop_end > loop_start);
        if (loop_end > loop_start)
            info.setLoopPoints (LoopPoints { (double) loop_start / rate * 2.0, (double) loop_end / rate * 2.0 });
        return info;
    }
};

struct Note
{
    int at, key;
    bool on;
};

/** Drives the instance as a host does: blocks of `block` samples (a loop's end also ends a
    block unless `whole_blocks`, where the host leaves the wrap inside a block to the plug-in),
    the transport moved before each, the notes (times in rendered samples) in the blocks they
    fall into. The stereo render. */
juce::AudioBuffer<float> drive (juce::AudioPluginInstance& p, TestTransport& transport, const std::vector<Note>& notes, int total,
                                int block, bool whole_blocks = false)
{
    p.setPlayHead (&transport);
    juce::AudioBuffer<float> out (2, total), buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total;)
    {
        int n = std::min (block, total - start);
        if (transport.loop_end > transport.loop_start)
        {
            if (transport.position >= transport.loop_end)
                transport.position = transport.loop_start
                                   + (transport.position - transport.loop_end) % (transport.loop_end - transport.loop_start);
            if (! whole_blocks)
                n = (int) std::min<juce::int64> (n, transport.loop_end - transport.position);
        }

        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        for (const auto& note : notes)
            if (note.at >= start && note.at < start + n)
                midi.addEvent (note.on ? juce::MidiMessage::noteOn (1, note.key, (juce::uint8) 100)
                                       : juce::MidiMessage::noteOff (1, note.key),
                               note.at - start);

        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, buffer, ch, 0, n);
        transport.position += n;
        start += n;
    }

    p.setPlayHead (nullptr);
    return out;
}

std::unique_ptr<host::HostedPlugin> load_with (const juce::File& preset, int block)
{
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    juce::String error;
    EXPECT_TRUE (plugin->load_state_file (preset, error)) << error;
    // The load runs on this, the message thread, and has ended when the call returns; what it
    // posted for the message thread is delivered before the first block.
    EXPECT_TRUE (test::deliver_posted_messages());
    return plugin;
}

void expect_same_samples (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& expected, float tolerance = 0.0f)
{
    ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), expected.getSample (ch, i), tolerance) << "channel " << ch << " sample " << i;
}

} // namespace

//==================================================================================================
// A block longer than the prepared size

namespace
{

class OversizedBlock : public ::testing::TestWithParam<int>
{
};

} // namespace

// A host that prepared 512 samples and sends a longer block (an offline render, some hosts'
// first block) hears what the same span sounds like in blocks of 512: the notes inside it at
// their own samples, the transport moving on through it.
TEST_P (OversizedBlock, RendersAsTheSameSpanInPreparedBlocks)
{
    test::InstrumentFolders folders;
    const int length = GetParam();
    const std::vector<Note> notes { { 0, 60, true }, { 300, 64, true }, { length / 2 + 5, 60, false }, { length - 3, 67, true } };

    auto prepared = load_with (shipped_start_patch(), 512);
    auto oversized = load_with (shipped_start_patch(), 512);
    ASSERT_NE (prepared, nullptr);
    ASSERT_NE (oversized, nullptr);

    TestTransport a, b;
    const auto expected = drive (prepared->instance(), a, notes, length + 4096, 512);
    ASSERT_GT (expected.getMagnitude (0, length), 0.01f);

    // The long block, then the host's prepared blocks again.
    auto out = drive (oversized->instance(), b, notes, length, length);
    const auto after = drive (oversized->instance(), b, {}, 4096, 512);
    out.setSize (2, length + 4096, true, true);
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, length, after, ch, 0, 4096);

    expect_same_samples (out, expected);
}

INSTANTIATE_TEST_SUITE_P (Lengths, OversizedBlock, ::testing::Values (513, 544, 8192, 65536),
                          [] (const auto& info) { return "Samples" + std::to_string (info.param); });

// A negative count is refused before anything is rendered or written.
TEST (OversizedBlock, ANegativeCountIsRefusedAndWritesNothing)
{
    auto plugin = test::load_bundle (rate, 512);
    ASSERT_NE (plugin, nullptr);

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin->instance().getPlatformSpecificData());
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)),
               Steinberg::kResultOk);
    ASSERT_NE (processor, nullptr);

    std::vector<float> left (512, 0.25f), right (512, 0.25f);
    float* channels[] { left.data(), right.data() };
    Steinberg::Vst::AudioBusBuffers output {};
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = -64;
    data.numOutputs = 1;
    data.outputs = &output;

    EXPECT_NE (processor->process (data), Steinberg::kResultOk);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (left[(size_t) i] == 0.25f && right[(size_t) i] == 0.25f) << "sample " << i;
    processor->release();
}

//==================================================================================================
// One render at every host block

namespace
{

/** A patch made from the shipped start patch: an effect added to its strip, host parameters set
    and the start patch's first LFO routed to more targets; the notes played and how long. */
struct GridPatch
{
    const char* name;
    const char* fx_block; // none: the strip as shipped
    std::map<juce::String, float> settings;
    std::vector<std::pair<const char*, float>> lfo_targets;
    std::vector<Note> notes;
    int length;
};

const std::vector<Note> grid_notes {
    { 0, 60, true }, { 1000, 64, true }, { 30001, 64, false }, { 45017, 60, false }, { 50000, 67, true }
};

const GridPatch grid_patches[] {
    // The start patch as shipped: an LFO on the scan, velocity on it too, chorus and reverb.
    { "StartPatch", nullptr, {}, {}, grid_notes, 72000 },
    // The master section's multiband amount glides towards an LFO that moves it every cell.
    { "MasterOttRamp", nullptr, { { "out_ott", 0.5f } }, { { "out_ott", 0.8f } }, grid_notes, 72000 },
    // The dual delay's tone filters glide (a quarter second) after a tone the LFO sweeps.
    { "DualDelayToneRamp",
      "DualDelayFx_1",
      { { "fx1_DualDelayFx_1_Wet", 1.0f }, { "fx1_DualDelayFx_1_Tone", 0.3f } },
      { { "fx1_DualDelayFx_1_Tone", 0.9f } },
      grid_notes,
      72000 },
    // The diffuser's all-pass stages sweep their delays at full depth.
    { "DiffuserSweep", "Diffuser_1", { { "fx1_Diffuser_1_Wet", 1.0f }, { "fx1_Diffuser_1_Sugar", 1.0f } }, {}, grid_notes, 72000 },
};

void PrintTo (const GridPatch& c, std::ostream* os)
{
    *os << c.name;
}

/** The plug-in chunk of a preset file with host parameters set, made in-process; `edit` may
    change more. */
juce::MemoryBlock preset_state (const juce::File& preset, const std::map<juce::String, float>& settings,
                                const std::function<void (TheModel&)>& edit = {})
{
    TheProcessor processor;
    auto& model = *processor.model;
    EXPECT_TRUE (model.load_patch_file (preset, {}, [] {}));
    test::pump_until ([&] { return ! model.is_loading(); }, 20000);
    if (edit)
        edit (model);
    for (const auto& [id, value] : settings)
        model.get_param (id)->set_value01 (value);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** The patch's plug-in chunk, made from the start patch. */
juce::MemoryBlock state_of (const GridPatch& c)
{
    return preset_state (shipped_start_patch(), c.settings, [&c] (TheModel& model) {
        if (c.fx_block != nullptr)
            model.fx_strip->add_module (*model.fx_chain->get_block_by_instance_id (c.fx_block));
        for (const auto& [target, depth] : c.lfo_targets)
            model.modulation_registry->add_modulation ("UNI_1", target, depth);
    });
}

std::unique_ptr<host::HostedPlugin> load_state (const juce::MemoryBlock& chunk, int block)
{
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    plugin->set_state (test::as_host_state (plugin->get_state(), chunk));
    EXPECT_TRUE (test::deliver_posted_messages());
    return plugin;
}

class ModulatedPatchAtHostBlock : public ::testing::TestWithParam<std::tuple<GridPatch, int>>
{
};

} // namespace

// A patch with modulation, glides and sweeps moving in it, with notes on and off the 32-sample
// grid, renders alike whatever the host's block: everything that moves steps on the same
// samples, and the events play on theirs.
TEST_P (ModulatedPatchAtHostBlock, RendersAsAtBlocksOf32)
{
    test::InstrumentFolders folders;
    const auto& [patch, block] = GetParam();
    const auto chunk = state_of (patch);

    auto reference = load_state (chunk, 32);
    auto plugin = load_state (chunk, block);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (plugin, nullptr);

    TestTransport a, b;
    const auto expected = drive (reference->instance(), a, patch.notes, patch.length, 32);
    ASSERT_GT (expected.getMagnitude (0, patch.length), 0.01f);
    expect_same_samples (drive (plugin->instance(), b, patch.notes, patch.length, block), expected, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Blocks, ModulatedPatchAtHostBlock,
                          ::testing::Combine (::testing::ValuesIn (grid_patches), ::testing::Values (1, 7, 31, 33, 64, 1024)),
                          [] (const auto& info) {
    return std::string (std::get<0> (info.param).name) + "Block" + std::to_string (std::get<1> (info.param));
});

//==================================================================================================
// The sequencer on the downbeat

namespace
{

using LibraryFolders = test::InstalledFactoryLibrary;

/** The level in dB of each 10 ms frame of the left channel from `start`, floored at -80 dB. */
std::vector<double> frame_levels (const juce::AudioBuffer<float>& buffer, int start, int frames)
{
    constexpr int frame = 480;
    std::vector<double> levels;
    for (int f = 0; f < frames; ++f)
        levels.push_back (juce::Decibels::gainToDecibels ((double) buffer.getRMSLevel (0, start + f * frame, frame), -80.0));
    return levels;
}

/** Where a key falls, and what the transport does before it. */
struct Downbeat
{
    const char* name;
    int key_at;   // rendered sample of the key
    int loop_end; // the transport loops back to 0 there; 0: no loop
};

struct SequencerCase
{
    const char* preset;
};

class SequencerOnTheDownbeat : public ::testing::TestWithParam<SequencerCase>
{
};

void PrintTo (const SequencerCase& c, std::ostream* os)
{
    *os << c.preset;
}

} // namespace

// A key held from the transport's first sample, from the first sample of a later bar, or from
// the first sample after a loop's jump back runs the preset's sequence as the same key 5 ms
// later does (the sequence restarts at each key): their levels, frame by frame, follow the same
// steps.
TEST_P (SequencerOnTheDownbeat, RunsTheSequenceAsAKeyAMomentLater)
{
    LibraryFolders folders;
    const auto preset = folders.preset (GetParam().preset);
    ASSERT_TRUE (preset.existsAsFile()) << preset.getFullPathName();

    constexpr int later = 240, held = 72000, frames = held / 480 - 2;
    for (const auto& c : { Downbeat { "the transport's first sample", 0, 0 }, Downbeat { "a later bar's first sample", bar, 0 },
                           Downbeat { "the first sample after a loop's jump", bar, bar } })
    {
        SCOPED_TRACE (c.name);
        const auto render_key_at = [&] (int key_at) {
            auto plugin = load_with (preset, 512);
            if (plugin == nullptr)
                return juce::AudioBuffer<float>();
            TestTransport transport;
            transport.loop_end = c.loop_end;
            return drive (plugin->instance(), transport, { { key_at, 60, true }, { key_at + held, 60, false } },
                          key_at + held + 4800, 512);
        };

        const auto on_time = render_key_at (c.key_at);
        const auto moment_later = render_key_at (c.key_at + later);
        ASSERT_EQ (on_time.getNumSamples(), c.key_at + held + 4800);
        ASSERT_GT (on_time.getMagnitude (0, c.key_at, held), 0.01f) << "the key is silent";

        const auto a = frame_levels (on_time, c.key_at, frames);
        const auto b = frame_levels (moment_later, c.key_at + later, frames);
        double total = 0.0;
        for (size_t f = 0; f < a.size(); ++f)
            total += std::abs (a[f] - b[f]);
        EXPECT_LT (total / (double) a.size(), 1.5) << "mean level difference per 10 ms frame, dB";
    }
}

// The sequenced presets whose steps draw nothing at random: SIXTEEN STEPS draws a random source
// at each step's note, and ACID TRACKS, BIT CRUSH ARP and MALLET SEQUENCE a step's probability,
// so that two of their renders differ by the draws alone.
INSTANTIATE_TEST_SUITE_P (Presets, SequencerOnTheDownbeat,
                          ::testing::Values (SequencerCase { "FACTORY/Quorvale Sound Design/STEP MACHINE" },
                                             SequencerCase { "FACTORY/Quorvale Sound Design/MIDNIGHT ARP" },
                                             SequencerCase { "FACTORY/Ines Calder/FREE BAR ARP" },
                                             SequencerCase { "FACTORY/Teo Varga/TRIPLET GATES" },
                                             SequencerCase { "FACTORY/Noor Halden/PULSE ARPEGGIO" },
                                             SequencerCase { "FACTORY/Noor Halden/PRESSURE SEQUENCE" },
                                             SequencerCase { "FACTORY/Noor Halden/INDEX SEQUENCE" },
                                             SequencerCase { "TUTORIALS/Quorvale Sound Design/04 SEQ STEPS AND GATES" }),
                          [] (const auto& info) {
    auto name = juce::String (info.param.preset).fromLastOccurrenceOf ("/", false, false).removeCharacters (" ");
    return name.toStdString();
});

//==================================================================================================
// A loop inside an oversized block

// A loop whose end falls inside a block longer than the prepared size plays as a host that cut
// the block at the loop's end plays it: the transport starts again at the loop's start (a
// sequence whose steps follow the host's position shows where).
TEST (OversizedBlock, WrapsTheHostsLoopWithinTheBlock)
{
    LibraryFolders folders;
    const auto preset = folders.preset ("FACTORY/Quorvale Sound Design/STEP MACHINE");
    ASSERT_TRUE (preset.existsAsFile());
    const auto chunk = preset_state (preset, { { "seq_retrig_mode", 2.0f / 3.0f } }); // DAW: steps on the host's sixteenths

    // Half a second: not a whole number of the sequence's steps, so that a position run on past
    // the loop's end steps elsewhere than one that starts again.
    constexpr int loop_end = 21000, length = 16384;
    const std::vector<Note> notes { { 0, 60, true } };

    auto prepared = load_state (chunk, 512);
    auto oversized = load_state (chunk, 512);
    ASSERT_NE (prepared, nullptr);
    ASSERT_NE (oversized, nullptr);

    TestTransport a, b;
    a.loop_end = b.loop_end = loop_end;
    const auto expected = drive (prepared->instance(), a, notes, 4 * length, 512);
    ASSERT_GT (expected.getMagnitude (0, 4 * length), 0.01f);
    expect_same_samples (drive (oversized->instance(), b, notes, 4 * length, length, true), expected, 1.0e-6f);
}

} // namespace host_block

//==================================================================================================
// The factory library at every host block

namespace host_block
{

namespace
{

class FactoryPresetAtHostBlock : public ::testing::TestWithParam<juce::String>
{
};

/** A chord from the first sample, two notes off the grid over it, the chord's release. */
juce::MidiMessageSequence library_phrase()
{
    juce::MidiMessageSequence seq;
    const auto note = [&seq] (int key, int on, int off) {
        seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), on / rate);
        seq.addEvent (juce::MidiMessage::noteOff (1, key), off / rate);
    };
    for (int key : { 48, 55, 60, 64 })
        note (key, 0, 72000);
    note (67, 12345, 52345);
    note (72, 40000, 90001);
    seq.updateMatchedPairs();
    return seq;
}

// Past the chord's release; short, as the library's every preset renders at seven blocks.
constexpr double library_seconds = 1.6;

juce::AudioBuffer<float> render_preset (const juce::File& preset, int block)
{
    auto plugin = load_with (preset, block);
    return plugin != nullptr ? plugin->render (library_phrase(), library_seconds, block) : juce::AudioBuffer<float>();
}

} // namespace

// Every factory preset renders the same phrase alike at every host block, each on a fresh
// instance prepared at its own block: what it moves once per cell of the grid moves on the same
// samples whatever cuts the host makes. A preset whose renders at 512 differ among themselves
// draws at random and is not judged: a second render tells most; a sequence that draws a step
// only now and then may repeat by chance, four renders in a row and more (MALLET SEQUENCE's one
// step of probability 0.6), so a block that differs is first held against eight more.
TEST_P (FactoryPresetAtHostBlock, RendersAsAtBlocksOf512)
{
    test::InstalledFactoryLibrary folders;
    const auto preset = folders.data().getChildFile (GetParam());
    ASSERT_TRUE (preset.existsAsFile()) << preset.getFullPathName();

    const auto expected = render_preset (preset, 512);
    const float level = expected.getMagnitude (0, expected.getNumSamples());
    ASSERT_GT (level, 0.0f) << "the preset is silent";
    const auto draws_at_random = [&] (int renders) {
        for (int i = 0; i < renders; ++i)
            if (const float repeat = test::largest_difference (render_preset (preset, 512), expected); repeat > 1.0e-6f)
            {
                std::cout << GetParam() << ": two renders at 512 lie " << repeat << " apart" << std::endl;
                return true;
            }
        return false;
    };
    if (draws_at_random (1))
        GTEST_SKIP() << "the preset draws at random";

    std::vector<std::pair<int, float>> differences;
    for (int block : { 1, 7, 31, 33, 64, 1024 })
    {
        const float difference = test::largest_difference (render_preset (preset, block), expected);
        std::cout << GetParam() << " block " << block << ": " << difference << " (" << difference / level << " of its peak)"
                  << std::endl;
        if (difference > 1.0e-6f)
            differences.emplace_back (block, difference);
    }
    if (! differences.empty() && draws_at_random (8))
        GTEST_SKIP() << "the preset draws at random";
    for (const auto& [block, difference] : differences)
        ADD_FAILURE() << "block " << block << ": " << difference << " apart, " << difference / level << " of the preset's peak";
}

INSTANTIATE_TEST_SUITE_P (Library, FactoryPresetAtHostBlock, ::testing::ValuesIn (test::factory_preset_paths()),
                          [] (const auto& info) { return test::preset_case_name (info.param); });

} // namespace host_block
