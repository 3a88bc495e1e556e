/*
 * Plays hard test signals through five distortion block types at six sample rates, with the
 * parameters pushed to combinations of their ends. A case names a block type and a rate; the test
 * fetches the block from the fixture's chain, prepares it once and builds a list of normalised
 * parameter vectors. Each vector then meets each input, with a reset between renders so that no
 * filter memory passes from one input to the next.
 */
#include "DistortFixture.h"

#include "support/AllocationGuard.h"

namespace tessaron::test
{
namespace
{

struct CornerCase
{
    const char* type;
    double rate;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CornerCase. A failing case then reads like "Saturate@44100".
void PrintTo (const CornerCase& c, std::ostream* os)
{
    *os << c.type << "@" << c.rate;
}

class DistortCorners : public DistortFixture, public ::testing::WithParamInterface<CornerCase>
{
};

// Every parameter at its ends (all low, all high, alternating, and each one alone at the other
// end), with full-scale noise, a loud sine, DC, an impulse and silence: the output stays
// finite and free of denormals, and processing allocates nothing.
TEST_P (DistortCorners, EveryParameterCornerRendersCleanAndAllocatesNothing)
{
    const auto c = GetParam();
    auto& b = *chain->get_block_by_instance_id (juce::String (c.type) + "_1");
    ready (b, c.rate);
    const int count = (int) b.params.size();

    std::vector<std::vector<float>> corners;
    corners.push_back (std::vector<float> ((size_t) count, 0.0f));
    corners.push_back (std::vector<float> ((size_t) count, 1.0f));
    std::vector<float> alternating ((size_t) count);
    for (int i = 0; i < count; ++i)
        alternating[(size_t) i] = (float) (i % 2);
    corners.push_back (alternating);
    // Adds two corners per parameter, for 3 + 2 * count in all: 4 parameters give 11. With i = 1
    // and base 1 the vector is 1, 0, 1, 1.
    for (int i = 0; i < count; ++i)
        for (float base : { 0.0f, 1.0f })
        {
            std::vector<float> one ((size_t) count, base);
            one[(size_t) i] = 1.0f - base;
            corners.push_back (one);
        }

    const int n = (int) (c.rate * 0.1);
    std::vector<std::vector<float>> inputs = { make_signal (SignalKind::noise, n, 5), make_sine (3000.0, c.rate, 1.0f, n),
                                               make_signal (SignalKind::dc, n), make_signal (SignalKind::impulse, n),
                                               make_signal (SignalKind::silence, n) };

    for (size_t k = 0; k < corners.size(); ++k)
    {
        for (int i = 0; i < count; ++i)
            b.get_param (i).set_value01 (corners[k][(size_t) i]);

        for (auto& input : inputs)
        {
            // Reversing the right channel feeds the two sides different samples for the noise,
            // sine and impulse.
            auto l = input, r = input;
            std::reverse (r.begin(), r.end());
            b.reset();
            std::size_t allocations = 0;
            {
                // The guard's scope holds the render alone; the count is copied out so that the
                // assertions run after it has ended.
                AllocationGuard guard;
                run (b, l, r);
                allocations = guard.allocations();
            }
            ASSERT_EQ (allocations, 0u) << "corner " << k;
            ASSERT_EQ (count_unclean (l) + count_unclean (r), 0) << "corner " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (TypesAndRates, DistortCorners, ::testing::ValuesIn ([] {
                              std::vector<CornerCase> cases;
                              for (const char* type : { "AsymDrive", "Saturate", "Malsync", "NoisifyBlk", "OrbMod" })
                                  for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
                                      cases.push_back ({ type, rate });
                              return cases;
                          }()));

} // namespace
} // namespace tessaron::test
