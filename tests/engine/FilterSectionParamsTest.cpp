/*
 * Checks when a FilterSection takes over its parameter values: at construction, as blocks are
 * processed, when asked for its latency and at a note start. The fixture stacks a value tree and a
 * registry on a silent processor, and the tests write plain values through the registry while the
 * section reads them itself. The last test plays a reused and a new section on the same input and
 * expects identical samples.
 */
#include "support/SilentProcessor.h"
#include "engine/filter/FilterSection.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using Holder = test::SilentProcessor;

class FilterSectionParams : public ::testing::Test
{
protected:
    // GoogleTest runs this once before it builds the first fixture object, so the parameters are
    // defined by the time the member initialisers call build_parameter_layout.
    static void SetUpTestSuite() { define_all_params(); }

    Holder holder;
    // Declaration order matters: the tree refers to the processor above it and the registry to the
    // tree, and destruction runs in the reverse order.
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };

    void set (const char* id, float plain) { registry.get_param (id)->set_value (plain); }
};

TEST_F (FilterSectionParams, ReadsTheDefaultsOfTheParameterTable)
{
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
    set ("fil_first_fil_on", 0);
    set ("fil_type_a", 4);
    set ("fil_res_trans", 7);
    set ("fil_res_gain", -12);

    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    auto io = StereoBuffer::view (l.data(), r.data(), 32);
    section.process (io, 32);

    EXPECT_EQ (section.settings.type_a, 4);
    EXPECT_FLOAT_EQ (section.settings.res_trans, 7.0f);
    EXPECT_NEAR (section.settings.res_gain, -12.0f, 1.0e-3f);
    EXPECT_EQ (section.get_latency_samples(), 18);

    // No block runs between the next two changes and their checks, so the latency call has to look
    // at the parameters itself; the chainsaw stage accounts for 9 of the 18 samples.
    set ("fil_chainsaw_on", 0);
    EXPECT_EQ (section.get_latency_samples(), 9);
    set ("fil_on", 0);
    EXPECT_EQ (section.get_latency_samples(), 0);
}

// What a note start reads: a section that played a note with other parameters and is started
// again sounds as a section that has read every parameter afresh, so no value its start uses is
// left over from the note before.
TEST_F (FilterSectionParams, AStartTakesTheParametersItResetsFromAfresh)
{
    constexpr double rate = 48000.0;
    struct Setting
    {
        const char* id;
        float before, after;
    };
    // Rows with equal values keep the same setting in both notes; the others, such as fil_cutoff_a
    // going from 3000 to 700, could be heard if the start kept the old value.
    const Setting settings[] = {
        { "fil_on", 1, 1 },           { "fil_hpf_on", 1, 1 },         { "fil_second_fil_on", 1, 1 },
        { "fil_is_serial", 1, 1 },    { "fil_res_on", 1, 1 },         { "fil_res_amount", 0.6f, 0.6f },
        { "fil_cut_mode", 1, 0 },     { "fil_hpf_cutoff", 150, 150 }, { "fil_notch_cutoff", 700, 700 },
        { "fil_type_a", 2, 4 },       { "fil_tracking", 1, 0 },       { "fil_cutoff_a", 3000, 700 },
        { "fil_resonance_a", 0.2f, 0.7f }, { "fil_cutoff_b", 5000, 1200 }, { "fil_resonance_b", 0.1f, 0.6f },
    };
    for (const auto& s : settings)
        set (s.id, s.before);

    FilterSection used (&registry, 0);
    used.prepare (rate);
    used.start_note (110);
    juce::Random noise (5);
    std::vector<float> l (4800), r (4800);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = noise.nextFloat() * 2 - 1;
    for (size_t i = 0; i < l.size(); i += 32)
    {
        auto io = StereoBuffer::view (l.data() + i, r.data() + i, 32);
        used.process (io, 32);
    }

    for (const auto& s : settings)
        set (s.id, s.after);
    // Built after the new values are set, so this section has never seen the old ones. The used
    // one is not prepared again: its start_note has to drop them.
    FilterSection fresh (&registry, 0);
    fresh.prepare (rate);

    std::vector<float> outs[2];
    for (auto* section : { &used, &fresh })
    {
        section->start_note (220);
        auto& out = outs[section == &fresh ? 1 : 0];
        out.assign (4800, 0.0f);
        std::vector<float> right (out.size());
        // Reseeded for each section, so both get the same noise and their outputs can be compared
        // exactly.
        juce::Random input (3);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = right[i] = input.nextFloat() * 2 - 1;
        for (size_t i = 0; i < out.size(); i += 32)
        {
            auto io = StereoBuffer::view (out.data() + i, right.data() + i, 32);
            section->process (io, 32);
        }
    }
    EXPECT_EQ (outs[0], outs[1]);
}

} // namespace
} // namespace tessaron
