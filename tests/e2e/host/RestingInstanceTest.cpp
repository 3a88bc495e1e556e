// A silent instance rests, and what a host hears is what it would have heard had it stayed awake:
// the same note after a rest, an echo that an effect still held through a long silence, and a
// note after a rest of seconds through an effect with clocks of its own (an LFO, a looper's
// gates, a fade still under way when the rest began), which the wake moves on by the samples
// rested through. The instance kept awake gets a message of controller 3, which nothing listens
// to, in every host block (any event keeps an instance awake; this one changes nothing).

#include "e2e/InstrumentFixture.h"

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "modulation/ModulationRegistry.h"

#include <gtest/gtest.h>

#include <map>

namespace resting_instance_test
{

using namespace tessaron;

namespace
{

constexpr double resting_rate = 48000.0;
constexpr int resting_block = 256;

struct RestCase
{
    const char* name;
    const char* fx_block; // an effect added to the strip, or none
    std::map<juce::String, float> settings;
    double note_at, note_seconds, seconds;
    double listen_from, listen_to;     // where the sound after the silence lies
    double again_at = -1.0;            // a second note, after a rest (none when negative)
    const char* switched_on = nullptr; // a host parameter set to 1 at `switch_at`
    double switch_at = 0.2;            // before the first rest unless the case says otherwise
    const char* lfo_target = nullptr;  // a parameter the first universal source's LFO modulates
};

std::ostream& operator<< (std::ostream& os, const RestCase& c)
{
    return os << c.name;
}

juce::MemoryBlock state_of (const RestCase& c)
{
    TheProcessor processor;
    auto& model = *processor.model;
    if (c.fx_block != nullptr)
    {
        model.get_param ("fx1_on")->set_value01 (1.0f);
        model.fx_strip->add_module (*model.fx_chain->get_block_by_instance_id (c.fx_block));
    }
    if (c.lfo_target != nullptr)
    {
        model.modulation_registry->remove_all_modulations();
        model.modulation_registry->add_modulation ("UNI_1", c.lfo_target, -0.5f);
    }
    for (const auto& [id, value] : c.settings)
        model.get_param (id)->set_value01 (value);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::AudioBuffer<float> render (const RestCase& c, const juce::MemoryBlock& state, bool kept_awake)
{
    auto plugin = test::load_bundle (resting_rate, resting_block);
    if (plugin == nullptr)
        return {};
    plugin->set_state (test::as_host_state (plugin->get_state(), state));
    EXPECT_TRUE (test::deliver_posted_messages()); // a host state load has ended when the call returns

    auto notes = test::held_note (60, c.note_seconds);
    notes.addTimeToMessages (c.note_at);
    if (c.again_at >= 0.0)
    {
        auto again = test::held_note (60, c.note_seconds);
        again.addTimeToMessages (c.again_at);
        notes.addSequence (again, 0.0);
    }
    if (kept_awake)
        for (int k = 0; k * resting_block < (int) (c.seconds * resting_rate); ++k)
            notes.addEvent (juce::MidiMessage::controllerEvent (2, 3, k % 2), k * resting_block / resting_rate);
    notes.sort();
    if (c.switched_on == nullptr)
        return plugin->render (notes, c.seconds, resting_block);

    // Two renders, the parameter set between them as a host's automation sets it.
    const int first_blocks = (int) (c.switch_at * resting_rate) / resting_block;
    const double first = first_blocks * resting_block / resting_rate;
    juce::MidiMessageSequence before, after;
    for (const auto* e : notes)
        (e->message.getTimeStamp() < first ? before : after)
            .addEvent (e->message, e->message.getTimeStamp() < first ? 0.0 : -first);
    auto head = plugin->render (before, first, resting_block);
    auto* p = plugin->find_parameter (c.switched_on);
    if (p == nullptr)
        return {};
    p->setValue (1.0f);
    const auto tail = plugin->render (after, c.seconds - first, resting_block);

    juce::AudioBuffer<float> whole (2, head.getNumSamples() + tail.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        whole.copyFrom (ch, 0, head, ch, 0, head.getNumSamples());
        whole.copyFrom (ch, head.getNumSamples(), tail, ch, 0, tail.getNumSamples());
    }
    return whole;
}

float rms (const juce::AudioBuffer<float>& b, double from, double to)
{
    const int start = (int) (from * resting_rate), n = (int) ((to - from) * resting_rate);
    return juce::jmax (b.getRMSLevel (0, start, n), b.getRMSLevel (1, start, n));
}

class RestingInstance : public ::testing::TestWithParam<RestCase>
{
};

} // namespace

TEST_P (RestingInstance, SoundsAfterTheSilenceAsAnInstanceKeptAwake)
{
    test::InstrumentFolders folders;
    const auto& c = GetParam();
    const auto state = state_of (c);

    const auto rested = render (c, state, false);
    const auto awake = render (c, state, true);
    ASSERT_GT (awake.getNumSamples(), 0);
    ASSERT_EQ (rested.getNumSamples(), awake.getNumSamples());

    EXPECT_GT (rms (awake, c.listen_from, c.listen_to), 1.0e-3f) << "there is something to hear after the silence";
    EXPECT_LT (test::largest_difference (rested, awake), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RestingInstance,
    ::testing::Values (
        // The start patch, a note after two silent seconds.
        RestCase { "NoteAfterTwoSeconds", nullptr, {}, 2.5, 0.3, 3.5, 2.5, 2.9 },
        // A global LFO that no note restarts runs on through the rest: the note meets it where it
        // would be, its level turned down by the LFO's value there (twice, the second note after a
        // rest that began with an LFO already moved on in one step).
        RestCase { "GlobalLfoRunsOnThroughTheRest",
                   nullptr,
                   { { "uni1_type", 0.0f }, { "cfo1_POLY", 0.0f }, { "cfo1_RETRIG", 0.0f }, { "cfo1_RATE", 0.37f } },
                   2.5,
                   0.3,
                   7.0,
                   2.5,
                   6.9,
                   5.3,
                   nullptr,
                   0.2,
                   "osc_gain" },
        // A delay's single echo five seconds after the note (a quarter of a repeat a bar, clamped to
        // 5 s): the silence between is far longer than the half second after which a plain instance
        // rests.
        RestCase { "EchoAfterFiveSeconds",
                   "DelayFx_1",
                   { { "fx_wet", 1.0f },
                     { "fx1_DelayFx_1_Feedback", 0.0f },
                     { "fx1_DelayFx_1_Rate", 0.0f },
                     { "fx1_DelayFx_1_Wet", 1.0f } },
                   1.0,
                   0.15,
                   6.6,
                   6.0,
                   6.4 },
        // Feedback tails, heard until they sink below the floor and then some: the rested instance
        // must render them as the one kept awake, and rest only once they are gone.
        RestCase { "FeedbackDelayTail",
                   "DelayFx_1",
                   { { "fx_wet", 1.0f }, { "fx1_DelayFx_1_Feedback", 0.6f }, { "fx1_DelayFx_1_Wet", 1.0f } },
                   0.5,
                   0.15,
                   12.0,
                   1.0,
                   3.0 },
        RestCase { "DualDelayEchoAfterFiveSeconds",
                   "DualDelayFx_1",
                   { { "fx_wet", 1.0f },
                     { "fx1_DualDelayFx_1_Feedback_L", 0.0f },
                     { "fx1_DualDelayFx_1_Feedback_R", 0.0f },
                     { "fx1_DualDelayFx_1_Rate_L", 0.0f },
                     { "fx1_DualDelayFx_1_Rate_R", 0.0f },
                     { "fx1_DualDelayFx_1_Wet", 1.0f } },
                   1.0,
                   0.15,
                   6.6,
                   6.0,
                   6.4 },
        // The loops' gates open on a clock of their own, which runs on through the rest: the first
        // note comes before the instance could first rest, the second after a rest of seconds, in
        // the forward and the backward play.
        RestCase { "LoopsBehindTheirGates",
                   "Loophole_1",
                   { { "fx_wet", 1.0f }, { "fx1_Loophole_1_Decay", 0.0f }, { "fx1_Loophole_1_Wet", 1.0f } },
                   0.05,
                   0.15,
                   24.0,
                   20.0,
                   23.0,
                   20.0 },
        RestCase { "BackwardLoopsAfterARest",
                   "Loophole_1",
                   { { "fx_wet", 1.0f },
                     { "fx1_Loophole_1_Decay", 0.0f },
                     { "fx1_Loophole_1_Wet", 1.0f },
                     { "fx1_Loophole_1_Reverse", 1.0f },
                     { "fx1_Loophole_1_Dense", 0.9f } },
                   0.05,
                   0.15,
                   24.0,
                   20.0,
                   23.0,
                   20.0 },
        // LFOs inside effects: the chorus's twenty lines and the phaser run while their holder still
        // runs them after their sound has gone (the phaser starts again from its phase 0 once the
        // holder stops it); the J-60's triangle never stops (its slowest mode, then its fastest).
        RestCase { "ChorusAfterARest",
                   "ChorusFx_1",
                   { { "fx_wet", 1.0f }, { "fx1_ChorusFx_1_Wet", 1.0f }, { "fx1_ChorusFx_1_Rate", 1.0f } },
                   0.05,
                   0.15,
                   9.0,
                   8.0,
                   8.5,
                   8.0 },
        RestCase { "PhaserAfterARest",
                   "PhaserFx_1",
                   { { "fx_wet", 1.0f }, { "fx1_PhaserFx_1_Wet", 1.0f }, { "fx1_PhaserFx_1_Feedback", 0.8f } },
                   0.05,
                   0.15,
                   9.0,
                   8.0,
                   8.5,
                   8.0 },
        RestCase {
            "J60AfterARest", "J60Chorus_1", { { "fx_wet", 1.0f }, { "fx1_J60Chorus_1_Wet", 1.0f } }, 4.3, 0.3, 5.0, 4.3, 4.6 },
        RestCase { "J60FastestModeAfterARest",
                   "J60Chorus_1",
                   { { "fx_wet", 1.0f }, { "fx1_J60Chorus_1_Wet", 1.0f }, { "fx1_J60Chorus_1_Mode", 1.0f } },
                   6.1,
                   0.3,
                   6.8,
                   6.1,
                   6.4 },
        // The diffuser's all-pass sweeps never stop either (a rest of 1.2 s: past 1.4 s the wake
        // lands their delay glide within its float rounding only).
        RestCase { "DiffuserAfterARest",
                   "Diffuser_1",
                   { { "fx_wet", 1.0f }, { "fx1_Diffuser_1_Wet", 1.0f }, { "fx1_Diffuser_1_Sugar", 1.0f } },
                   1.7,
                   0.3,
                   2.4,
                   1.7,
                   2.0 },
        // A rest far longer than one skip replays the sweeps' delay glide over: the clocks catch up
        // in pieces while resting, each replayed whole.
        RestCase { "DiffuserAfterALongRest",
                   "Diffuser_1",
                   { { "fx_wet", 1.0f }, { "fx1_Diffuser_1_Wet", 1.0f }, { "fx1_Diffuser_1_Sugar", 1.0f } },
                   8.0,
                   0.3,
                   8.7,
                   8.0,
                   8.3 },
        // A fade still under way as the instance first rests: the drive, switched on at 0.2 s, fades
        // in over 0.4 s, and the note after the rest meets it fully in.
        RestCase { "FadeUnderWayAtTheRest",
                   "AsymDrive_1",
                   { { "fx_wet", 1.0f }, { "fx1_AsymDrive_1_IsOn", 0.0f } },
                   3.0,
                   0.3,
                   3.5,
                   3.0,
                   3.3,
                   -1.0,
                   "fx1_AsymDrive_1_IsOn" },
        // A host's change while the instance rests: the block's smoother takes the new value as the
        // instance wakes, where an awake one glided to it as the change came.
        RestCase { "GainChangedWhileResting",
                   "GainBlock_1",
                   { { "fx_wet", 1.0f }, { "fx1_GainBlock_1_Gain", 0.5f } },
                   3.0,
                   0.3,
                   3.5,
                   3.0,
                   3.3,
                   -1.0,
                   "fx1_GainBlock_1_Gain",
                   2.0 },
        RestCase { "ChorusWetChangedWhileResting",
                   "ChorusFx_1",
                   { { "fx_wet", 1.0f }, { "fx1_ChorusFx_1_Wet", 0.3f } },
                   3.0,
                   0.3,
                   3.5,
                   3.0,
                   3.3,
                   -1.0,
                   "fx1_ChorusFx_1_Wet",
                   2.0 },
        RestCase { "WidthChangedWhileResting",
                   "GainBlock_1",
                   { { "fx_wet", 1.0f }, { "fx1_GainBlock_1_Wide", 0.0f } },
                   3.0,
                   0.3,
                   3.5,
                   3.0,
                   3.3,
                   -1.0,
                   "fx1_GainBlock_1_Wide",
                   2.0 },
        // Effects run by a holder, with a note after the rest.
        RestCase { "GrainsAfterARest", "GrainFx_1", { { "fx_wet", 1.0f } }, 0.05, 0.15, 9.0, 8.0, 8.5, 8.0 },
        RestCase { "CloudsAfterARest",
                   "CloudsFx_1",
                   { { "fx_wet", 1.0f }, { "fx1_CloudsFx_1_Wet", 1.0f } },
                   0.05,
                   0.15,
                   14.0,
                   13.0,
                   13.5,
                   13.0 },
        RestCase { "ShimmerAfterARest", "ShimmerFx_1", { { "fx_wet", 1.0f } }, 0.05, 0.15, 14.0, 13.0, 13.5, 13.0 },
        RestCase { "ReverbAfterARest", "ReverbFx_1", { { "fx_wet", 1.0f } }, 0.05, 0.15, 14.0, 13.0, 13.5, 13.0 },
        RestCase { "ReverbTail", "CloudsFx_1", { { "fx_wet", 1.0f }, { "fx1_CloudsFx_1_Wet", 1.0f } }, 0.5, 0.15, 8.0, 1.0, 2.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace resting_instance_test
