/*
 * Drives the MIDI-fed modulation sources against a fake synthesiser and checks the numbers they
 * give out. A typical test puts pressure, slide, bend or velocity on the synth, starts a voice,
 * then reads the source per voice or globally. ModSrcExp takes its kind and controller number from
 * a setup tree that is shared between slots, while ModSrcUniMidi reads them from its own tree and
 * adds a curve and a slew. The sources are handed a pointer to the synth, so the synth is declared
 * first and outlives them.
 */
#include "modulation/FakeSynth.h"
#include "modulation/ModulationFixture.h"

#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcMidi.h"
#include "state/TheSetup.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

namespace
{
// Largest 14-bit value, and so the divisor that turns 14-bit data into 0..1. Expected values are
// written as n / max14 to keep the integer the source should have reached visible.
constexpr float max14 = 16383.0f;

/** A shaping strip that passes values through and remembers what it was told. */
struct PassStrip final : IModStrip
{
    void set_bipolar (bool b) override { bipolar = b; }
    void prepare (double) override {}
    void remove_all_modules() override {}
    void start_voice (int) override {}
    void release_voice (int) override {}
    void begin_sub_block() override {}
    // The scale lets a test prove that a value really ran through this strip: at 1 it is
    // invisible, at 0.5 a full value reads 0.5.
    float modulate (int, float x) override { return x * scale; }

    bool bipolar = false;
    float scale = 1.0f;
};

/** The first expression slot set to follow the kind: its value leaves the curve aside, so
        the played data arrive unshaped. */
std::unique_ptr<ModSrcExp> exp_source (FakeSynth& synth, int kind, int cc = 1)
{
    // The kind sits in the setup under E1Mode, while the source's own tree carries just the index
    // 1 that picks the E1 properties. Strips are left empty, so nothing is modulated after the
    // source.
    juce::ValueTree setup ("VoskSynthSetup");
    setup.setProperty ("E1Mode", kind, nullptr);
    setup.setProperty ("E1CC", cc, nullptr);
    juce::ValueTree tree ("EXP");
    tree.setProperty (ids::MOD_SRC_INDEX, 1, nullptr);
    return std::make_unique<ModSrcExp> (tree, "EXP_1", &synth, setup, ModSrcExp::Strips {});
}

void set_kind (ModSrcExp& source, int kind)
{
    // Writes to the tree the source already follows, so the kind changes on a living source
    // without building a new one.
    source.setup_tree.setProperty ("E1Mode", kind, nullptr);
}

juce::ValueTree uni_tree (int kind, int cc = 1)
{
    // Unlike the expression slots, this part keeps kind and controller number in its own tree. No
    // curve is stored, which leaves the source to write a default one.
    juce::ValueTree tree ("UNI");
    tree.setProperty (ids::MOD_SRC_INDEX, 1, nullptr);
    tree.setProperty (ids::MIDI_SRC, kind, nullptr);
    tree.setProperty (ids::CC_NUM, cc, nullptr);
    return tree;
}

void start (FakeSynth& synth, IModSrc& source, int voice, int channel, int velocity14 = 0)
{
    // The note's data and the active flag are in place before start_voice, so a source that reads
    // them at the start finds the new note and not the voice's previous one.
    auto& note = synth.notes[(size_t) voice];
    note.initial_note = 60;
    note.channel = channel;
    note.velocity14 = velocity14;
    synth.active[(size_t) voice] = true;
    source.start_voice (voice);
}
} // namespace

TEST (MidiValues, SevenBitValuesLandOnTheMpeFourteenBitScale)
{
    // Up to 64 a value is multiplied by 128: 40 gives 5120 and 64 gives 8192. Above that, the 63
    // remaining steps share the remaining 8191, so that 127 lands exactly on 16383. For 80 this is
    // 8192 + 16 x 8191 / 63 = 10272 after cutting the fraction, not 80 x 128 = 10240.
    EXPECT_FLOAT_EQ (ModSrcMidiBase::unit_from_7_bit (40), 5120.0f / max14);
    EXPECT_FLOAT_EQ (ModSrcMidiBase::unit_from_7_bit (64), 8192.0f / max14);
    EXPECT_FLOAT_EQ (ModSrcMidiBase::unit_from_7_bit (80), 10272.0f / max14);
    EXPECT_FLOAT_EQ (ModSrcMidiBase::unit_from_7_bit (127), 1.0f);
    // Values outside 0..127 are held at the ends of the range instead of wrapping.
    EXPECT_FLOAT_EQ (ModSrcMidiBase::unit_from_7_bit (-5), 0.0f);
    EXPECT_FLOAT_EQ (ModSrcMidiBase::unit_from_7_bit (300), 1.0f);
}

// Pressure is the note channel's plus the master channel's (1), summed before the 14-bit scale.
struct PressureCase
{
    const char* name;
    int note_channel;
    int channel_pressure;
    int master_pressure;
    float expected;
};

class ChannelPressure : public ::testing::TestWithParam<PressureCase>
{
};

TEST_P (ChannelPressure, MasterChannelAddsToTheNoteChannel)
{
    const auto& c = GetParam();
    FakeSynth synth;
    auto source_ptr = exp_source (synth, midi_pressure);
    auto& source = *source_ptr;

    // The pressure arrives before the note starts, so the value read later has to include what the
    // channel was already holding.
    synth.play_expression ({ juce::MidiMessage::channelPressureChange (c.note_channel, c.channel_pressure) });
    // For a note on channel 1 a second message would go to the same channel and replace its 40
    // with the case's master pressure of 0.
    if (c.note_channel != 1)
        synth.play_expression ({ juce::MidiMessage::channelPressureChange (1, c.master_pressure) });

    start (synth, source, 0, c.note_channel);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), c.expected);
}

// Adding two scaled values would give 2 x 5120 = 10240 for 40 + 40, whereas the sum 80 scales to
// 10272, so this case tells the two orders apart. In the capped case 100 + 100 = 200 is held at
// 127 and reads 1.
INSTANTIATE_TEST_SUITE_P (Channels, ChannelPressure,
                          ::testing::Values (PressureCase { "member", 3, 40, 0, 5120.0f / max14 },
                                             PressureCase { "member_with_master", 3, 40, 40, 10272.0f / max14 },
                                             // The master channel's own note counts its pressure once.
                                             PressureCase { "master_note", 1, 40, 0, 5120.0f / max14 },
                                             PressureCase { "sum_capped", 5, 100, 100, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiSources, PressSlideFollowsPressureThenSlide)
{
    struct Case
    {
        int pressure, slide;
        float expected;
    };

    // Pressure and slide each fill half of the range. Pressure 64 is 8192 on the 14-bit scale, and
    // half of that is 4096. Full pressure alone stops at 0.5, and full slide on top brings it to
    // 1.
    for (const auto& c : { Case { 64, 0, 4096.0f / max14 }, Case { 127, 0, 0.5f }, Case { 127, 127, 1.0f } })
    {
        FakeSynth synth;
        auto source_ptr = exp_source (synth, midi_press_slide);
        auto& source = *source_ptr;
        synth.play_expression (
            { juce::MidiMessage::channelPressureChange (2, c.pressure), juce::MidiMessage::controllerEvent (2, 74, c.slide) });
        start (synth, source, 0, 2);
        EXPECT_FLOAT_EQ (source.get_voice_value (0), c.expected) << c.pressure << " " << c.slide;
    }
}

TEST (MidiSources, GlideIsHalfTheChannelBendAndTheOnlyBipolarKind)
{
    FakeSynth synth;
    auto source_ptr = exp_source (synth, midi_glide);
    auto& source = *source_ptr;
    // The source and its output stage each report the polarity, and both have to agree after every
    // change of kind.
    EXPECT_TRUE (source.is_bipolar());
    EXPECT_TRUE (source.output.is_bipolar());

    synth.bends[2] = 1.0f;
    start (synth, source, 0, 2);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 0.5f);

    // A bend that moves during the note reaches the source through note_pitchbend_changed. Half a
    // bend down gives -0.5 / 2 = -0.25.
    synth.bends[2] = -0.5f;
    source.note_pitchbend_changed (0);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), -0.25f);

    start (synth, source, 1, 1);
    EXPECT_FLOAT_EQ (source.get_voice_value (1), 0.0f) << "channel 1's bend is the pitch wheel";

    // Kind 3 is missing from this list because it is the glide itself. Starting from glide, the
    // first step also proves that the bipolar flag is taken back.
    for (int kind : { 0, 1, 2, 4, 5, 6, 7, 12 })
    {
        set_kind (source, kind);
        EXPECT_FALSE (source.is_bipolar()) << kind;
        EXPECT_FALSE (source.output.is_bipolar()) << kind;
    }
}

TEST (MidiSources, PitchWheelAndControllerAreGlobal)
{
    FakeSynth synth;
    auto wheel_ptr = exp_source (synth, midi_pitchbend);
    auto& wheel = *wheel_ptr;
    start (synth, wheel, 0, 1);
    start (synth, wheel, 5, 4);

    // The wheel's -1..1 is moved to 0..1 as (bend + 1) / 2, so the rest position reads 0.5. Voices
    // 0 and 5 play on different channels and still read the same number as the global value.
    for (const auto& [bend, expected] : { std::pair { -1.0f, 0.0f }, { 0.0f, 0.5f }, { 1.0f, 1.0f } })
    {
        wheel.pitch_wheel_changed (bend);
        EXPECT_FLOAT_EQ (wheel.get_value(), expected);
        EXPECT_FLOAT_EQ (wheel.get_voice_value (0), expected);
        EXPECT_FLOAT_EQ (wheel.get_voice_value (5), expected);
    }

    auto cc = exp_source (synth, midi_controller, 74);
    // The arguments are channel, controller number and value. No voice was started for this
    // source, and voice 5 can still be read below because the value is global.
    cc->controller_changed (9, 74, 127);
    EXPECT_FLOAT_EQ (cc->get_value(), 1.0f) << "any channel";
    cc->controller_changed (1, 1, 0);
    EXPECT_FLOAT_EQ (cc->get_voice_value (5), 1.0f) << "another controller changes nothing";

    // After the edit the number 1, ignored a moment ago, is the one that moves the value.
    cc->setup_tree.setProperty ("E1CC", 1, nullptr);
    cc->controller_changed (1, 1, 0);
    EXPECT_FLOAT_EQ (cc->get_value(), 0.0f) << "the setup's controller number is followed";
}

TEST (MidiSources, LiftIsZeroUntilTheRelease)
{
    FakeSynth synth;
    auto source_ptr = exp_source (synth, midi_lift);
    auto& source = *source_ptr;
    start (synth, source, 0, 2);
    // The release velocity is already in the note while the key is down, so the zero below comes
    // from the source holding it back, not from missing data.
    synth.notes[0].release_velocity14 = 9000;
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 0.0f);

    source.release_voice (0);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 9000.0f / max14);

    start (synth, source, 0, 2);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 0.0f) << "back to 0 at the next note";
}

TEST (MidiSources, MonoVelocityIsTheCurrentVoicesVelocity)
{
    FakeSynth synth;
    auto source_ptr = exp_source (synth, midi_velocity);
    auto& source = *source_ptr;
    start (synth, source, 0, 1, 4000);
    start (synth, source, 1, 1, 12000);

    // Voices 0 and 1 are active, but mono mode goes by the mono state's current voice, and there
    // is none until note_started is called.
    synth.mono.set_on (true);
    EXPECT_FLOAT_EQ (source.get_value(), 0.0f) << "no key held in the mono line";

    synth.mono.note_started (1, 60.0);
    // Voice 0 was struck with 4000 but reads voice 1's 12000, since in mono mode the current voice
    // decides for all readers.
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 12000.0f / max14);
    EXPECT_FLOAT_EQ (source.get_value(), 12000.0f / max14);

    // Back in poly mode a voice reads its own velocity again, and the global read gives the larger
    // of the two active voices.
    synth.mono.set_on (false);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 4000.0f / max14);
    EXPECT_FLOAT_EQ (source.get_value(), 12000.0f / max14);
}

TEST (MidiSources, UniversalMidiPartFollowsItsTreeThroughItsCurve)
{
    FakeSynth synth;
    auto tree = uni_tree (midi_controller, 20);
    ModSrcUniMidi source (tree, "MID_1", &synth);
    EXPECT_TRUE (tree.hasProperty (ids::UNI_MIDI_CURVE)) << "a default curve is written";

    source.set_sample_rate (48000.0);
    // Without rise or fall the slew reaches a read value at the next block.
    const auto block = [&source] {
        // The first read hands the slew its target, process_global moves it, and the second read
        // fetches the result. Without the first read the slew would still be heading for the old
        // target.
        source.get_value();
        source.process_global (32);
        return source.get_value();
    };

    source.controller_changed (1, 20, 64);
    // The expected 64 / 127 is 0.5039, noticeably different from the 8192 / 16383 = 0.5000 that 64
    // has on the straight 14-bit scale.
    EXPECT_FLOAT_EQ (block(), 64.0f / 127.0f) << "64 / 127 read through the curve's table";

    // Both points lie at 0.2, so any input comes out as 0.2. No new controller event follows,
    // which shows that an edited curve reshapes the value already held.
    LinearCurveData flat;
    flat.x = { 0.0f, 1.0f };
    flat.y = { 0.2f, 0.2f };
    tree.setProperty (ids::UNI_MIDI_CURVE, flat.to_var(), nullptr);
    EXPECT_FLOAT_EQ (block(), 0.2f);

    tree.setProperty (ids::CC_NUM, 21, nullptr);
    tree.setProperty (ids::MIDI_SRC, midi_pitchbend, nullptr);
    EXPECT_EQ (source.get_cc_number(), 21);
    EXPECT_EQ (source.get_kind(), midi_pitchbend);

    // A missing kind reads as VELOCITY.
    tree.removeProperty (ids::MIDI_SRC, nullptr);
    EXPECT_EQ (source.get_kind(), midi_velocity);
}

using MidiSourceParams = ModulationFixture;

TEST_F (MidiSourceParams, RiseSlowsTheMidiPartsAttack)
{
    FakeSynth synth (24, params.get());
    // Set before the first read so that the attack is slow from its first step. The synth was
    // given the parameter set, which is where the source finds its rise and fall.
    param ("midi1_RISE")->set_value (100.0f);

    ModSrcUniMidi source (uni_tree (midi_velocity), "MID_1", &synth);
    source.set_sample_rate (48000.0);
    EXPECT_EQ (source.get_param_ids(), juce::StringArray ({ "midi1_RISE", "midi1_FALL", "cfo1_BIPOLAR" }));

    start (synth, source, 0, 1, 16383);
    // This first read sets the target of 1 and still returns a value near 0. Ten blocks of 32
    // samples are 6.7 ms at 48 kHz, a small part of the 100 ms rise.
    float previous = source.get_voice_value (0);
    EXPECT_LT (previous, 0.05f);
    for (int block = 0; block < 10; ++block)
    {
        source.process_voice (0, 32);
        const float now = source.get_voice_value (0);
        EXPECT_GT (now, previous);
        previous = now;
    }
    EXPECT_LT (previous, 0.5f) << "100 ms of rise are far from over after 320 samples";
}

//==============================================================================
TEST (ExpressionSources, SetupDefaultsAndModeChanges)
{
    FakeSynth synth;
    TheSetup the_setup (std::make_shared<tessaron::Setup> (setup_ids::synth_setup_type));
    auto setup_tree = the_setup.setup->tree;
    // One strip per slot. Each source receives all three and uses the one at its index minus 1, as
    // the checks on strips[1] and strips[2] show.
    ModSrcExp::Strips strips { std::make_shared<PassStrip>(), std::make_shared<PassStrip>(), std::make_shared<PassStrip>() };

    std::vector<std::unique_ptr<ModSrcExp>> sources;
    for (int i = 1; i <= 3; ++i)
    {
        juce::ValueTree tree ("EXP");
        tree.setProperty (ids::MOD_SRC_INDEX, i, nullptr);
        // The name "x" does not survive: the source derives its id from the index and writes it to
        // its tree as well.
        sources.push_back (std::make_unique<ModSrcExp> (tree, "x", &synth, setup_tree, strips));
        EXPECT_EQ (sources.back()->uuid, "EXP_" + juce::String (i));
        EXPECT_EQ (tree[ids::object_id].toString(), "EXP_" + juce::String (i));
    }

    EXPECT_EQ (sources[0]->get_kind(), midi_velocity);
    EXPECT_EQ (sources[1]->get_kind(), midi_controller);
    EXPECT_EQ (sources[1]->get_cc_number(), 1);
    EXPECT_EQ (sources[2]->get_kind(), midi_pressure);

    sources[1]->controller_changed (1, 1, 127);
    EXPECT_FLOAT_EQ (sources[1]->get_value(), 1.0f) << "the modulation wheel";

    // The change goes through the setup's property object and must reach the source by way of the
    // shared tree.
    the_setup.E3Mode.set (3);
    EXPECT_EQ (sources[2]->get_kind(), midi_glide);
    EXPECT_TRUE (sources[2]->is_bipolar());
    EXPECT_TRUE (static_cast<PassStrip&> (*strips[2]).bipolar) << "the strip is told";

    // The value runs through the slot's strip.
    static_cast<PassStrip&> (*strips[1]).scale = 0.5f;
    EXPECT_FLOAT_EQ (sources[1]->get_value(), 0.5f);

    // The controller still holds 127 here, so the zeros come from the pause alone.
    sources[1]->paused = true;
    EXPECT_FLOAT_EQ (sources[1]->get_value(), 0.0f);
    EXPECT_FLOAT_EQ (sources[1]->get_voice_value (0), 0.0f);
}

TEST (ExpressionSources, KindNames)
{
    struct Case
    {
        int kind, cc;
        bool short_form;
        juce::String expected;
    };

    // The controller number matters just for controller kinds: kinds 0, 1 and 4 ignore the 7.
    // Numbers 0 and 128 lie outside the valid range, kind 9 is named like a controller, and kind
    // -1 gives an empty name. The short form of controller 2 drops the bracketed part but keeps
    // the blank before it.
    for (const auto& c : { Case { 6, 1, true, "MODWHEEL" }, Case { 6, 2, false, "CC 2 (BREATH)" }, Case { 6, 2, true, "CC 2 " },
                           Case { 6, 0, false, "INVALID CC" }, Case { 1, 7, true, "VEL" }, Case { 4, 7, true, "P-BEND" },
                           Case { 0, 7, false, "PRESSURE" }, Case { -1, 1, false, "" }, Case { 9, 20, false, "CC 20" },
                           Case { 6, 128, true, "INVALID CC" } })
        EXPECT_EQ (ModSrcExp::make_kind_names (c.kind, c.cc, c.short_form), c.expected) << c.kind << " " << c.cc;
}

} // namespace tessaron::test
