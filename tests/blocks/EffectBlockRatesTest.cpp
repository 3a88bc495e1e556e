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

    /** Sets a parameter of the placed block by its generic id, on the 0..1 scale. */
    void set_block01 (const juce::String& generic_id, float v)
    {
        auto p = placed->find_param (placed->to_specific_id (generic_id));
        ASSERT_NE (p, nullptr) << generic_id;
        p->value->set_value01_now (v);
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

//==============================================================================
class NonFiniteInput : public OneEffectBlock, public ::testing::WithParamInterface<const char*> {};

// One NaN and one infinity in a sub-block of noise: every output sample stays finite, and after
// that sub-block the block plays the noise at about its former level (its memories cleared).
TEST_P (NonFiniteInput, LeavesTheOutputFiniteAndTheBlockSoundsAgain)
{
    const juce::String id = GetParam();
    ASSERT_NE (place (id, 48000.0), nullptr) << id;

    const int n = (int) rate;
    auto l = make_signal (SignalKind::noise, n, 3), r = make_signal (SignalKind::noise, n, 4);
    for (auto* x : { &l, &r })
        for (auto& v : *x)
            v *= 0.25f;
    const int bad = (int) (0.4 * rate) / kSubBlockSize * kSubBlockSize;
    l[(size_t) bad + 5] = std::numeric_limits<float>::quiet_NaN();
    r[(size_t) bad + 17] = std::numeric_limits<float>::infinity();

    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) { process (a, b, k); });

    int unclean = 0;
    for (size_t i = 0; i < l.size(); ++i)
        unclean += std::isfinite (l[i]) && std::isfinite (r[i]) ? 0 : 1;
    EXPECT_EQ (unclean, 0) << id << " leaves non-finite samples";

    auto rms = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i];
        return std::sqrt (sum / (2.0 * (to - from)));
    };
    const double before = rms ((int) (0.1 * rate), bad);
    const double after = rms (bad + (int) (0.3 * rate), n);
    ASSERT_GT (before, 0.01) << id;
    EXPECT_GT (after, 0.25 * before) << id << " stays silent after the bad samples";
}

std::vector<const char*> every_effect_block()
{
    std::vector<const char*> ids (std::begin (effect_tail_blocks), std::end (effect_tail_blocks));
    ids.insert (ids.end(), std::begin (effect_other_blocks), std::end (effect_other_blocks));
    return ids;
}

INSTANTIATE_TEST_SUITE_P (Blocks, NonFiniteInput, ::testing::ValuesIn (every_effect_block()),
                          [] (const auto& info) { return juce::String (info.param).toStdString(); });

//==============================================================================
struct JumpCase { const char* id; const char* param; float from01; float to01; float hz; };
void PrintTo (const JumpCase& c, std::ostream* os) { *os << c.id << " " << c.param; }
class ParameterJump : public OneEffectBlock, public ::testing::WithParamInterface<JumpCase> {};

// A sine through the block fully wet; a parameter jumps from one end of its range to the other.
// The output's largest step between neighbouring samples around the jump stays near what the
// block gives steadily at either setting: the change glides instead of clicking.
TEST_P (ParameterJump, GlidesWithoutAClick)
{
    const auto c = GetParam();
    const juce::String id = c.id;
    ASSERT_NE (place (id, 48000.0), nullptr) << id;
    set_block01 ("Wet", 1.0f);
    set_block01 (c.param, c.from01);

    const int n = (int) (3.0 * rate), jump_at = (int) (2.0 * rate);
    auto l = make_sine (c.hz, rate, 0.5f, n), r = l;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k)
    {
        if (a == l.data() + jump_at)
            set_block01 (c.param, c.to01);
        process (a, b, k);
    });

    auto largest_step = [&] (double from, double to)
    {
        float step = 0.0f;
        for (int i = (int) (from * rate) + 1; i < (int) (to * rate); ++i)
            step = std::max ({ step, std::abs (l[(size_t) i] - l[(size_t) i - 1]), std::abs (r[(size_t) i] - r[(size_t) i - 1]) });
        return step;
    };
    const float steady = std::max (largest_step (1.5, 2.0), largest_step (2.5, 3.0));
    const float around = largest_step (2.0, 2.1);
    EXPECT_LE (around, 1.5f * steady) << id << " " << c.param << ": step " << around << ", steadily " << steady;
}

INSTANTIATE_TEST_SUITE_P (Blocks, ParameterJump, ::testing::Values (
    JumpCase { "CloudsFx_1", "Lush", 0.0f, 1.0f, 110.0f },
    JumpCase { "ChorusFx_1", "Feedback", 0.0f, 0.5f, 110.0f },
    JumpCase { "ChorusFx_1", "Feedback", 1.0f, 0.0f, 110.0f },
    JumpCase { "ChorusFx_1", "Depth", 0.0f, 1.0f, 220.0f },
    JumpCase { "ChorusFx_1", "Depth", 1.0f, 0.0f, 220.0f },
    JumpCase { "ChorusFx_1", "Thick", 0.0f, 1.0f, 220.0f },
    JumpCase { "EQBlock_1", "band3", 0.0f, 1.0f, 110.0f },
    JumpCase { "EQBlock_1", "band3", 1.0f, 0.0f, 110.0f }));

} // namespace
} // namespace tessaron::test
