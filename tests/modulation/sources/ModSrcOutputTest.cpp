/*
 * Checks the output stage that stands between a source's raw value and its readers. Raw values are
 * stored per voice plus one global entry. A read shapes them through an optional curve and then an
 * optional strip, and an optional slew moves towards the result as blocks are processed. The tests
 * add these parts one at a time, check how several voices fold into one mono value, and end with
 * how a source gets its index.
 */
#include "modulation/FakeSynth.h"
#include "modulation/ModulationFixture.h"

#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::test
{
namespace
{
struct NamedSource final : IModSrc
{
    // The type name is free to choose because index assignment counts sources per type name. The
    // other tests do not depend on it.
    NamedSource (ISynth* synth, juce::String type = "FUN")
        : IModSrc ("src", synth),
          type_name (std::move (type))
    {
    }
    juce::String get_type_name() const override { return type_name; }
    juce::String type_name;
};

/** Adds a fixed amount to every value and records what the stage asked of it. */
struct RecordingStrip final : IModStrip
{
    void set_bipolar (bool b) override { bipolar = b; }
    void prepare (double rate) override { prepared_rate = rate; }
    void remove_all_modules() override { ++removals; }
    void start_voice (int v) override { started.push_back (v); }
    void release_voice (int v) override { released.push_back (v); }
    void begin_sub_block() override { ++sub_blocks; }
    float modulate (int v, float x) override
    {
        modulated_voice = v;
        return x + 0.25f;
    }

    bool bipolar = false;
    // A rate no prepare call would pass, so an untouched strip can be told from a prepared one.
    // The -99 below serves the same purpose for voices.
    double prepared_rate = -1.0;
    int removals = 0;
    int modulated_voice = -99;
    std::vector<int> started, released;
    int sub_blocks = 0;
};
} // namespace

TEST (ModSrcOutput, WithoutCurveStripOrSlewValuesPassUnchanged)
{
    FakeSynth synth (4);
    NamedSource source (&synth);
    ModSrcOutput out (&synth, &source);

    // With 4 voices the entries 0 to 3 belong to the voices and entry 4 is the global one. Reading
    // by index 4 and reading with no_voice must therefore give the same value.
    EXPECT_EQ (out.global_entry(), 4);
    out.set_raw (2, 0.3f);
    out.set_raw (no_voice, -0.7f);
    EXPECT_EQ (out.get_value (2), 0.3f);
    EXPECT_EQ (out.get_value (no_voice), -0.7f);
    EXPECT_EQ (out.get_value_by_index (2), 0.3f);
    EXPECT_EQ (out.get_value_by_index (4), -0.7f);
    EXPECT_EQ (out.get_raw_at (4), -0.7f);

    // Voices outside the synthesiser read and write the global entry; entries outside read 0.
    out.set_raw (17, 0.9f);
    EXPECT_EQ (out.get_value (no_voice), 0.9f);
    // Entry 5 is the first one past the global entry.
    EXPECT_EQ (out.get_raw_at (5), 0.0f);
    out.set_raw_at (-1, 1.0f);
}

struct MonoRuleCase
{
    const char* name;
    bool bipolar;
    std::vector<float> values; // voices 0, 1, ...
    std::vector<int> active;
    // Lets a case report fewer active voices than are flagged, to show that the search ends once
    // it has met that many.
    int reported_active; // -1: as many as are flagged
    float expected_mono; // get_mono_value
    float expected_max;  // max_active_voice_value over the raw values
};

class OutputMonoRule : public ::testing::TestWithParam<MonoRuleCase>
{
};

TEST_P (OutputMonoRule, ValueOverTheActiveVoices)
{
    const auto& c = GetParam();
    FakeSynth synth (6);
    NamedSource source (&synth);
    ModSrcOutput out (&synth, &source);
    out.set_bipolar (c.bipolar);

    for (size_t v = 0; v < c.values.size(); ++v)
        out.set_raw ((int) v, c.values[v]);
    // All flags are cleared first, so that the voices listed in the case are the only active ones.
    synth.set_active ({});
    for (int v : c.active)
        synth.active[(size_t) v] = true;
    synth.reported_active = c.reported_active;

    // Without curve, strip or slew the stage sees the raw values, so both functions work on the
    // same numbers. They part ways for bipolar sources: the stage lets a larger magnitude win as
    // well, while max_active_voice_value keeps the largest value and never goes below 0.
    EXPECT_EQ (out.get_mono_value(), c.expected_mono);
    EXPECT_EQ (max_active_voice_value (source, c.values), c.expected_max);
}

// The bipolar result depends on voice order. With -0.9 then 0.5, the second replaces the first
// because it is larger; with 0.5 then -0.9, the second replaces it because its magnitude is
// larger. In stops_after_the_active_count voices 0 and 2 are flagged but one is reported, so the
// search ends at 0.1 and never meets 0.8. In the last case voice 5 is active but has no entry in
// the values, and must be passed over.
INSTANTIATE_TEST_SUITE_P (
    UnipolarAndBipolar, OutputMonoRule,
    ::testing::Values (MonoRuleCase { "no_active_voice", false, { 0.5f, 0.7f }, {}, -1, 0.0f, 0.0f },
                       MonoRuleCase { "unipolar_largest", false, { 0.2f, 0.7f, 0.4f }, { 0, 1, 2 }, -1, 0.7f, 0.7f },
                       MonoRuleCase { "unipolar_never_below_zero", false, { -0.3f, -0.1f }, { 0, 1 }, -1, 0.0f, 0.0f },
                       MonoRuleCase { "inactive_voices_ignored", false, { 0.9f, 0.2f, 0.0f, 0.3f }, { 1, 3 }, -1, 0.3f, 0.3f },
                       MonoRuleCase { "stops_after_the_active_count", false, { 0.1f, 0.0f, 0.8f }, { 0, 2 }, 1, 0.1f, 0.1f },
                       MonoRuleCase { "bipolar_larger_replaces", true, { -0.9f, 0.5f }, { 0, 1 }, -1, 0.5f, 0.5f },
                       MonoRuleCase { "bipolar_larger_magnitude_replaces", true, { 0.5f, -0.9f }, { 0, 1 }, -1, -0.9f, 0.5f },
                       MonoRuleCase { "bipolar_all_negative", true, { -0.2f, -0.6f }, { 0, 1 }, -1, -0.6f, 0.0f },
                       MonoRuleCase { "values_shorter_than_voices", false, { 0.4f }, { 0, 5 }, -1, 0.4f, 0.4f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ModSrcOutput, CurveShapesTheRawValueUnlessBypassed)
{
    // A curve that halves: (0, 0) to (1, 0.5).
    juce::ValueTree tree ("SRC");
    // The stored form is the curve's id, the number of points, then x and y of each point.
    juce::Array<juce::var> stored { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 0.5 };
    tree.setProperty ("curve", stored, nullptr);
    auto curve = std::make_shared<LinearCurve> (tree, juce::Identifier ("curve"));

    FakeSynth synth (4);
    NamedSource source (&synth);
    ModSrcOutput out (&synth, &source);
    out.set_curve (curve);
    // The raw value is written once, and the reads below differ although it never changes: shaping
    // happens on reading, so a new polarity or bypass takes effect without a new raw value.
    out.set_raw (0, 1.0f);
    EXPECT_NEAR (out.get_value (0), 0.5f, 1e-6);

    // Bipolar values map through the curve over -1..1: 1 -> 2 x 0.5 - 1.
    out.set_bipolar (true);
    EXPECT_NEAR (out.get_value (0), 0.0f, 1e-6);

    // Bypassing skips the mapping to and from -1..1 too, hence the exact 1.
    out.curve_bypass = true;
    EXPECT_EQ (out.get_value (0), 1.0f);
}

TEST (ModSrcOutput, OwnStripIsWiredDrivenAndAppliedAfterTheCurve)
{
    FakeSynth synth (4);
    NamedSource source (&synth);
    ModSrcOutput out (&synth, &source);
    out.set_bipolar (true);

    // The polarity was set before any strip existed, so attaching a strip has to pass it on.
    auto early = std::make_shared<RecordingStrip>();
    out.set_strip (early);
    EXPECT_TRUE (early->bipolar);
    EXPECT_EQ (early->prepared_rate, -1.0); // no rate yet: prepared with the stage
    out.prepare (48000.0);
    EXPECT_EQ (early->prepared_rate, 48000.0);

    auto late = std::make_shared<RecordingStrip>();
    out.set_strip (late);
    EXPECT_EQ (late->prepared_rate, 48000.0); // attached after the rate is known: prepared at once
    out.set_bipolar (false);
    EXPECT_FALSE (late->bipolar);

    // The strip adds 0.25: voice 1 gives 0.5 + 0.25, and the global entry, never written, gives 0
    // + 0.25.
    out.set_raw (1, 0.5f);
    EXPECT_EQ (out.get_value (1), 0.75f);
    EXPECT_EQ (late->modulated_voice, 1);
    EXPECT_EQ (out.get_value (no_voice), 0.25f);
    EXPECT_EQ (late->modulated_voice, no_voice);

    // Starts and releases are forwarded with their voice number. Only process_global begins a
    // sub-block on the strip; if process_voice did too, a strip would be stepped once more for
    // each sounding voice.
    out.start_voice (2);
    out.release_voice (2);
    out.process_voice (2, 32);
    out.process_global (16);
    out.reset_strip();

    EXPECT_EQ (late->started, std::vector<int> { 2 });
    EXPECT_EQ (late->released, std::vector<int> { 2 });
    EXPECT_EQ (late->sub_blocks, 1) << "the instrument's sub-block, no voice's";
    EXPECT_EQ (late->removals, 1);
}

class OutputSlew : public ModulationFixture
{
protected:
    OutputSlew()
    {
        param ("rnd1_RISE")->set_value (10.0f);
        param ("rnd1_FALL")->set_value (10.0f);
        // Five slots: one for each of the 4 voices and one for the global value. The slew is
        // attached before prepare, which then supplies the sample rate.
        out.set_slew (std::make_shared<ModSlewLimiterADRegistry> (5, param ("rnd1_RISE"), param ("rnd1_FALL")));
        out.prepare (48000.0);
    }

    // Declaration order matters: the stage takes the addresses of the synth and the source, so
    // both must be built before it and destroyed after it.
    FakeSynth synth { 4 };
    NamedSource source { &synth };
    ModSrcOutput out { &synth, &source };
};

TEST_F (OutputSlew, AfterAVoiceStartTheValueRisesFromZeroWithTheRiseTime)
{
    out.set_raw (3, 0.8f);
    out.start_voice (3);
    out.get_value (3); // takes the target and the restart; shows the advance before it

    std::vector<float> seen;
    for (int block = 0; block < 60; ++block)
    {
        out.process_voice (3, 32);
        seen.push_back (out.get_value (3));
    }

    EXPECT_GT (seen.front(), 0.0f);
    EXPECT_LT (seen.front(), 0.4f);
    for (size_t i = 1; i < seen.size(); ++i)
    {
        EXPECT_GE (seen[i], seen[i - 1]) << i;
        // The first 20 blocks cover 13 ms and must climb strictly. Later steps may become too
        // small to change the float, so from there on the value just must not fall.
        if (i < 20)
        {
            EXPECT_GT (seen[i], seen[i - 1]) << i;
        }
    }
    EXPECT_NEAR (seen.back(), 0.8f, 1e-3); // 40 ms, four rise times
    EXPECT_LE (seen.back(), 0.8f);

    // Reading alone never moves the slew.
    EXPECT_EQ (out.get_value (3), seen.back());
}

TEST_F (OutputSlew, ARiseTimeBelowAMicrosecondJumps)
{
    // The rise is changed after prepare, and a single sample is then enough to reach 0.8. The fall
    // keeps its 10 ms.
    param ("rnd1_RISE")->set_value (0.0f);
    out.set_raw (2, 0.8f);
    out.start_voice (2);
    out.get_value (2);
    out.advance_slew (2, 1);
    EXPECT_NEAR (out.get_value (2), 0.8f, 1e-6);

    // The fall side still slews.
    out.set_raw (2, 0.0f);
    // Reading hands over the new target of 0. Without it the next advance would still aim at 0.8.
    out.get_value (2);
    out.advance_slew (2, 1);
    const float after_one = out.get_value (2);
    EXPECT_GT (after_one, 0.7f);
    EXPECT_LT (after_one, 0.8f);
}

TEST_F (OutputSlew, GlobalValueHasItsOwnSlot)
{
    out.set_raw (no_voice, -0.5f);
    // No voice start restarts the global slot, so it is reset by hand. The 480 samples are 10 ms,
    // one full fall time, after which the value is under way but has not arrived at -0.5.
    out.reset_slew (no_voice);
    out.get_value (no_voice);
    out.process_global (480);
    const float global = out.get_value (no_voice);
    EXPECT_LT (global, 0.0f);
    EXPECT_GT (global, -0.5f);
}

TEST_F (ModulationFixture, SourceIndexTakesTheFirstFreeIndexOfItsType)
{
    FakeSynth synth (4, params.get(), provider.get());
    // ADSR takes 1 and 3, which leaves 2 as the first gap. The FUN source at index 2 does not
    // block it, as each type is counted separately.
    for (int i : { 1, 3 })
    {
        auto s = std::make_shared<NamedSource> (&synth, "ADSR");
        s->index = i;
        provider->add_mod_src (s);
    }
    auto other = std::make_shared<NamedSource> (&synth, "FUN");
    other->index = 2;
    provider->add_mod_src (other);

    NamedSource fresh (&synth, "ADSR");
    juce::ValueTree tree ("UNI");
    assign_source_index (fresh, tree);
    EXPECT_EQ (fresh.index, 2);
    EXPECT_EQ (tree.getProperty (ids::MOD_SRC_INDEX), juce::var (2));

    // An index already in the tree wins without a search, even though another ADSR source holds 3.
    // This keeps stored references valid.
    NamedSource stored (&synth, "ADSR");
    juce::ValueTree with_index ("UNI");
    with_index.setProperty (ids::MOD_SRC_INDEX, 3, nullptr);
    assign_source_index (stored, with_index);
    EXPECT_EQ (stored.index, 3);

    // With no synth there are no other sources to compare with, and numbering begins at 1.
    NamedSource alone (nullptr, "ADSR");
    juce::ValueTree unowned ("UNI");
    assign_source_index (alone, unowned);
    EXPECT_EQ (alone.index, 1);
}

} // namespace tessaron::test
