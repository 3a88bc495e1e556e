/*
 * Checks that a FilterSection takes its settings and its latency from the host parameters. Each
 * test moves parameters by id through the registry, lets the section read them in its constructor,
 * in process, in start_note or by read_parameters, and looks at the public settings, the latency
 * or the sound. The later tests compare instead of using fixed numbers: a used section against a
 * fresh one, and readings through a FilterSettingsShare against values fetched straight from the
 * registry. For the last, filter_values flattens a Settings into one list and read_directly builds
 * the expected Settings.
 */
#include "support/SilentProcessor.h"
#include "engine/SharedReadingCheck.h"
#include "engine/filter/FilterModels.h"
#include "engine/filter/FilterSection.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessaron
{
namespace
{

using Holder = test::SilentProcessor;

// gtest builds a new fixture for each test, so every test starts from the parameters' defaults.
// The members depend on each other in the order declared: the state needs the holder, and the
// registry needs the state. Sections keep a pointer to the registry and live inside the test
// bodies, so they go first.
class FilterSectionParams : public ::testing::Test
{
protected:
    // Runs once, before the first fixture is built, so the parameter table is defined by the time
    // build_parameter_layout runs in the member initialisers.
    static void SetUpTestSuite() { define_all_params(); }

    Holder holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };

    // Takes the plain value, such as 500 for a cutoff or 4 for a choice, not the host's 0 to 1
    // scale. The id must exist, as the pointer is used unchecked.
    void set (const char* id, float plain) { registry.get_param (id)->set_value (plain); }
};

TEST_F (FilterSectionParams, ReadsTheDefaultsOfTheParameterTable)
{
    // Neither prepare nor read_parameters is called, so the settings must already be right when
    // the constructor returns.
    FilterSection section (&registry, 0);
    const auto& s = section.settings;
    EXPECT_FALSE (s.on);
    EXPECT_TRUE (s.a_on);
    EXPECT_EQ (s.type_a, 0);
    EXPECT_NEAR (s.cutoff_a, 22000.0f, 1.0f);
    EXPECT_FLOAT_EQ (s.resonance_a, 0.0f);
    EXPECT_FALSE (s.b_on);
    EXPECT_NEAR (s.cutoff_b, 20500.0f, 1.0f);
    EXPECT_FALSE (s.hpf_on);
    EXPECT_EQ (s.cut_mode, 0);
    EXPECT_TRUE (s.drive_on);
    EXPECT_TRUE (s.drive_on_two);
    EXPECT_NEAR (s.drive, 1.902f, 0.01f);
    EXPECT_TRUE (s.inharm_on);
    EXPECT_FLOAT_EQ (s.inharm, 0.0f);
    EXPECT_FALSE (s.res_on);
    EXPECT_TRUE (s.chainsaw_on);
    EXPECT_FLOAT_EQ (s.chainsaw, 0.0f);
    EXPECT_EQ (section.get_latency_samples(), 0) << "the section is off by default";
}

TEST_F (FilterSectionParams, FollowsParameterChangesEveryBlockAndInItsLatency)
{
    FilterSection section (&registry, 3);
    section.prepare (48000);
    section.start_note (220);

    set ("fil_on", 1);
    set ("fil_drive_on", 0);
    set ("fil_drive_on_two", 0);
    // With both drives and filter A off, only the inharm and chainsaw stages, on by default, are
    // left to add latency.
    set ("fil_first_fil_on", 0);
    set ("fil_type_a", 4);
    set ("fil_res_trans", 7);
    set ("fil_res_gain", -12);

    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    auto io = StereoBuffer::view (l.data(), r.data(), 32);
    // Nothing calls read_parameters here: process itself must pick up the changes made since the
    // section was built.
    section.process (io, 32);

    EXPECT_EQ (section.settings.type_a, 4);
    EXPECT_FLOAT_EQ (section.settings.res_trans, 7.0f);
    EXPECT_NEAR (section.settings.res_gain, -12.0f, 1.0e-3f);
    // Inharm and chainsaw add 9 samples each, 9 + 9 = 18. Switching the chainsaw off below leaves
    // 9, and switching the whole section off leaves 0.
    EXPECT_EQ (section.get_latency_samples(), 18);

    // No block runs from here on, so get_latency_samples must look at the parameters itself and
    // not at what the last block used.
    set ("fil_chainsaw_on", 0);
    EXPECT_EQ (section.get_latency_samples(), 9);
    set ("fil_on", 0);
    EXPECT_EQ (section.get_latency_samples(), 0);
}

// A host reads the latency right after a prepare or a change, before any block has played the
// new model: it must be the model's the parameters now choose, not the one the last block played.
TEST_F (FilterSectionParams, ItsLatencyIsTheChosenModelsBeforeABlockHasPlayedIt)
{
    FilterSection section (&registry, 0);
    section.prepare (48000);
    // Silences the other sources of latency, so that any figure read below comes from filter A's
    // model alone.
    for (const char* id : { "fil_drive_on", "fil_drive_on_two", "fil_inharm_on", "fil_chainsaw_on" })
        set (id, 0);
    set ("fil_on", 1);
    set ("fil_first_fil_on", 1);

    // A separate instance of model 0 at the same rate supplies the expected latency, so the test
    // holds no fixed number that a change of oversampler would break.
    Oberheim1Filter oversampled;
    oversampled.prepare (48000);
    // If this were 0, models 0 and 4 would give the same latency and the checks below could not
    // tell them apart.
    ASSERT_GT (oversampled.get_latency_samples(), 0);

    set ("fil_type_a", 0);
    EXPECT_EQ (section.get_latency_samples(), oversampled.get_latency_samples()) << "the first model, no block yet";
    set ("fil_type_a", 4);
    EXPECT_EQ (section.get_latency_samples(), 0) << "a model without oversampling, no block yet";

    // Plays one block with model 4, whose latency is 0. A section that reported the model last
    // played would then still say 0 after the switch back to model 0.
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    auto io = StereoBuffer::view (l.data(), r.data(), 32);
    section.start_note (220);
    section.process (io, 32);
    set ("fil_type_a", 0);
    EXPECT_EQ (section.get_latency_samples(), oversampled.get_latency_samples()) << "after a block of the other model";
    set ("fil_first_fil_on", 0);
    EXPECT_EQ (section.get_latency_samples(), 0) << "filter A switched off";
}

// What a note start reads: a section that played a note with other parameters and is started
// again sounds as a section that has read every parameter afresh, so no value its start uses is
// left over from the note before.
TEST_F (FilterSectionParams, AStartTakesTheParametersItResetsFromAfresh)
{
    constexpr double rate = 48000.0;
    // One parameter in plain units: its value during the first note, and its value when both
    // sections start the compared note.
    struct Setting
    {
        const char* id;
        float before, after;
    };
    // Rows with equal values keep the stages in the path and audible. Rows that differ, such as
    // cutoff A going from 3000 to 700, are those where a value left over from the first note would
    // be heard.
    const Setting settings[] = {
        { "fil_on", 1, 1 },
        { "fil_hpf_on", 1, 1 },
        { "fil_second_fil_on", 1, 1 },
        { "fil_is_serial", 1, 1 },
        { "fil_res_on", 1, 1 },
        { "fil_res_amount", 0.6f, 0.6f },
        { "fil_cut_mode", 1, 0 },
        { "fil_hpf_cutoff", 150, 150 },
        { "fil_notch_cutoff", 700, 700 },
        { "fil_type_a", 2, 4 },
        { "fil_tracking", 1, 0 },
        { "fil_cutoff_a", 3000, 700 },
        { "fil_resonance_a", 0.2f, 0.7f },
        { "fil_cutoff_b", 5000, 1200 },
        { "fil_resonance_b", 0.1f, 0.6f },
    };
    for (const auto& s : settings)
        set (s.id, s.before);

    FilterSection used (&registry, 0);
    used.prepare (rate);
    used.start_note (110);
    // Noise at full level fills the filters' memories, so the next start has something to clear.
    juce::Random noise (5);
    std::vector<float> l (4800), r (4800);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = noise.nextFloat() * 2 - 1;
    // 4800 samples are exactly 150 blocks of 32, so no view reaches past the end of the buffers.
    for (size_t i = 0; i < l.size(); i += 32)
    {
        auto io = StereoBuffer::view (l.data() + i, r.data() + i, 32);
        used.process (io, 32);
    }

    // The changes come after the last block of the used section, so start_note is its first chance
    // to see them. The fresh section is built afterwards and never meets the old values.
    for (const auto& s : settings)
        set (s.id, s.after);
    FilterSection fresh (&registry, 0);
    fresh.prepare (rate);

    std::vector<float> outs[2];
    for (auto* section : { &used, &fresh })
    {
        section->start_note (220);
        auto& out = outs[section == &fresh ? 1 : 0];
        out.assign (4800, 0.0f);
        std::vector<float> right (out.size());
        // Seeded again for each section, so both get the same input samples.
        juce::Random input (3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = right[i] = input.nextFloat() * 2 - 1;
        for (size_t i = 0; i < out.size(); i += 32)
        {
            auto io = StereoBuffer::view (out.data() + i, right.data() + i, 32);
            section->process (io, 32);
        }
    }
    // Compares sample for sample without tolerance: both sections run the same arithmetic, so any
    // difference is state or a setting carried over.
    EXPECT_EQ (outs[0], outs[1]);
}

// A host moves a choice on its normalised scale, where choice k of n sits at k / (n - 1). The
// drive types and the chainsaw mode play the choice at or below the host's value (0.999 of the
// way up to a choice is still the one below); the cut mode and filter A's model play the nearest
// choice. The choices themselves, as a stored state gives them back (plain k), play k.
TEST_F (FilterSectionParams, EveryChoicePlaysItsChoiceForTheHostsValue)
{
    // A choice parameter, the Settings field it ends up in, and how a host value between two
    // choices is resolved.
    struct Choice
    {
        const char* id;
        // A pointer to member, so one loop can check a different field of the settings for each
        // row.
        int FilterSection::Settings::*index;
        int count;
        bool nearest; // or the choice at or below the value
    };
    const Choice choices[] {
        { "fil_drive_type", &FilterSection::Settings::drive_type, 5, false },
        { "fil_drive_type_two", &FilterSection::Settings::drive_type_two, 5, false },
        { "fil_chainsaw_mode", &FilterSection::Settings::chainsaw_mode, 2, false },
        { "fil_cut_mode", &FilterSection::Settings::cut_mode, 2, true },
        { "fil_type_a", &FilterSection::Settings::type_a, 5, true },
    };
    // Where the host's value lies, in steps from choice k (a step is 1 / (n - 1)).
    const float offsets[] { -0.49f, -0.001f, 0.0f, 0.001f, 0.49f };

    FilterSection section (&registry, 0);
    for (const auto& c : choices)
    {
        auto* host = state.getParameter (c.id);
        ASSERT_NE (host, nullptr) << c.id;
        for (int k = 0; k < c.count; ++k)
        {
            for (float d : offsets)
            {
                const float step = k + d;
                // Skips positions outside the host's range, below the first choice or above the
                // last. It also means that k - 1 in the expectation is never negative.
                if (step < 0.0f || step > (float) (c.count - 1))
                    continue;
                SCOPED_TRACE (std::string (c.id) + " at " + std::to_string (step) + " steps");
                // The exact choice is set as a plain value; the positions between choices go
                // through the host's normalised scale. With 5 choices, k = 2 and d = -0.001, step
                // is 1.999 and the host value 1.999 / 4 = 0.49975: the nearest choice is 2, the
                // one at or below is 1.
                if (d == 0.0f)
                    set (c.id, (float) k);
                else
                    host->setValueNotifyingHost (step / (float) (c.count - 1));
                section.read_parameters();
                // The condition groups as (nearest or d >= 0) ? k : k - 1, so only the kinds that
                // round down, approached from below, expect the previous choice.
                EXPECT_EQ (section.settings.*(c.index), c.nearest || d >= 0.0f ? k : k - 1);
            }
        }
        set (c.id, 0.0f);
    }
}

// Every value the section reads, in one list, so two readings compare as a whole.
std::vector<float> filter_values (const FilterSection::Settings& s)
{
    // Switches and choices are small whole numbers, which a float holds exactly, so the lists can
    // be compared with ==. A field added to Settings must be added here too, or a wrong reading of
    // it goes unnoticed.
    return { (float) s.on,
             s.inharm,
             s.inharm_fine,
             (float) s.inharm_on,
             s.drive,
             (float) s.drive_on,
             (float) s.drive_type,
             s.hpf_cutoff,
             (float) s.hpf_tracking,
             (float) s.hpf_on,
             (float) s.cut_mode,
             s.notch_cutoff,
             (float) s.a_on,
             s.cutoff_a,
             s.resonance_a,
             (float) s.type_a,
             s.tracking,
             s.cutoff_b,
             s.resonance_b,
             (float) s.b_on,
             (float) s.serial,
             (float) s.linked,
             (float) s.res_on,
             s.res_trans,
             s.res_reso,
             s.res_amount,
             s.res_gain,
             s.chainsaw,
             (float) s.chainsaw_mode,
             (float) s.chainsaw_on,
             s.drive_two,
             (float) s.drive_on_two,
             (float) s.drive_type_two };
}

// The voice's values read straight from the parameters, each as its kind is read.
FilterSection::Settings read_directly (ParamRegistry& registry, int voice)
{
    // The reader for continuous values, which includes the voice's own modulation.
    auto value = [&] (const char* id) { return registry.get_param (id)->get_voice_modulated_value (voice); };
    // Rounds the modulated value, so an offset on one voice can change that voice's drive type or
    // chainsaw mode.
    auto nearest = [&] (const char* id) { return (int) std::lround (value (id)); };
    // Switches take no voice, so they read the same for every voice.
    auto on = [&] (const char* id) { return registry.get_param (id)->get_bool(); };
    // Converts the parameter's normalised value to its plain one and rounds it. No voice is
    // passed, so the cut mode and filter A's model are the same for all voices.
    auto index = [&] (const char* id) {
        const auto& p = *registry.get_param (id);
        return (int) std::lround (p.to_real (p.get_value01()));
    };
    FilterSection::Settings s;
    s.on = on ("fil_on"), s.inharm = value ("fil_inharm"), s.inharm_on = on ("fil_inharm_on");
    s.inharm_fine = value ("fil_inharm_fine"), s.drive = value ("fil_drive"), s.drive_on = on ("fil_drive_on");
    s.drive_type = nearest ("fil_drive_type"), s.hpf_cutoff = value ("fil_hpf_cutoff");
    s.hpf_tracking = on ("fil_hpf_tracking"), s.hpf_on = on ("fil_hpf_on"), s.cut_mode = index ("fil_cut_mode");
    s.notch_cutoff = value ("fil_notch_cutoff"), s.a_on = on ("fil_first_fil_on"), s.cutoff_a = value ("fil_cutoff_a");
    s.resonance_a = value ("fil_resonance_a"), s.type_a = index ("fil_type_a"), s.tracking = value ("fil_tracking");
    s.cutoff_b = value ("fil_cutoff_b"), s.resonance_b = value ("fil_resonance_b"), s.b_on = on ("fil_second_fil_on");
    s.serial = on ("fil_is_serial"), s.linked = on ("fil_is_linked"), s.res_on = on ("fil_res_on");
    s.res_trans = value ("fil_res_trans"), s.res_reso = value ("fil_res_reso"), s.res_amount = value ("fil_res_amount");
    // The resonator's input gain is the one continuous value read without a voice: it follows the
    // global modulation only.
    s.res_gain = registry.get_param ("fil_res_gain")->get_modulated_value(), s.chainsaw = value ("fil_chainsaw");
    s.chainsaw_mode = nearest ("fil_chainsaw_mode"), s.chainsaw_on = on ("fil_chainsaw_on");
    s.drive_two = value ("fil_drive_two"), s.drive_on_two = on ("fil_drive_on_two");
    s.drive_type_two = nearest ("fil_drive_type_two");
    return s;
}

TEST_F (FilterSectionParams, SharedReadingGivesEachVoiceWhatItsOwnReadingGives)
{
    FilterSettingsShare share (&registry);
    // Moves one voice's modulation offset and leaves the parameter's plain value alone.
    auto offset = [this] (const char* id, int voice, float value) {
        registry.get_param (id)->offsets.set_voice_offset (voice, value);
    };
    auto global = [this] (const char* id, float value) { registry.get_param (id)->offsets.mono.store (value); };

    const std::vector<test::ShareStep> steps {
        { "plain values of every kind",
          [&] {
        // Sets every parameter the section reads, and turns off the five switches that are on by
        // default, so that a field the share skips is likely to show.
        set ("fil_on", 1), set ("fil_inharm", 5), set ("fil_inharm_fine", 0.3f), set ("fil_drive", 3);
        set ("fil_drive_type", 2), set ("fil_hpf_cutoff", 300), set ("fil_hpf_tracking", 1), set ("fil_hpf_on", 1);
        set ("fil_cut_mode", 1), set ("fil_notch_cutoff", 2000), set ("fil_cutoff_a", 3000);
        set ("fil_resonance_a", 0.4f), set ("fil_type_a", 2), set ("fil_tracking", 1), set ("fil_cutoff_b", 900);
        set ("fil_resonance_b", 0.3f), set ("fil_second_fil_on", 1), set ("fil_is_serial", 1);
        set ("fil_is_linked", 1), set ("fil_res_on", 1), set ("fil_res_trans", 7), set ("fil_res_reso", 0.6f);
        set ("fil_res_amount", 0.7f), set ("fil_res_gain", -6), set ("fil_chainsaw", 0.5f);
        set ("fil_chainsaw_mode", 1), set ("fil_drive_two", 2), set ("fil_drive_type_two", 4);
        set ("fil_first_fil_on", 0), set ("fil_inharm_on", 0), set ("fil_chainsaw_on", 0), set ("fil_drive_on", 0);
        set ("fil_drive_on_two", 0);
         },
          {} },
        { "a host change in the next sub-block",
          [&] { set ("fil_cutoff_a", 500), set ("fil_type_a", 4), set ("fil_is_serial", 0), set ("fil_drive_type", 1); },
          {} },
        { "first voice offsets, inside a sub-block after a voice has read",
          {},
          [&] {
        // Voice 0 gets no offset in any step, which makes it the plain reference for the checks
        // after the comparison.
        offset ("fil_cutoff_a", 2, 0.25f), offset ("fil_drive_type", 1, 0.5f), offset ("fil_res_amount", 3, -0.3f);
        offset ("fil_tracking", 1, -1.0f), offset ("fil_chainsaw_mode", 3, -0.6f);
         } },
        { "offsets that move in the next sub-block",
          [&] { offset ("fil_cutoff_a", 1, -0.4f), offset ("fil_cutoff_a", 2, 0.0f); },
          {} },
        { "an offset that returns to zero", [&] { offset ("fil_res_amount", 3, 0.0f); }, {} },
        { "the global modulation of the input gain moves inside a sub-block", {}, [&] { global ("fil_res_gain", 0.2f); } },
        };
    // The lambda supplies the expected values without using a section or the share. The sections
    // returned still hold their last readings, which the checks below use.
    const auto shared = test::compare_shared_readings_with<FilterSection> (registry, share, steps, filter_values, [this] (int v) {
        return filter_values (read_directly (registry, v));
    });
    // The offsets really reached the voices (else the comparison proves little).
    EXPECT_NE (shared[1]->settings.cutoff_a, shared[0]->settings.cutoff_a);
    // The offsets compared here, on voices 1 and 3, were set in the third step and never returned
    // to zero, unlike those of cutoff A on voice 2 and the resonator amount on voice 3.
    EXPECT_NE (shared[1]->settings.drive_type, shared[0]->settings.drive_type);
    EXPECT_NE (shared[1]->settings.tracking, shared[0]->settings.tracking);
    EXPECT_NE (shared[3]->settings.chainsaw_mode, shared[0]->settings.chainsaw_mode);

    // A section without a voice reads the global form of every value, not voice 0's.
    global ("fil_cutoff_b", 0.3f);
    // Voice -1 stands for no voice. One section reads alone and the other through the share, and
    // both must agree with read_directly for -1.
    FilterSection alone (&registry, -1), sharing (&registry, -1);
    sharing.set_share (&share);
    // Opens a new sub-block after the global offset moved. Voice 0 then reads first, so the
    // voiceless section finds a share that a voice has already used.
    share.next_sub_block();
    shared[0]->read_parameters();
    sharing.read_parameters();
    alone.read_parameters();
    EXPECT_EQ (filter_values (sharing.settings), filter_values (read_directly (registry, -1)));
    EXPECT_EQ (filter_values (alone.settings), filter_values (read_directly (registry, -1)));
    // The global offset on cutoff B makes the two forms differ. Without this check, a share that
    // handed out voice 0's value could pass unseen whenever both happened to be equal.
    EXPECT_NE (sharing.settings.cutoff_b, shared[0]->settings.cutoff_b);
}

} // namespace
} // namespace tessaron
