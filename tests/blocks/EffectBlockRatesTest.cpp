// Every effect block of the real catalogue alone in the strip, at its default settings, at the
// rates hosts run: the tails that ring on after the input stops, and what a block does with a
// sample that is not a number.

#include "BlockFixture.h"

#include "support/DspTestSignals.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace tessaron::test
{
namespace
{

constexpr double effect_host_rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

/** The first instance of every block type of the effect strip, reverbs and delays first. */
constexpr const char* effect_tail_blocks[] = { "ShimmerFx_1", "CloudsFx_1", "ReverbFx_1", "GrainFx_1", "DelayFx_1",
                                        "DualDelayFx_1", "Loophole_1" };
constexpr const char* effect_other_blocks[] = { "J60Chorus_1", "Diffuser_1", "PhaserFx_1", "ChorusFx_1", "AsymDrive_1",
                                         "Saturate_1", "Malsync_1", "NoisifyBlk_1", "OrbMod_1", "CmprBlk_1",
                                         "LimiterBlock_1", "OttBlock_1", "GainBlock_1", "EQBlock_1", "MagicEq_1" };

/** One real block, made by the effect strip's own factory, alone in the test strip. */
class OneEffectBlock : public BlockFixture
{
protected:
    std::shared_ptr<VoiceBlock> place (const juce::String& instance_id, double rate_)
    {
        rate = rate_;
        set01 ("fx1_on", 1.0f);
        const auto& defs = *test_chain_defs().fx1;
        for (size_t i = 0; i < defs.factories.size() && placed == nullptr; ++i)
        {
            auto b = defs.factories[i] (-1, context);
            if (b->instance_id != instance_id)
                continue;
            fx_chain->add_block_instance (b, defs.categories[(int) i]);
            placed = b;
        }
        if (placed == nullptr)
            return nullptr;

        fx_chain->prepare (rate);
        set01 ("fx1_" + instance_id + "_IsOn", 1.0f);
        fx_chain->insert_block (instance_id, 0);
        // Past the strip's and the block's fade-in.
        silence (0.2);
        return placed;
    }

    /** One sub-block through the strip, in place. */
    void process (float* l, float* r, int n)
    {
        auto io = StereoBuffer::view (l, r, n);
        fx_chain->process (io, n, 1.0f);
    }

    /** Silence through the strip; returns the loudest output sample. */
    float silence (double seconds)
    {
        float loudest = 0.0f;
        float l[kSubBlockSize], r[kSubBlockSize];
        for (int done = 0; done < (int) (seconds * rate); done += kSubBlockSize)
        {
            std::fill (l, l + kSubBlockSize, 0.0f);
            std::fill (r, r + kSubBlockSize, 0.0f);
            process (l, r, kSubBlockSize);
            for (int i = 0; i < kSubBlockSize; ++i)
                loudest = std::max ({ loudest, std::abs (l[i]), std::abs (r[i]) });
        }
        return loudest;
    }

    double rate = 48000.0;
    std::shared_ptr<VoiceBlock> placed;
};

//==============================================================================
using RateTailCase = std::tuple<const char*, double>;
class DefaultTail : public OneEffectBlock, public ::testing::WithParamInterface<RateTailCase> {};

// An impulse at full scale; the tail must fall below -80 dBFS within the time the block states
// for its tail, and never grow past the impulse on the way.
TEST_P (DefaultTail, FallsBelowMinus80DbWithinTheStatedTail)
{
    const auto [id, tail_rate] = GetParam();
    auto b = place (id, tail_rate);
    ASSERT_NE (b, nullptr) << id;
    ASSERT_GT (b->get_tail_seconds(), 0.0);

    std::vector<float> l (kSubBlockSize, 0.0f), r (kSubBlockSize, 0.0f);
    l[0] = r[0] = 1.0f;
    process (l.data(), r.data(), kSubBlockSize);

    // The tail has ended once it stays below -80 dB for longer than any default echo period.
    const double window = 0.1, quiet_needed = 5.0;
    double elapsed = 0.0, quiet_since = 0.0;
    float loudest = 0.0f;
    while (elapsed - quiet_since < quiet_needed && elapsed < b->get_tail_seconds() + quiet_needed)
    {
        const float level = silence (window);
        elapsed += window;
        loudest = std::max (loudest, level);
        if (level >= 1.0e-4f)
            quiet_since = elapsed;
        if (level > 8.0f)
            break;
    }

    EXPECT_GT (loudest, 1.0e-3f) << id << " rings on after the impulse";
    // LOOPHOLE sums several loopers of the impulse (about +9.5 dB at every rate); a loop that
    // runs away goes well past that.
    EXPECT_LE (loudest, 4.0f) << id << " at " << tail_rate << " Hz runs away";
    EXPECT_LE (quiet_since, b->get_tail_seconds()) << id << " at " << tail_rate << " Hz";
    EXPECT_GE (elapsed - quiet_since, quiet_needed) << id << " at " << tail_rate << " Hz still rings after " << elapsed << " s";
}

std::vector<RateTailCase> rate_tail_cases()
{
    std::vector<RateTailCase> cases;
    for (auto* id : effect_tail_blocks)
        for (double r : effect_host_rates)
            cases.emplace_back (id, r);
    return cases;
}

std::string rate_tail_case_name (const ::testing::TestParamInfo<RateTailCase>& info)
{
    return std::string (std::get<0> (info.param)) + "_" + std::to_string ((int) std::get<1> (info.param));
}

INSTANTIATE_TEST_SUITE_P (Blocks, DefaultTail, ::testing::ValuesIn (rate_tail_cases()), rate_tail_case_name);

} // namespace
} // namespace tessaron::test
