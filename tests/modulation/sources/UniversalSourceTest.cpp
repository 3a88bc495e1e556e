/*
 * Exercises a slot that holds one part for each kind of source and passes events, blocks and reads
 * to the active one. The fixture's makers put scripted doubles in the LFO and random places and
 * keep hold of them, while the other parts are the real ones. Moving the type parameter is only a
 * request: a voice start or a sequencer step makes the switch, so the tests set the type, cause
 * one of these and then read through the slot. The last test works on a stored strip tree and the
 * sanitizer that completes it.
 */
#include "support/AllocationGuard.h"
#include "modulation/FakeSynth.h"
#include "modulation/ModulationFixture.h"

#include "modulation/sources/ModSrcMidi.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "modulation/ModStripSanitizers.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

namespace
{
/** An LFO or random part with values the test sets, that counts what reaches it. */
struct ScriptedPart final : IModSrc
{
    ScriptedPart (juce::String id, ISynth* s, const char* type)
        : IModSrc (std::move (id), s),
          type (type)
    {
        post_voice_idle = true; // no voice post-processing, as the real parts
    }

    // The overrides below only count, so a test can tell whether the slot passed an event on or
    // kept it back.
    void start_voice (int) override { ++starts; }
    void note_pressure_changed (int) override { ++expression_events; }
    void note_pitchbend_changed (int) override { ++expression_events; }
    void note_timbre_changed (int) override { ++expression_events; }
    void controller_changed (int, int, int) override { ++controllers; }
    void pitch_wheel_changed (float) override { ++wheels; }
    void process_global (int) override { ++blocks; }
    // The voice is ignored and both reads give the same value, so a test can expect one result
    // from the slot's voice read and its global read.
    float get_voice_value (int) override { return value; }
    float get_value() override { return value; }
    bool is_bipolar() const override { return bipolar; }
    juce::String get_type_name() const override { return type; }

    const char* type;
    float value = 0.0f;
    bool bipolar = false;
    int starts = 0, expression_events = 0, controllers = 0, wheels = 0, blocks = 0;
};
} // namespace

// The makers run while a slot is being built, so lfo, rnd and hold are empty until make() has been
// called and belong to the slot made last. A test must call make() before it touches them.
class UniversalSources : public ModulationFixture
{
protected:
    UniversalSources()
    {
        makers.make_lfo = [this] (juce::ValueTree, juce::String id, ISynth* s, UniversalPartMakers::SequencerHold h) {
            lfo = std::make_shared<ScriptedPart> (id, s, "CFO");
            hold = std::move (h);
            // The second member is what the slot calls to restart the LFO; here it only counts the
            // calls.
            return UniversalPartMakers::LfoPart { lfo, [this] { ++lfo_restarts; } };
        };
        makers.make_random = [this] (juce::ValueTree, juce::String id, ISynth* s) {
            rnd = std::make_shared<ScriptedPart> (id, s, "RND");
            return rnd;
        };
    }

    // The synth gets the fixture's parameters before a test body builds a slot on it.
    void SetUp() override { synth.params = params.get(); }

    std::unique_ptr<ModSrcUniversal> make (int index = 1)
    {
        auto tree = make_default_universal_tree();
        // A tree with an index counts as a stored slot, so building on it keeps the parameter
        // values a test set beforehand. Without one the slot would choose an index and reset its
        // parameters.
        tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        return std::make_unique<ModSrcUniversal> (tree, "UNI_" + juce::String (index), &synth, makers);
    }

    // Moves the parameter only; get_active_type() follows at the next voice start or sequencer
    // step.
    void set_type (int index, int kind) { param ("uni" + juce::String (index) + "_type")->set_choice_index (kind); }

    FakeSynth synth { 24, nullptr, nullptr };
    UniversalPartMakers makers;
    std::shared_ptr<ScriptedPart> lfo, rnd;
    UniversalPartMakers::SequencerHold hold;
    int lfo_restarts = 0;
};

TEST_F (UniversalSources, HasNoActivePartUntilAVoiceStarts)
{
    auto uni = make();
    EXPECT_EQ (uni->get_active_type(), -1);
    // While no part is active, both reads give 0.25 and the slot calls itself bipolar.
    EXPECT_FLOAT_EQ (uni->get_voice_value (0), 0.25f);
    EXPECT_FLOAT_EQ (uni->get_value(), 0.25f);
    EXPECT_TRUE (uni->is_bipolar());

    uni->start_voice (0);
    EXPECT_EQ (uni->get_active_type(), ModSrcUniversal::kind_lfo);
    EXPECT_EQ (lfo->starts, 1);
}

// Through the provider a universal source's voice post-processing reaches the active part
// when that part has some (the envelope advances) and is left out when it has none.
TEST_F (UniversalSources, TheProviderPostProcessesTheActivePartWhenItHasWork)
{
    std::shared_ptr<ModSrcUniversal> uni = make();
    provider->add_mod_src (uni);
    EXPECT_TRUE (uni->post_voice_idle) << "no part is active before a voice starts";

    set_type (1, ModSrcUniversal::kind_env);
    // An attack of 0 lets the envelope get well above 0.25 within the single block run below.
    param ("z01_ADSR_01_A")->set_value (0.0f);
    synth.set_active ({ 0 });
    // Starting the voice makes the envelope the active part and brings post_voice_idle up to date
    // with it, which the provider's post-processing depends on.
    provider->start_voice (0);
    EXPECT_FALSE (uni->post_voice_idle);
    provider->process_voice (0, 32);
    provider->post_process_voice (0, 32);
    // 0.25 is also what a slot without an active part reads, so only a higher value shows that the
    // envelope is heard.
    EXPECT_GT (uni->get_voice_value (0), 0.25f) << "the envelope part moved on";

    set_type (1, ModSrcUniversal::kind_lfo);
    // The flag is renewed at each switch: this start makes the LFO active, and its double reports
    // no post-processing.
    provider->start_voice (1);
    EXPECT_TRUE (uni->post_voice_idle) << "the LFO part has no voice post-processing";
}

// One row of the amount table. The kind is the part's number, with 0 for the LFO, 1 for the
// envelope and 2 for the random part.
struct AmountCase
{
    const char* name;
    int kind;
    float part_value;
    bool part_bipolar;
    float amount;
    // Not read for the envelope, whose row is compared with the level of the part itself.
    float expected;
};

class UniversalAmounts : public UniversalSources, public ::testing::WithParamInterface<AmountCase>
{
};

TEST_P (UniversalAmounts, AmountScalesLfoRandomAndFunctionOnly)
{
    const auto& c = GetParam();
    auto uni = make();
    set_type (1, c.kind);
    param ("uni1_amt")->set_value01 (c.amount);
    // Both doubles get the same value and polarity, so the row needs no case for which of the two
    // is active.
    for (auto* part : { lfo.get(), rnd.get() })
    {
        part->value = c.part_value;
        part->bipolar = c.part_bipolar;
    }
    // The envelope part: a voice at full level.
    param ("z01_ADSR_01_A")->set_value (0.0f);
    synth.set_active ({ 0 });

    uni->start_voice (0);
    ASSERT_EQ (uni->get_active_type(), c.kind);
    if (c.kind == ModSrcUniversal::kind_env)
    {
        uni->process_voice (0, 32);
        uni->post_process_voice (0, 32);
        // Read from the part directly, past the slot, to have the level before any scaling. With
        // the amount of 0.25 applied, a level of 1 would come out of the slot as 0.25.
        const float level = uni->get_part (ModSrcUniversal::kind_env)->get_voice_value (0);
        ASSERT_GT (level, 0.25f);
        EXPECT_FLOAT_EQ (uni->get_voice_value (0), level);
        return;
    }

    EXPECT_NEAR (uni->get_voice_value (0), c.expected, 1e-6f);
    EXPECT_NEAR (uni->get_value(), c.expected, 1e-6f);
}

// Unipolar results are kept within 0 to 1 and bipolar ones within -0.5 to 0.5. So 0.8 at amount
// 0.5 gives 0.4 and -0.4 gives -0.2, while at amount 1 a part value of 1.5 is cut to 1, -0.3 to 0
// and a bipolar -0.9 to -0.5.
INSTANTIATE_TEST_SUITE_P (Kinds, UniversalAmounts,
                          ::testing::Values (AmountCase { "lfo_unipolar", 0, 0.8f, false, 0.5f, 0.4f },
                                             AmountCase { "lfo_bipolar", 0, -0.4f, true, 0.5f, -0.2f },
                                             AmountCase { "random_clamped_high", 2, 1.5f, false, 1.0f, 1.0f },
                                             AmountCase { "random_clamped_low", 2, -0.3f, false, 1.0f, 0.0f },
                                             AmountCase { "bipolar_clamped", 0, -0.9f, true, 1.0f, -0.5f },
                                             AmountCase { "envelope_ignores_amount", 1, 0.0f, false, 0.25f, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UniversalSources, TypeChangeWaitsForTheNextVoiceStartOrSequencerStep)
{
    FakeSequencer sequencer;
    synth.sequencer = &sequencer;
    auto uni = make();
    lfo->value = 0.6f;
    uni->start_voice (0);

    set_type (1, ModSrcUniversal::kind_rnd);
    rnd->value = 0.3f;
    EXPECT_EQ (uni->get_active_type(), ModSrcUniversal::kind_lfo) << "not at once";
    uni->process_global (32);
    EXPECT_EQ (uni->get_active_type(), ModSrcUniversal::kind_lfo) << "a block without a step changes nothing";

    sequencer.step();
    // The slot notices the step at the start of its block and switches before passing the block
    // on, which is why the random part has already counted one.
    uni->process_global (32);
    EXPECT_EQ (uni->get_active_type(), ModSrcUniversal::kind_rnd);
    EXPECT_EQ (rnd->blocks, 1) << "the new part runs from that block on";
    EXPECT_FLOAT_EQ (uni->get_value(), 0.3f);

    set_type (1, ModSrcUniversal::kind_lfo);
    // A voice start switches by itself, without a step, and the part that becomes active hears
    // that same start.
    uni->start_voice (1);
    EXPECT_EQ (uni->get_active_type(), ModSrcUniversal::kind_lfo);
    EXPECT_EQ (lfo->starts, 2) << "the inactive part heard no start meanwhile";

    // The LFO part is active and still holds 0.6, so the zeros below come from the pause alone.
    uni->paused = true;
    EXPECT_FLOAT_EQ (uni->get_value(), 0.0f);
    EXPECT_FLOAT_EQ (uni->get_voice_value (1), 0.0f);
}

TEST_F (UniversalSources, MidiPartHearsControllersButNoPerNoteExpression)
{
    auto uni = make();
    set_type (1, ModSrcUniversal::kind_lfo);
    uni->start_voice (0);

    // The slot drops the three per-note expression events but passes controllers and the pitch
    // wheel to the active part, here the LFO double.
    uni->note_pressure_changed (0);
    uni->note_pitchbend_changed (0);
    uni->note_timbre_changed (0);
    uni->controller_changed (1, 1, 64);
    uni->pitch_wheel_changed (0.5f);
    EXPECT_EQ (lfo->expression_events, 0);
    EXPECT_EQ (lfo->controllers, 1);
    EXPECT_EQ (lfo->wheels, 1);

    // The MIDI part, following controller 7 (MIDI_SRC 6, CC_NUM 7).
    uni->tree.setProperty (ids::MIDI_SRC, 6, nullptr);
    uni->tree.setProperty (ids::CC_NUM, 7, nullptr);
    set_type (1, ModSrcUniversal::kind_midi);
    // The new type needs this start before the controller event, or the event would go to the LFO
    // part that is still active.
    uni->start_voice (0);
    uni->controller_changed (3, 7, 127);
    uni->get_value();
    uni->process_global (32); // the MIDI part's slew, without rise, arrives in one block
    // 127 is the highest controller value and reads as 1.
    EXPECT_FLOAT_EQ (uni->get_value(), 1.0f);
    EXPECT_FALSE (uni->is_bipolar());
}

TEST_F (UniversalSources, SequencerStepsRestartASharedRetriggeredLfo)
{
    FakeSequencer sequencer;
    synth.sequencer = &sequencer;
    auto uni = make (2);
    // Slot 2 follows the LFO parameters numbered 2, so RETRIG and POLY are set on that number.
    param ("cfo2_RETRIG")->set_value01 (1.0f);

    param ("cfo2_POLY")->set_value01 (0.0f);
    for (int step = 0; step < 3; ++step)
    {
        // No voice is started in this loop, so the three restarts come from the steps alone.
        sequencer.step();
        uni->process_global (32);
    }
    EXPECT_EQ (lfo_restarts, 3);

    // Per voice: the sequencer has no say.
    param ("cfo2_POLY")->set_value01 (1.0f);
    sequencer.step();
    uni->process_global (32);
    EXPECT_EQ (lfo_restarts, 3);

    // ... unless mono play makes the LFO shared again.
    synth.mono.set_on (true);
    // POLY is still on, so this restart shows that mono play overrides it.
    sequencer.step();
    uni->process_global (32);
    EXPECT_EQ (lfo_restarts, 4);

    // The hold the LFO asks at a note start: a shared LFO holds while the sequencer runs past step 1.
    sequencer.running = true;
    sequencer.counter = 2;
    // The argument tells whether the LFO runs per voice: false asks for a shared one, the only
    // case that can hold.
    EXPECT_TRUE (hold (false));
    EXPECT_FALSE (hold (true));
    // On step 1 even a running sequencer does not hold, so a note there may start the LFO afresh.
    sequencer.counter = 1;
    EXPECT_FALSE (hold (false));
    // The counter is past step 1 again, which shows that a stopped sequencer does not hold either.
    sequencer.counter = 5;
    sequencer.running = false;
    EXPECT_FALSE (hold (false));
}

TEST_F (UniversalSources, BuildsEveryPartOnItsTreeAndListsTheirParameters)
{
    auto uni = make (3);
    const auto ids = uni->get_param_ids();
    EXPECT_EQ (ids[0], "uni3_type");
    EXPECT_EQ (ids[1], "uni3_amt");
    EXPECT_TRUE (ids.contains ("z01_ADSR_03_A"));
    EXPECT_TRUE (ids.contains ("midi3_RISE"));
    EXPECT_TRUE (ids.contains ("fun3_INPUT"));
    // The slot's own two parameters come first and the parts' follow in the order of their kinds:
    // envelope, MIDI, function.
    EXPECT_LT (ids.indexOf ("z01_ADSR_03_A"), ids.indexOf ("midi3_RISE"));
    EXPECT_LT (ids.indexOf ("midi3_RISE"), ids.indexOf ("fun3_INPUT"));

    // Listed in the order of the kind numbers, since the loop uses the kind as the index; a new or
    // moved kind needs the same change here.
    const char* types[] = { "CFO", "ADSR", "RND", "MIDI", "KBD", "FUN" };
    for (int kind = 0; kind < ModSrcUniversal::num_kinds; ++kind)
    {
        ASSERT_NE (uni->get_part (kind), nullptr);
        EXPECT_EQ (uni->get_part (kind)->get_type_name(), types[kind]);
    }
    for (int kind :
         { ModSrcUniversal::kind_env, ModSrcUniversal::kind_midi, ModSrcUniversal::kind_kbd, ModSrcUniversal::kind_fun })
        EXPECT_EQ (uni->get_part (kind)->index, 3) << "parts read the slot's index from the shared tree";
    EXPECT_TRUE (uni->tree.hasProperty (ids::UNI_KBD_CURVE));

    // Without the makers the LFO and random places hold still parts.
    ModSrcUniversal bare (make_default_universal_tree(), "x", &synth);
    EXPECT_EQ (bare.get_part (ModSrcUniversal::kind_lfo)->get_value(), 0.0f);
    // The id passed in was x, yet the slot built on a tree without an index carries one that
    // begins with UNI_.
    EXPECT_EQ (bare.uuid.substring (0, 4), "UNI_");
}

TEST_F (UniversalSources, AFreshSourceResetsItsParametersAndAStoredOneKeepsThem)
{
    // Moved before the slot is built, so a reset during construction would show as an amount of 1
    // in place of 0.2.
    param ("uni4_amt")->set_value01 (0.2f);
    param ("midi4_RISE")->set_value (300.0f);
    auto stored = make (4);
    EXPECT_FLOAT_EQ (param ("uni4_amt")->get_value01(), 0.2f);

    auto tree = make_default_universal_tree(); // no index: a new slot
    provider->add_mod_src (std::make_shared<SettableSource> ("UNI_1"));
    // Without an index in its tree the slot takes number 1, and that number's parameters stand at
    // their defaults: amount 1, rise 0.
    ModSrcUniversal fresh (tree, "y", &synth, makers);
    EXPECT_EQ (fresh.index, 1);
    EXPECT_FLOAT_EQ (param ("uni1_amt")->get_value01(), 1.0f);
    EXPECT_FLOAT_EQ (param ("midi1_RISE")->value->get_value(), 0.0f);
}

TEST_F (UniversalSources, SwitchingAndForwardingAllocateNothing)
{
    FakeSequencer sequencer;
    synth.sequencer = &sequencer;
    auto uni = make();
    uni->set_sample_rate (48000.0);
    synth.set_active ({ 0 });

    // Looked up once before the loop, so the search and the string for the id stay out of the
    // counted part.
    const auto type = param ("uni1_type");
    std::size_t allocations = 0;
    // Round modulo 6, divided by 5, walks through 0, 0.2 and so on up to 1, one value for each of
    // the six kinds. Sixty rounds visit each kind ten times, so switches back to a part used
    // before are counted too.
    for (int round = 0; round < 60; ++round)
    {
        // The switch's own notification is the host's business, outside the count.
        type->value->set_value01_now ((float) (round % 6) / 5.0f);
        const AllocationGuard guard;
        // The step makes the next block carry out the switch, which puts the change of part inside
        // the counted section.
        sequencer.step();
        uni->process_global (32);
        uni->start_voice (0);
        uni->process_voice (0, 32);
        uni->get_voice_value (0);
        uni->get_value();
        uni->post_process_voice (0, 32);
        uni->post_process_global (32);
        // Taken while the guard is still alive; the sum is checked after the loop, so the test
        // framework's own work is not counted.
        allocations += guard.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}

//==============================================================================
TEST_F (UniversalSources, SanitizerCompletesStoredSlotsAndAddsTheMissingOnes)
{
    // The kind's maker gives nullptr because this test handles trees only and builds no source.
    kinds->register_universal_kind (make_default_universal_tree(),
                                    [] (juce::ValueTree, juce::String, ISynth*) -> IModSrc* { return nullptr; });
    ModSrcUniSanitizer sanitizer (fill_universal_defaults);

    juce::ValueTree strip_tree ("mod_strip");
    // Numbers 2, 4 and 5 are left out for the sanitizer to add.
    for (int index : { 1, 3 })
    {
        auto uni = make_default_universal_tree();
        uni.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        uni.setProperty (ids::object_id, "UNI_" + juce::String (index), nullptr);
        strip_tree.appendChild (uni, nullptr);
    }
    // The first slot loses a curve and a plain value, so both sorts of property have to be filled
    // in again.
    strip_tree.getChild (0).removeProperty (ids::UNI_FUN_CURVE, nullptr);
    strip_tree.getChild (0).removeProperty (ids::MIDI_SRC, nullptr);

    sanitizer.sanitize_tree (*strip, strip_tree);

    EXPECT_TRUE (strip_tree.getChild (0).hasProperty (ids::UNI_FUN_CURVE));
    // The removed property comes back with its default of 1.
    EXPECT_EQ ((int) strip_tree.getChild (0)[ids::MIDI_SRC], 1);
    juce::StringArray order;
    for (const auto& child : strip_tree)
        order.add (child[ids::object_id].toString() + ":" + child[ids::MOD_SRC_INDEX].toString());
    // Stored slots keep their places and the missing ones are appended in rising order, so 3 stays
    // ahead of 2.
    EXPECT_EQ (order.joinIntoString (" "), "UNI_1:1 UNI_3:3 UNI_2:2 UNI_4:4 UNI_5:5");
    // Covers the added slots as well as the stored ones: all five must carry the MIDI properties.
    for (const auto& child : strip_tree)
        EXPECT_TRUE (child.hasProperty (ids::UNI_MIDI_CURVE) && child.hasProperty (ids::CC_NUM))
            << child[ids::object_id].toString();
}

} // namespace tessaron::test
