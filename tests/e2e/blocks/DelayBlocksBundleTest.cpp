// The delay category's blocks as a host meets them: a host state with the block in the effect
// strip, its host parameters automated, and the strip edited while notes play.

#include "e2e/InProcessInstrument.h"
#include "support/MessageLoop.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

#include <map>

namespace delay_blocks_bundle_test
{

using namespace tessaron;

namespace
{

constexpr double rate = 48000.0;

using Settings = std::map<juce::String, float>;

/** The start patch with the effect strip on, the given block instance in it and the given
    parameters (normalised values), as the instrument stores it for a host. */
juce::MemoryBlock state_with (const juce::String& instance_id, const Settings& settings)
{
    TheProcessor processor;
    auto& model = *processor.model;
    model.get_param ("fx1_on")->set_value01 (1.0f);
    model.get_param ("fx_wet")->set_value01 (1.0f); // the strip's output alone, no dry voices beside it
    model.fx_strip->add_module (*model.fx_chain->get_block_by_instance_id (instance_id));

    for (const auto& [id, value] : settings)
        model.get_param (id)->set_value01 (value);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A fresh bundle instance given the state, its host parameters moved by the host, rendering a
    short note and what follows it. */
juce::AudioBuffer<float> render_in_bundle (const juce::MemoryBlock& state, const Settings& automation, double seconds,
                                           double note_seconds = 0.15, double note_at = 0.0)
{
    auto plugin = test::load_bundle (rate, 256);
    if (plugin == nullptr)
        return {};

    plugin->set_state (test::as_host_state (plugin->get_state(), state));
    EXPECT_TRUE (test::deliver_posted_messages()); // a host state load has ended when the call returns

    for (const auto& [id, value] : automation)
    {
        auto* p = plugin->find_parameter (id);
        EXPECT_NE (p, nullptr) << id;
        if (p != nullptr)
            p->setValueNotifyingHost (value);
    }

    auto note = test::held_note (57, note_seconds);
    note.addTimeToMessages (note_at);
    return plugin->render (note, seconds, 256);
}

/** The lag in lo .. hi at which `b` best matches `a` delayed. */
int best_lag (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int lo, int hi)
{
    const float* x = a.getReadPointer (channel);
    const float* y = b.getReadPointer (channel);
    const int n = a.getNumSamples();
    int best = lo;
    double best_sum = -1.0e300;

    for (int lag = lo; lag <= hi; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i)
            sum += (double) x[i] * y[i + lag];
        if (sum > best_sum)
            best_sum = sum, best = lag;
    }
    return best;
}

int first_sound (const juce::AudioBuffer<float>& buffer, float floor = 0.0f)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > floor || std::abs (buffer.getSample (1, i)) > floor)
            return i;
    return -1;
}

float rms (const juce::AudioBuffer<float>& buffer, double from_s, double to_s)
{
    const int from = (int) (from_s * rate), to = juce::jmin (buffer.getNumSamples(), (int) (to_s * rate));
    return juce::jmax (buffer.getRMSLevel (0, from, to - from), buffer.getRMSLevel (1, from, to - from));
}

bool differ (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return true;
    return false;
}

} // namespace

// Wet at 0 by the host gives the dry note; wet at 1 gives its echo alone, half a bar later.
TEST (DelayInTheBundle, TheEchoFallsHalfASecondLaterAtTheHostsTempoAndWetFollowsTheHost)
{
    test::InstrumentFolders folders;
    const auto state = state_with ("DelayFx_1", { { "fx1_DelayFx_1_Feedback", 0.0f } });
    // The note comes once the block's fade-in after loading (one second) is over.
    const auto dry = render_in_bundle (state, { { "fx1_DelayFx_1_Wet", 0.0f } }, 2.2, 0.15, 1.0);
    const auto wet = render_in_bundle (state, { { "fx1_DelayFx_1_Wet", 1.0f } }, 2.2, 0.15, 1.0);
    ASSERT_GT (rms (dry, 1.0, 1.3), 1.0e-3f) << "the note is heard";
    ASSERT_TRUE (differ (dry, wet)) << "the host's wet changes the sound";

    EXPECT_EQ (best_lag (dry, wet, 0, 23000, 25000), 24001);
    EXPECT_EQ (best_lag (dry, wet, 1, 23000, 25000), 24001);
    EXPECT_LT (rms (wet, 1.0, 1.45), 0.01f * rms (dry, 1.0, 1.45)) << "nothing but the echo";
}

TEST (DualDelayInTheBundle, LeftEchoesAtADottedEighthAndRightAtAQuarter)
{
    test::InstrumentFolders folders;
    const auto state = state_with ("DualDelayFx_2",
                                   { { "fx1_DualDelayFx_2_Feedback_L", 0.0f }, { "fx1_DualDelayFx_2_Feedback_R", 0.0f } });
    const auto dry = render_in_bundle (state, { { "fx1_DualDelayFx_2_Wet", 0.0f } }, 1.2);
    const auto wet = render_in_bundle (state, { { "fx1_DualDelayFx_2_Wet", 1.0f } }, 1.2);
    ASSERT_GT (rms (dry, 0.0, 0.3), 1.0e-3f);

    EXPECT_EQ (best_lag (dry, wet, 0, 17000, 25000), 18001);
    EXPECT_EQ (best_lag (dry, wet, 1, 17000, 25000), 24001);
}

// The grains keep replaying the recording long after the note has gone.
TEST (GrainsInTheBundle, TheCloudOutlastsTheNote)
{
    test::InstrumentFolders folders;
    const auto state = state_with ("GrainFx_1", { { "fx1_GrainFx_1_Wet", 1.0f } });
    const auto dry = render_in_bundle (state, { { "fx1_GrainFx_1_Wet", 0.0f } }, 3.0, 0.3);
    const auto wet = render_in_bundle (state, {}, 3.0, 0.3);
    ASSERT_GT (rms (dry, 0.0, 0.3), 1.0e-3f);

    const float dry_tail = rms (dry, 2.0, 3.0), wet_tail = rms (wet, 2.0, 3.0);
    EXPECT_GT (wet_tail, 1.0e-3f);
    EXPECT_GT (wet_tail, 10.0f * dry_tail) << "dry tail " << dry_tail << ", grains " << wet_tail;
}

// Every loop plays what its line recorded 400 ms earlier: nothing can sound before that.
TEST (LoopholeInTheBundle, NoWindowPlaysBeforeItsLineHasRecorded)
{
    test::InstrumentFolders folders;
    const auto state = state_with ("Loophole_1", { { "fx1_Loophole_1_Wet", 1.0f }, { "fx1_Loophole_1_Dense", 1.0f } });
    // The note comes once the block's crossfade after loading is over.
    const auto dry = render_in_bundle (state, { { "fx1_Loophole_1_Wet", 0.0f } }, 2.0, 0.5, 0.1);
    const auto wet = render_in_bundle (state, {}, 2.0, 0.5, 0.1);
    ASSERT_TRUE (differ (dry, wet));

    const int note = first_sound (dry);
    const int loop = first_sound (wet);
    ASSERT_GE (note, 0);
    ASSERT_GE (loop, 0) << "the windows play";
    EXPECT_GE (loop - note, 19201) << "the play tap is 400 ms behind, read before the write";
    EXPECT_LT (loop - note, 19201 + (int) (0.6 * rate)) << "a dense grid opens its first windows within 0.6 s";
}

//==============================================================================
namespace
{

/** The instrument in this process, driven block by block as a host drives it, so that the
    test can edit the strip between blocks. */
struct InProcess : test::InProcessInstrument
{
    InProcess()
    {
        // The strip's output alone, through a master section without memory of its own.
        for (auto* id : { "fx1_on", "fx_wet" })
            set (id, 1.0f);
        for (auto* id : { "limiter_on", "out_comp", "out_ott" })
            set (id, 0.0f);
    }

    void add (const juce::String& instance_id)
    {
        model().fx_strip->add_module (*model().fx_chain->get_block_by_instance_id (instance_id));
    }

    void remove (const juce::String& instance_id)
    {
        auto& strip = *model().fx_strip;
        for (auto child : strip.tree)
            if (child.getProperty (ids::BLOCK_IID).toString() == instance_id)
            {
                strip.remove_module (child, true);
                return;
            }
        ADD_FAILURE() << "no module " << instance_id;
    }

    void set (const juce::String& id, float value01) { model().get_param (id)->set_value01 (value01); }

    void render (double seconds, juce::MidiBuffer events = {}) { render_seconds (seconds, std::move (events)); }
};

} // namespace

// Two instances play the same note; one of them has blocks added and removed while it plays.
TEST (DelayStripEdits, AddingFadesInRemovingLeavesExactlyTheRestAndAReaddedDelayStartsEmpty)
{
    InProcess edited, reference;

    for (auto* p : { &edited, &reference })
    {
        p->add ("Loophole_1");
        p->set ("fx1_Loophole_1_Dense", 1.0f);
        p->render (0.5, InProcess::note_on (57));
    }
    ASSERT_GT (reference.peak (0, reference.size()), 0.01f);
    ASSERT_EQ (edited.out, reference.out);

    // Added after the looper, the delay fades in over its crossfade: no step beyond the note's own.
    int at = edited.size();
    edited.add ("DelayFx_1"); // a module joins with its defaults
    edited.set ("fx1_DelayFx_1_Feedback", 0.5f);
    edited.set ("fx1_DelayFx_1_Rate", 0.0f); // a quarter of a repeat per bar: 8 s, clamped to 5 s
    edited.render (1.0);
    reference.render (1.0);
    const float steady = reference.largest_step (at, reference.size());
    EXPECT_LE (edited.largest_step (at, at + (int) (0.05 * rate)), 1.5f * steady + 1.0e-4f);

    // Removed, the strip is the looper alone again: only the master's DC blocker still
    // remembers the delay a little while.
    at = edited.size();
    edited.remove ("DelayFx_1");
    edited.render (1.0);
    reference.render (1.0);
    auto largest_difference = [&] (int from, int to) {
        float d = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < to; ++i)
                d = juce::jmax (d, std::abs (edited.out[(size_t) ch][(size_t) i] - reference.out[(size_t) ch][(size_t) i]));
        return d;
    };
    const float with_delay = largest_difference (at - (int) (0.5 * rate), at);
    const float after = largest_difference (at + (int) (0.8 * rate), edited.size());
    EXPECT_GT (with_delay, 0.01f);
    EXPECT_LT (after, 0.005f * with_delay) << "with the delay " << with_delay << ", after its removal " << after;

    // Added again, fully wet: its line was cleared, so once the dry share has faded out (and the
    // master's DC blocker has settled) nothing sounds until the first echo, 5 s later, though the
    // note keeps playing into it. The second it played before its removal lies 4 s back.
    const float level = edited.peak (edited.size() - (int) (0.2 * rate), edited.size());
    ASSERT_GT (level, 0.05f);
    at = edited.size();
    edited.add ("DelayFx_1");
    edited.set ("fx1_DelayFx_1_Wet", 1.0f);
    edited.set ("fx1_DelayFx_1_Rate", 0.0f);
    edited.render (4.6); // what the line held before would come back after 4 s
    EXPECT_LT (edited.peak (at + (int) (2.0 * rate), edited.size()), 1.0e-3f * level);

    // Moved in front of the looper and back: the sound stays finite and the strip plays on.
    edited.set ("fx1_DelayFx_1_Wet", 0.5f);
    edited.model().fx_strip->swap_modules (1, 0, true);
    edited.render (0.3);
    edited.model().fx_strip->swap_modules (0, 1, true);
    edited.render (0.3);
    const auto sequence = edited.model().fx_chain->get_sequence();
    ASSERT_EQ (sequence->size(), 2);
    EXPECT_EQ (sequence->get (0)->instance_id, "Loophole_1");
    for (int ch = 0; ch < 2; ++ch)
        for (float v : edited.out[(size_t) ch])
            ASSERT_TRUE (std::isfinite (v));
}

} // namespace delay_blocks_bundle_test
