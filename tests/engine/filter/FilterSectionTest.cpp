#include "engine/filter/FilterSection.h"
#include "support/AllocationGuard.h"
#include "FilterTestSignals.h"
#include "engine/TwoVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaron
{
namespace
{
using namespace tessaron::test;

void run_section (FilterSection& section, std::vector<float>& left, std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); i += 32)
    {
        const int n = (int) std::min<size_t> (32, left.size() - i);
        auto io = StereoBuffer::view (left.data() + i, right.data() + i, n);
        section.process (io, n);
    }
}

// The same noise (seed 3) on both channels through the section; its two outputs.
void run_noise (FilterSection& section, size_t length, std::vector<float>& left, std::vector<float>& right)
{
    left.assign (length, 0.0f);
    right.assign (length, 0.0f);
    juce::Random input (3);
    for (size_t i = 0; i < length; ++i)
        left[i] = right[i] = input.nextFloat() * 2 - 1;
    run_section (section, left, right);
}

struct LatencyCase
{
    double rate;
    bool on, drive, a_on;
    int type;
    bool inharm, chainsaw, drive_two;
    int expected; // -1: both drives' and the model's oversampler latency, worked out below;
                  // -2: one drive's and the model's
};

class FilterSectionLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (FilterSectionLatency, SumsTheStagesThatAreOn)
{
    const auto c = GetParam();
    FilterSection section;
    auto& s = section.settings;
    s.on = c.on;
    s.drive_on = c.drive;
    s.a_on = c.a_on;
    s.type_a = c.type;
    s.inharm_on = c.inharm;
    s.chainsaw_on = c.chainsaw;
    s.drive_on_two = c.drive_two;
    section.prepare (c.rate);
    section.start_note (220);
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    run_section (section, l, r);

    int expected = c.expected;
    if (expected < 0)
    {
        DriveStage d;
        d.prepare (c.rate);
        Oberheim1Filter m;
        m.prepare (c.rate);
        expected = (c.expected == -1 ? 2 : 1) * d.get_latency_samples() + m.get_latency_samples() + 18;
        EXPECT_GT (d.get_latency_samples(), 0);
        EXPECT_GT (m.get_latency_samples(), 0);
    }
    EXPECT_EQ (section.get_latency_samples(), expected);
}

INSTANTIATE_TEST_SUITE_P (Combinations, FilterSectionLatency,
                          ::testing::Values (LatencyCase { 48000, false, true, true, 0, true, true, true, 0 },
                                             LatencyCase { 48000, true, false, false, 0, true, true, false, 18 },
                                             LatencyCase { 48000, true, false, false, 0, false, false, false, 0 },
                                             LatencyCase { 48000, true, false, true, 4, true, false, false, 9 },
                                             LatencyCase { 48000, true, true, true, 0, true, true, true, -1 },
                                             LatencyCase { 44100, true, true, true, 0, true, true, true, -1 },
                                             // Each drive on alone counts its own latency once: the first, then the second.
                                             LatencyCase { 48000, true, true, true, 0, true, true, false, -2 },
                                             LatencyCase { 48000, true, false, true, 0, true, true, true, -2 },
                                             LatencyCase { 96000, true, true, true, 0, true, true, true, 18 },
                                             LatencyCase { 192000, true, true, true, 2, true, true, true, 18 }));

TEST (FilterSection, InharmShift)
{
    EXPECT_FLOAT_EQ (FilterSection::inharm_shift (0, 0, 300), 0.0f);
    EXPECT_NEAR (FilterSection::inharm_shift (12, 0, 300), -150.0f, 1.0e-3f);
    EXPECT_NEAR (FilterSection::inharm_shift (0, 1, 300), 300.0f * (std::pow (2.0f, -1.0f / 12.0f) - 1.0f), 1.0e-3f);
}

// The resonator's input gain follows its ramp sample by sample and then holds the new gain, also
// where the ramp ends inside a block (at 44.1 kHz the 20 ms ramp is 882 samples, not a whole
// number of 32-sample blocks): no sample of the block after the ramp drops out.
TEST (FilterSection, ResonatorGainHoldsTheNewGainAfterARampThatEndsInsideABlock)
{
    Smoother gain (0.02f);
    gain.prepare (44100.0);
    gain.set_target (0.0f);
    gain.set_target (-6.0f);
    ASSERT_EQ (gain.get_ramp_steps() % 32 != 0, true);

    const float target = std::pow (10.0f, -6.0f / 20.0f);
    float previous = 1.0f;
    for (int start = 0; start < 2000; start += 32)
    {
        float l[32], r[32];
        std::fill (l, l + 32, 1.0f);
        std::fill (r, r + 32, -1.0f);
        FilterSection::apply_resonator_gain (gain, l, r, 32);
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_LE (l[i], previous) << start + i; // falls steadily, never to silence
            ASSERT_GE (l[i], target) << start + i;
            ASSERT_EQ (r[i], -l[i]) << start + i;
            previous = l[i];
        }
    }
    EXPECT_EQ (previous, target);
}

// A settled gain's factor kept from block to block is the factor of the gain now settled.
TEST (FilterSection, ResonatorGainKeptFromBlockToBlockFollowsTheSettledGain)
{
    Smoother gain (0.02f);
    gain.prepare (48000.0);
    LastResult kept;
    for (float dB : { -6.0f, -6.0f, 3.0f, -100.0f, 0.0f, -6.0f })
    {
        gain.set_jump();
        gain.set_target (dB);
        float l[32], r[32];
        std::fill (l, l + 32, 1.0f);
        std::fill (r, r + 32, 1.0f);
        FilterSection::apply_resonator_gain (gain, l, r, 32, &kept);
        const float expected = dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
        EXPECT_EQ (l[31], expected) << dB;
        EXPECT_EQ (r[0], expected) << dB;
    }
}

// The shift the section gives its shifters is inharm_shift's for the settings of each block,
// also when the amount or the fine amount alone changes from block to block.
TEST (FilterSection, ShiftersTakeTheInharmShiftOfEveryBlock)
{
    FilterSection section;
    section.prepare (48000.0);
    section.settings.on = true;
    section.start_note (220.0f);
    const float amounts[][2] = { { 12.0f, 0.0f }, { 12.0f, 0.5f }, { 3.0f, 0.5f },
                                 { 3.0f, 0.5f },  { 0.0f, -1.0f }, { 12.0f, 0.0f } };
    for (const auto& a : amounts)
    {
        section.settings.inharm = a[0];
        section.settings.inharm_fine = a[1];
        float l[32] {}, r[32] {};
        auto io = StereoBuffer::view (l, r, 32);
        section.process (io, 32);
        EXPECT_EQ (section.get_inharm_shift(), FilterSection::inharm_shift (a[0], a[1], 220.0f)) << a[0] << ", " << a[1];
    }
}

struct LimitCase
{
    double rate;
    bool tracking;
    float expected;
};

class FilterSectionCutoffLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P (FilterSectionCutoffLimit, ActsBeforeKeyTracking)
{
    const auto c = GetParam();
    FilterSection section;
    section.settings.cutoff_a = 22000;
    section.settings.tracking = c.tracking ? 1.0f : 0.0f;
    section.prepare (c.rate);
    section.start_note (130);
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    run_section (section, l, r);
    EXPECT_FLOAT_EQ (section.get_chain().get_tracked_cutoff_a(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Rates, FilterSectionCutoffLimit,
                          ::testing::Values (LimitCase { 44100, true, 10000 }, LimitCase { 48000, true, 11000 },
                                             LimitCase { 44100, false, 20000 }, LimitCase { 48000, false, 20000 }));

FilterSection::Settings everything_on (juce::Random& rng)
{
    FilterSection::Settings s;
    s.on = s.drive_on = s.hpf_on = s.a_on = s.b_on = s.res_on = s.inharm_on = s.chainsaw_on = s.drive_on_two = true;
    s.drive = 0.1f + 99.9f * rng.nextFloat();
    s.drive_two = 0.1f + 99.9f * rng.nextFloat();
    s.drive_type = rng.nextInt (5);
    s.drive_type_two = rng.nextInt (5);
    s.hpf_cutoff = 20.0f + 19980.0f * rng.nextFloat();
    s.notch_cutoff = 20.0f + 19980.0f * rng.nextFloat();
    s.cut_mode = rng.nextInt (2);
    s.hpf_tracking = rng.nextBool();
    s.cutoff_a = 20.0f + 21980.0f * rng.nextFloat();
    s.resonance_a = rng.nextFloat();
    s.type_a = rng.nextInt (5);
    s.tracking = rng.nextBool() ? 1.0f : 0.0f;
    s.cutoff_b = 25.0f + 20475.0f * rng.nextFloat();
    s.resonance_b = 0.96f * rng.nextFloat();
    s.serial = rng.nextBool();
    s.linked = rng.nextBool();
    s.res_trans = (float) (rng.nextInt (49) - 24);
    s.res_reso = rng.nextFloat();
    s.res_amount = rng.nextFloat();
    s.res_gain = -40.0f + 80.0f * rng.nextFloat();
    s.inharm = -7.0f + 55.0f * rng.nextFloat();
    s.inharm_fine = rng.nextFloat() * 2 - 1;
    s.chainsaw = rng.nextFloat();
    s.chainsaw_mode = rng.nextInt (2);
    return s;
}

// The DC blockers that close the section keep their corner in Hz at every rate: with the
// section as it starts (its stages off), the gain at 38 Hz against 200 Hz is the same at 8, 48
// and 192 kHz.
TEST (FilterSection, TheLowCornerStaysAtItsFrequencyAtEveryRate)
{
    const auto gain = [] (double rate, double freq) {
        FilterSection section;
        section.prepare (rate);
        section.start_note (100.0f);
        auto left = sine (freq, rate, (int) (0.4 * rate), 0.01f);
        auto right = left;
        run_section (section, left, right);
        return tone_amplitude (left, freq, rate, (size_t) (0.2 * rate)) / 0.01;
    };
    const auto low_edge_db = [&] (double rate) { return db (gain (rate, 38.0) / gain (rate, 200.0)); };

    const double at_48k = low_edge_db (48000.0);
    EXPECT_LT (at_48k, -1.0) << "the corner lies near 38 Hz";
    for (double rate : { 8000.0, 192000.0 })
        EXPECT_NEAR (low_edge_db (rate), at_48k, 0.3) << "at " << rate << " Hz";
}

class FilterSectionStability : public ::testing::TestWithParam<double>
{
};

TEST_P (FilterSectionStability, EveryStageOnWithRandomSettingsStaysFiniteWithoutAllocating)
{
    const double rate = GetParam();
    juce::Random rng (5);
    FilterSection section;
    section.prepare (rate);

    for (int note = 0; note < 6; ++note)
    {
        section.settings = everything_on (rng);
        section.start_note (30.0f * std::pow (2.0f, (float) rng.nextInt (8)));
        std::vector<float> l ((size_t) (0.1 * rate)), r (l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = 2.0f * (rng.nextFloat() * 2 - 1);
            r[i] = i % 500 == 0 ? 1.0f : 0.0f;
        }

        AllocationGuard guard;
        for (size_t i = 0; i < l.size(); i += 32)
        {
            // Settings move while the note plays: the switches fade and the smoothers ramp.
            if (i % 1024 == 0)
                section.settings = everything_on (rng);
            auto io = StereoBuffer::view (l.data() + i, r.data() + i, (int) std::min<size_t> (32, l.size() - i));
            section.process (io, io.size());
        }
        EXPECT_EQ (guard.allocations(), 0u);
        ASSERT_TRUE (all_finite (l));
        ASSERT_TRUE (all_finite (r));
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, FilterSectionStability, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0));

// The same note (220 Hz, these settings) started on both sections sounds the same through both.
void expect_same_next_note (FilterSection& used, FilterSection& fresh, const FilterSection::Settings& settings)
{
    std::vector<float> outs[2][2];
    for (auto* section : { &used, &fresh })
    {
        section->settings = settings;
        section->start_note (220.0f);
        auto& [l, r] = outs[section == &fresh ? 1 : 0];
        run_noise (*section, 4800, l, r);
    }
    EXPECT_EQ (outs[0][0], outs[1][0]);
    EXPECT_EQ (outs[0][1], outs[1][1]);
}

// The notes before: for each, whether it was played (0.1 s with every stage on) or only started.
struct SectionHistory
{
    const char* name;
    std::vector<bool> played;
};

void PrintTo (const SectionHistory& h, std::ostream* os)
{
    *os << h.name;
}

class FilterSectionRestart : public ::testing::TestWithParam<SectionHistory>
{
};

// A note start leaves every stage as on a freshly prepared section, whatever the notes before
// left in their memories.
TEST_P (FilterSectionRestart, LeavesNoTraceOfTheNotesBefore)
{
    constexpr double rate = 48000.0;
    juce::Random rng (9);
    FilterSection used, fresh;
    used.prepare (rate);
    fresh.prepare (rate);
    for (bool played : GetParam().played)
    {
        used.settings = everything_on (rng);
        used.start_note (110.0f);
        if (played)
        {
            std::vector<float> l ((size_t) (0.1 * rate)), r (l.size());
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = rng.nextFloat() * 2 - 1;
            run_section (used, l, r);
        }
    }
    expect_same_next_note (used, fresh, everything_on (rng));
}

INSTANTIATE_TEST_SUITE_P (Histories, FilterSectionRestart,
                          ::testing::Values (SectionHistory { "none", {} }, SectionHistory { "started", { false } },
                                             SectionHistory { "played", { true } },
                                             SectionHistory { "played_then_started", { true, false } },
                                             SectionHistory { "started_then_played", { false, true } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The settings a late-switched note starts from: every stage in the path of filters A and B and
// the resonator, with key tracking, so the note frequency reaches the ladders' reset.
FilterSection::Settings late_start_settings (int model, bool resonator)
{
    FilterSection::Settings s;
    s.on = s.a_on = s.b_on = s.hpf_on = true;
    s.serial = true;
    s.type_a = model;
    s.cut_mode = 0;
    s.hpf_cutoff = 120.0f;
    s.notch_cutoff = 900.0f;
    s.cutoff_a = 900.0f;
    s.resonance_a = 0.6f;
    s.cutoff_b = 1500.0f;
    s.resonance_b = 0.5f;
    s.tracking = 1.0f;
    s.res_on = resonator;
    s.res_reso = 0.9f;
    s.res_amount = 0.8f;
    return s;
}

// One note before the last: how its start differs from the last note's, and whether it was played.
struct EarlierNote
{
    // switched_cut_mode: the note starts as the last one does and its cut mode changes half way.
    enum Change { same, cut_mode, cutoff_a, resonance_a, cutoff_b, resonance_b, model, tracking_off, note, switched_cut_mode };
    Change change;
    bool played;
};

struct LateHistory
{
    const char* name;
    std::vector<EarlierNote> notes;
};

void PrintTo (const LateHistory& h, std::ostream* os)
{
    *os << h.name;
}

class FilterSectionSwitchedOnLate : public ::testing::TestWithParam<std::tuple<int, bool, LateHistory>>
{
};

// A note starts with the section unheard (the filter off), while the pitch glides and the settings
// move; then the section is heard. A section with other notes behind it gives the samples of a
// freshly prepared one, whose first start resets everything.
TEST_P (FilterSectionSwitchedOnLate, SoundsAsAFreshSectionWhateverTheNotesBefore)
{
    constexpr double rate = 48000.0;
    const auto [model, resonator, history] = GetParam();
    const auto last = late_start_settings (model, resonator);

    FilterSection used, fresh;
    used.prepare (rate);
    fresh.prepare (rate);
    juce::Random noise (11);
    for (const auto& earlier : history.notes)
    {
        auto s = last;
        float hz = 220.0f;
        switch (earlier.change)
        {
            case EarlierNote::same: break;
            case EarlierNote::cut_mode: s.cut_mode = 1; break;
            case EarlierNote::cutoff_a: s.cutoff_a = 2500.0f; break;
            case EarlierNote::resonance_a: s.resonance_a = 0.2f; break;
            case EarlierNote::cutoff_b: s.cutoff_b = 4000.0f; break;
            case EarlierNote::resonance_b: s.resonance_b = 0.1f; break;
            case EarlierNote::model: s.type_a = (model + 1) % FilterChain::num_models; break;
            case EarlierNote::tracking_off: s.tracking = 0.0f; break;
            case EarlierNote::note: hz = 110.0f; break;
            case EarlierNote::switched_cut_mode: break;
        }
        used.settings = s;
        used.start_note (hz);
        if (earlier.played)
        {
            std::vector<float> l ((size_t) (0.1 * rate)), r (l.size());
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = noise.nextFloat() * 2 - 1;
            const size_t half = l.size() / 2;
            std::vector<float> l2 (l.begin() + (std::ptrdiff_t) half, l.end()), r2 (l2);
            l.resize (half);
            r.resize (half);
            run_section (used, l, r);
            if (earlier.change == EarlierNote::switched_cut_mode)
                used.settings.cut_mode = 1;
            run_section (used, l2, r2);
        }
    }

    std::vector<float> outs[2][2];
    for (auto* section : { &used, &fresh })
    {
        section->settings = last;
        section->start_note (220.0f);
        // Unheard for ten blocks: the pitch glides up a fifth and the cutoffs and the model move.
        for (int block = 1; block <= 10; ++block)
            section->set_note_frequency (220.0f * std::pow (2.0f, 7.0f * (float) block / 120.0f));
        section->settings.cutoff_a = 1300.0f;
        section->settings.cutoff_b = 1800.0f;
        section->settings.type_a = (model + 2) % FilterChain::num_models;

        auto& [l, r] = outs[section == &fresh ? 1 : 0];
        run_noise (*section, 9600, l, r);
    }
    EXPECT_EQ (outs[0][0], outs[1][0]);
    EXPECT_EQ (outs[0][1], outs[1][1]);
}

using E = EarlierNote;
INSTANTIATE_TEST_SUITE_P (
    ModelsAndHistories, FilterSectionSwitchedOnLate,
    ::testing::Combine (::testing::Range (0, FilterChain::num_models), ::testing::Bool(),
                        ::testing::Values (LateHistory { "none", {} }, LateHistory { "rang", { { E::cutoff_a, true } } },
                                           LateHistory { "rang_same", { { E::same, true } } },
                                           LateHistory { "rang_other_model", { { E::model, true } } },
                                           LateHistory { "rang_switching_cut_mode", { { E::switched_cut_mode, true } } },
                                           LateHistory { "rang_then_started_same", { { E::same, true }, { E::same, false } } },
                                           LateHistory { "started_same", { { E::same, false } } },
                                           LateHistory { "started_other_cut_mode", { { E::cut_mode, false } } },
                                           LateHistory { "started_other_cutoff_a", { { E::cutoff_a, false } } },
                                           LateHistory { "started_other_resonance_a", { { E::resonance_a, false } } },
                                           LateHistory { "started_other_cutoff_b", { { E::cutoff_b, false } } },
                                           LateHistory { "started_other_resonance_b", { { E::resonance_b, false } } },
                                           LateHistory { "started_other_model", { { E::model, false } } },
                                           LateHistory { "started_untracked", { { E::tracking_off, false } } },
                                           LateHistory { "started_other_note", { { E::note, false } } },
                                           LateHistory { "rang_then_started_other_note",
                                                         { { E::same, true }, { E::note, false } } })),
    [] (const auto& info) {
    return "model" + std::to_string (std::get<0> (info.param)) + (std::get<1> (info.param) ? "_resonator_" : "_")
         + std::get<2> (info.param).name;
    });

// What happens to a section between a note's start and its first block.
enum class BeforeFirstBlock {
    nothing,
    glide_and_move,     // the pitch glides and the reset's settings move
    prepare_other_rate, // the section is prepared at another rate
    started_again,      // a second start with other settings and pitch
};

const char* before_first_block_name (BeforeFirstBlock b)
{
    switch (b)
    {
        case BeforeFirstBlock::nothing: return "nothing";
        case BeforeFirstBlock::glide_and_move: return "glide_and_move";
        case BeforeFirstBlock::prepare_other_rate: return "prepare_other_rate";
        case BeforeFirstBlock::started_again: return "started_again";
    }
    return "";
}

class FilterSectionStartWaits : public ::testing::TestWithParam<std::tuple<int, bool, BeforeFirstBlock>>
{
};

// A start's reset waits for the section's first block; the section then sounds as one whose reset
// ran at the start (a reset called at once in its place).
TEST_P (FilterSectionStartWaits, SoundsAsASectionResetAtTheStart)
{
    const auto [model, resonator, between] = GetParam();
    const auto start = late_start_settings (model, resonator);

    std::vector<float> outs[2][2];
    for (int at_once = 0; at_once < 2; ++at_once)
    {
        FilterSection section;
        section.prepare (48000.0);
        // Played before, so that a reset has memories to clear.
        section.settings = start;
        section.start_note (330.0f);
        std::vector<float> l, r;
        run_noise (section, 3000, l, r);

        section.settings = start;
        section.start_note (220.0f);
        if (at_once == 1)
            section.reset();
        switch (between)
        {
            case BeforeFirstBlock::nothing: break;
            case BeforeFirstBlock::glide_and_move:
                for (int block = 1; block <= 10; ++block)
                    section.set_note_frequency (220.0f * std::pow (2.0f, 7.0f * (float) block / 120.0f));
                section.settings.cutoff_a = 1300.0f;
                section.settings.resonance_a = 0.1f;
                section.settings.cutoff_b = 1800.0f;
                section.settings.resonance_b = 0.2f;
                section.settings.type_a = (model + 2) % FilterChain::num_models;
                section.settings.cut_mode = 1;
                section.settings.tracking = 0.0f;
                break;
            case BeforeFirstBlock::prepare_other_rate: section.prepare (96000.0); break;
            case BeforeFirstBlock::started_again:
                section.settings.cutoff_a = 2500.0f;
                section.settings.type_a = (model + 1) % FilterChain::num_models;
                section.settings.cut_mode = 1;
                section.start_note (440.0f);
                if (at_once == 1)
                    section.reset();
                break;
        }
        run_noise (section, 4800, outs[at_once][0], outs[at_once][1]);
    }
    EXPECT_EQ (outs[0][0], outs[1][0]);
    EXPECT_EQ (outs[0][1], outs[1][1]);
}

INSTANTIATE_TEST_SUITE_P (ModelsAndEvents, FilterSectionStartWaits,
                          ::testing::Combine (::testing::Range (0, FilterChain::num_models), ::testing::Bool(),
                                              ::testing::Values (BeforeFirstBlock::nothing, BeforeFirstBlock::glide_and_move,
                                                                 BeforeFirstBlock::prepare_other_rate,
                                                                 BeforeFirstBlock::started_again)),
                          [] (const auto& info) {
    return "model" + std::to_string (std::get<0> (info.param)) + (std::get<1> (info.param) ? "_resonator_" : "_")
         + before_first_block_name (std::get<2> (info.param));
});

// Prepared again at another rate after ringing, a section's next note sounds as a fresh one's.
TEST (FilterSection, ASectionPreparedAgainStartsAsAFreshOne)
{
    for (const bool resonator : { false, true })
    {
        const auto s = late_start_settings (1, resonator);
        FilterSection used, fresh;
        used.prepare (48000.0);
        used.settings = s;
        used.start_note (330.0f);
        std::vector<float> l, r;
        run_noise (used, 3000, l, r);
        used.prepare (96000.0);
        fresh.prepare (96000.0);
        SCOPED_TRACE (resonator ? "resonator" : "no resonator");
        expect_same_next_note (used, fresh, s);
    }
}

TEST (FilterSection, ResonatorIsFullyInFromTheFirstSampleOfANote)
{
    FilterSection a;
    a.settings.drive_on = a.settings.drive_on_two = a.settings.chainsaw_on = a.settings.inharm_on = false;
    a.settings.a_on = false;
    a.settings.res_on = true;
    a.settings.res_amount = 1.0f;
    a.prepare (48000);
    a.start_note (220);

    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    l[0] = r[0] = 1.0f;
    run_section (a, l, r);
    // The dry impulse would leave 1 at sample 0; the resonator alone rings softly from it.
    EXPECT_LT (std::abs (l[0]), 0.5f);
    EXPECT_NE (l[5], 0.0f);
}

TEST (FilterSection, PublishedBanksReachThePlayerAndNameTheResonator)
{
    FilterSection section;
    EXPECT_EQ (get_modal_bank_name (section), "OVERTONES");
    section.set_left_modal_bank (ModalBank::from_arrays ({ 1.0f, 2.5f }, { 1.0f, 0.5f }, "glass"));
    section.set_right_modal_bank (ModalBank::from_arrays ({ 1.0f, 2.5f }, { 1.0f, 0.5f }, "glass"));
    EXPECT_EQ (get_modal_bank_name (section), "glass");
}

// Two or four voices' sections run together give, sample for sample, what each gives run alone.
// Every stage is on with each voice's own random settings (drive types and amounts differ), which
// move every 1024 samples so the drive amounts ramp; where asked, the drives are switched off and
// on again as well, so one voice's drive fades while the other's plays alone. Rates with and
// without oversampled drives. Four voices play the first model as filter A and take one routing
// of filter B in turn, serial and parallel, so that their eight recursions and eight ladders share
// a loop, unless the case mixes them (each voice's own model and routing).
struct TwoSectionCase
{
    const char* name;
    double rate;
    int seed;
    bool drives_switch = false;
    bool one_resonator = false; // the second voice's resonator off
    // Both chainsaws at 0 (mixed out); later the first voice's inharm and then the second one's
    // chainsaw switched off.
    bool chainsaw_silent = false;
    int voices = 2;
    bool mixed_routing = false; // each voice's own model A and serial or parallel filter B (four voices)
    // The first settings held all along, so that the smoothers settle and the resonators' last steps
    // run in lanes (four voices).
    bool held = false;
};

void PrintTo (const TwoSectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwoSections : public ::testing::TestWithParam<TwoSectionCase>
{
};

template <int V>
void expect_sections_as_alone (const TwoSectionCase& c)
{
    juce::Random rng (c.seed);
    FilterSection together[V], alone[V];
    const float notes[4] = { 110.0f, 277.0f, 164.0f, 523.0f };
    std::vector<float> input[V][2];
    for (auto& voice : input)
        for (auto& channel : voice)
        {
            channel.resize (9600);
            for (auto& x : channel)
                x = 1.5f * (rng.nextFloat() * 2 - 1);
        }

    auto settle = [&] (int v, int i) {
        auto s = everything_on (rng);
        if (c.drives_switch && i > 0)
        {
            s.drive_on = rng.nextBool();
            s.drive_on_two = rng.nextBool();
        }
        s.res_on = ! (c.one_resonator && v == 1);
        if (c.chainsaw_silent)
        {
            s.chainsaw = 0.0f;
            s.inharm_on = ! (v == 0 && i >= 4096);
            s.chainsaw_on = ! (v == 1 && i >= 6144);
        }
        if (V == 4 && ! c.mixed_routing)
        {
            s.serial = (i / 1024) % 2 == 0;
            s.type_a = 0;
        }
        for (auto* section : { &together[v], &alone[v] })
            section->settings = s;
    };
    for (int v = 0; v < V; ++v)
    {
        settle (v, 0);
        for (auto* section : { &together[v], &alone[v] })
        {
            section->prepare (c.rate);
            section->start_note (notes[v]);
        }
    }

    expect_group_as_alone<FilterSection, V> (together, alone, input, c.name, [&] (int i) {
        if (i > 0 && i % 1024 == 0 && ! c.held)
            for (int v = 0; v < V; ++v)
                settle (v, i);
    });
}

TEST_P (TwoSections, GiveWhatEachGivesAlone)
{
    const auto& c = GetParam();
    if (c.voices == 4)
        expect_sections_as_alone<4> (c);
    else
        expect_sections_as_alone<2> (c);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TwoSections,
    ::testing::Values (TwoSectionCase { "all_on_44k", 44100.0, 11 }, TwoSectionCase { "all_on_48k", 48000.0, 12 },
                       TwoSectionCase { "all_on_96k", 96000.0, 13 }, TwoSectionCase { "drives_switch_48k", 48000.0, 14, true },
                       TwoSectionCase { "drives_switch_96k", 96000.0, 15, true },
                       TwoSectionCase { "one_resonator_48k", 48000.0, 16, false, true },
                       TwoSectionCase { "chainsaw_silent_48k", 48000.0, 17, false, false, true },
                       TwoSectionCase { "chainsaw_silent_96k", 96000.0, 18, false, false, true },
                       TwoSectionCase { "four_all_on_48k", 48000.0, 19, false, false, false, 4 },
                       TwoSectionCase { "four_all_on_96k", 96000.0, 20, false, false, false, 4 },
                       TwoSectionCase { "four_drives_switch_48k", 48000.0, 21, true, false, false, 4 },
                       TwoSectionCase { "four_mixed_routing_48k", 48000.0, 22, false, false, false, 4, true },
                       TwoSectionCase { "four_held_48k", 48000.0, 23, false, false, false, 4, false, true },
                       TwoSectionCase { "four_held_one_resonator_48k", 48000.0, 24, false, true, false, 4, false, true }),
    [] (const ::testing::TestParamInfo<TwoSectionCase>& info) { return std::string (info.param.name); });

// The voices of a synthesiser share one set of silent partners and play alone in turn: each
// section gives, sample for sample, what a section with a set of its own gives, and the set stays
// silent whatever the section before played. With the drives and the first model oversampled
// (48 kHz) and not (96 kHz), the set first prepared at another rate than the sections', the
// drives settled and then gliding.
struct SharedPartnersCase
{
    const char* name;
    double first_rate, rate;
};

void PrintTo (const SharedPartnersCase& c, std::ostream* os)
{
    *os << c.name;
}

class SharedSilentPartners : public ::testing::TestWithParam<SharedPartnersCase>
{
};

TEST_P (SharedSilentPartners, LeaveEachSectionItsOwnSamples)
{
    const auto& c = GetParam();
    auto set = std::make_shared<SilentPartners>();
    set->prepare (c.first_rate);
    FilterSection shared[2], own[2];
    const float drives[2] = { 2.5f, 6.0f }, cutoffs[2] = { 700.0f, 2400.0f };
    for (int v = 0; v < 2; ++v)
        for (auto* section : { &shared[v], &own[v] })
        {
            if (section == &shared[v])
                section->set_silent_partners (set);
            auto& s = section->settings;
            s.on = true;
            s.drive_type = v == 0 ? DriveStage::subtle : DriveStage::warm;
            s.drive = drives[v];
            s.drive_two = 0.5f * drives[v];
            s.drive_type_two = DriveStage::subtle;
            s.cutoff_a = cutoffs[v];
            s.resonance_a = 0.6f;
            section->prepare (c.rate);
            section->start_note (110.0f * (float) (v + 1));
        }
    EXPECT_EQ (set->get_sample_rate(), c.rate);

    juce::Random rng (21);
    const int length = 4800;
    std::vector<float> out[2][2], ref[2][2];
    for (int v = 0; v < 2; ++v)
        for (int ch = 0; ch < 2; ++ch)
        {
            out[v][ch].resize ((size_t) length);
            for (auto& x : out[v][ch])
                x = 0.9f * (rng.nextFloat() * 2 - 1);
            ref[v][ch] = out[v][ch];
        }
    for (int i = 0; i < length; i += 32)
    {
        if (i == 2400)
            for (auto* section : { &shared[1], &own[1] })
                section->settings.drive = 3.0f;
        for (int v = 0; v < 2; ++v)
        {
            auto a = StereoBuffer::view (out[v][0].data() + i, out[v][1].data() + i, 32);
            shared[v].process (a, 32);
            ASSERT_FALSE (set->io.has_signal (32)) << "after voice " << v << " at " << i;
            auto b = StereoBuffer::view (ref[v][0].data() + i, ref[v][1].data() + i, 32);
            own[v].process (b, 32);
        }
    }
    for (int v = 0; v < 2; ++v)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out[v][ch][(size_t) i], ref[v][ch][(size_t) i]) << "voice " << v << " channel " << ch << " at " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, SharedSilentPartners,
                          ::testing::Values (SharedPartnersCase { "at_48k", 96000.0, 48000.0 },
                                             SharedPartnersCase { "at_96k", 48000.0, 96000.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Cutoffs and resonances on their way to new values move once per 32-sample cell of the grid, and
// the guards against denormals run where a call ends its cell: a cell the host's blocks cut into
// pieces sounds as the cell played whole, through each model of filter A, filter B and the cut
// filter, whatever the cut. A quiet input keeps the memories near the guards' limit, where they act.
TEST (FilterSection, MovingCutoffsSoundAlikeWhetherACellComesWholeOrInPieces)
{
    const std::vector<std::vector<int>> cuts { { 25, 7 }, { 1, 31 }, { 7, 7, 7, 11 } };
    for (const float level : { 1.0f, 2.0e-5f })
        for (int model = 0; model < 5; ++model)
            for (const auto& pieces : cuts)
            {
                FilterSection whole, cut;
                for (auto* section : { &whole, &cut })
                {
                    auto& s = section->settings;
                    s.type_a = model;
                    s.on = true;
                    s.drive_on = s.drive_on_two = s.inharm_on = s.chainsaw_on = false;
                    s.cutoff_a = 300.0f;
                    s.resonance_a = 0.5f;
                    s.b_on = s.serial = true;
                    s.cutoff_b = 5000.0f;
                    s.hpf_on = true;
                    s.hpf_cutoff = 60.0f;
                    section->prepare (48000.0);
                    section->start_note (220.0f);
                }

                juce::Random input (3);
                std::vector<float> l0 (32), r0 (32), l1 (32), r1 (32);
                float largest = 0.0f;
                for (int cell = 0; cell < 256; ++cell)
                {
                    if (cell == 4)
                        for (auto* section : { &whole, &cut })
                        {
                            section->settings.cutoff_a = 4000.0f;
                            section->settings.resonance_a = 0.9f;
                            section->settings.cutoff_b = 800.0f;
                            section->settings.hpf_cutoff = 900.0f;
                        }
                    for (int i = 0; i < 32; ++i)
                        l0[(size_t) i] = r0[(size_t) i] = l1[(size_t) i] = r1[(size_t) i] = level
                                                                                          * (input.nextFloat() * 2.0f - 1.0f);

                    whole.set_grid_phase (0);
                    auto io = StereoBuffer::view (l0.data(), r0.data(), 32);
                    whole.process (io, 32);
                    int phase = 0;
                    for (int n : pieces)
                    {
                        cut.set_grid_phase (phase);
                        auto piece = StereoBuffer::view (l1.data() + phase, r1.data() + phase, n);
                        cut.process (piece, n);
                        phase += n;
                    }
                    for (int i = 0; i < 32; ++i)
                        largest = std::max (
                            { largest, std::abs (l1[(size_t) i] - l0[(size_t) i]), std::abs (r1[(size_t) i] - r0[(size_t) i]) });
                }
                EXPECT_EQ (largest, 0.0f) << "level " << level << ", model " << model << ", cut after " << pieces[0];
            }
}

} // namespace
} // namespace tessaron
