#include "engine/osc/ScanPhaseKernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace tessaron
{
namespace
{

// One scanline's inputs: where its phases start and how far they step.
struct LaneStart
{
    double phase, increment;
    float fm, fm_step, rose, rose_step;
    bool keep; // wants the phase-modulation and rose phases
};

struct Steps
{
    std::array<float, 32> phases {}, fm {}, rose {};
    ScanPhaseLane lane;

    explicit Steps (const LaneStart& s)
    {
        lane.phase = s.phase, lane.increment = s.increment;
        lane.fm = s.fm, lane.fm_step = s.fm_step, lane.rose = s.rose, lane.rose_step = s.rose_step;
        lane.phases = phases.data();
        lane.fm_phases = s.keep ? fm.data() : nullptr;
        lane.rose_phases = s.keep ? rose.data() : nullptr;
        // Values no step writes, so that a missing store shows.
        phases.fill (-7.0f), fm.fill (-7.0f), rose.fill (-7.0f);
    }
};

bool same_bits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
bool same_bits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Scanlines whose phases wrap at every step, exactly at 1, never, from just below 1, and with
// phase-modulation and rose phases wanted by some lanes and not by others.
const std::vector<LaneStart> starts {
    { 0.5, 0.5, 0.0f, 0.01f, 0.0f, 0.02f, false },              // lands on 1.0 exactly: no wrap there
    { 0.999999, 0.9999999, 0.25f, 0.001f, 0.5f, 0.003f, true }, // wraps at every step
    { 0.0, 0.0, 0.0f, 0.0f, 0.0f, 0.0f, false },                // held
    { 0.1234567890123, 440.0 / 48000.0, 0.9f, 0.00917f, 0.3f, 0.0183f, true },
    { 0.75, 0.25, 0.0f, 0.5f, 0.0f, 0.25f, false }, // 1.0 on the first step
    { 0.3, 1.0 / 3.0, 0.7f, 0.1f, 0.1f, 0.7f, true },
    { 0.999, 2.0e-4, 0.0f, 1.0e-7f, 0.0f, 3.0e-7f, false },
    { 0.6, 0.013, 0.123f, 0.0071f, 0.456f, 0.0142f, true },
    { 0.05, 0.45, 0.0f, 0.0f, 0.0f, 0.0f, true },
};

struct GroupCase
{
    int count, n, first;
};

class ScanPhaseGroup : public ::testing::TestWithParam<GroupCase>
{
};

// Every lane ends where its own loop ends, bit for bit, with the same phases, wraps and (where
// wanted) phase-modulation and rose phases, each in 0..1, and writes nothing past the block.
TEST_P (ScanPhaseGroup, GivesEachScanlineItsOwnStepsBitForBit)
{
    const auto [count, n, first] = GetParam();
    std::vector<Steps> together, alone;
    together.reserve ((size_t) count), alone.reserve ((size_t) count);
    for (int g = 0; g < count; ++g)
    {
        const auto& s = starts[(size_t) (first + g) % starts.size()];
        together.emplace_back (s);
        alone.emplace_back (s);
    }
    std::vector<ScanPhaseLane*> lanes;
    for (auto& t : together)
    {
        t.lane.phases = t.phases.data();
        if (t.lane.fm_phases != nullptr)
            t.lane.fm_phases = t.fm.data(), t.lane.rose_phases = t.rose.data();
        lanes.push_back (&t.lane);
    }
    step_scan_phases (lanes.data(), count, n);

    for (int g = 0; g < count; ++g)
    {
        auto& a = alone[(size_t) g];
        a.lane.phases = a.phases.data();
        if (a.lane.fm_phases != nullptr)
            a.lane.fm_phases = a.fm.data(), a.lane.rose_phases = a.rose.data();
        step_scan_phases_scalar (a.lane, n);
        const auto& t = together[(size_t) g];
        EXPECT_TRUE (same_bits (t.lane.phase, a.lane.phase)) << "lane " << g;
        EXPECT_TRUE (same_bits (t.lane.fm, a.lane.fm)) << "lane " << g;
        EXPECT_TRUE (same_bits (t.lane.rose, a.lane.rose)) << "lane " << g;
        EXPECT_EQ (t.lane.wraps, a.lane.wraps) << "lane " << g;
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_TRUE (same_bits (t.phases[(size_t) i], a.phases[(size_t) i])) << "lane " << g << " sample " << i;
            ASSERT_TRUE (same_bits (t.fm[(size_t) i], a.fm[(size_t) i])) << "lane " << g << " sample " << i;
            ASSERT_TRUE (same_bits (t.rose[(size_t) i], a.rose[(size_t) i])) << "lane " << g << " sample " << i;
        }
        // The phase-modulation and rose phases wrap as they step, not where a block ends (a block
        // that ends elsewhere would round the sums after it otherwise).
        auto wrapped = [] (float x) { return x >= 0.0f && x < 1.0f; };
        EXPECT_TRUE (wrapped (t.lane.fm) && wrapped (t.lane.rose)) << "lane " << g << ": " << t.lane.fm << ", " << t.lane.rose;
        if (t.lane.fm_phases != nullptr)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (wrapped (t.fm[(size_t) i]) && wrapped (t.rose[(size_t) i])) << "lane " << g << " sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Groups, ScanPhaseGroup,
                          ::testing::Values (GroupCase { 1, 32, 0 }, GroupCase { 8, 32, 0 }, GroupCase { 8, 32, 1 },
                                             GroupCase { 3, 7, 2 }, GroupCase { 5, 8, 4 }, GroupCase { 8, 9, 3 },
                                             GroupCase { 7, 31, 5 }, GroupCase { 8, 1, 1 }, GroupCase { 2, 17, 0 }),
                          [] (const auto& info) {
    return std::to_string (info.param.count) + "Lanes" + std::to_string (info.param.n) + "Samples" + "From"
         + std::to_string (info.param.first);
});

} // namespace
} // namespace tessaron
