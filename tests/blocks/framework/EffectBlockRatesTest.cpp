// Every effect block of the real catalogue alone in the strip, at its default settings, at the
// rates hosts run: the tails that ring on after the input stops, and what a block does with a
// sample that is not a number.

#include "blocks/BlockFixture.h"

#include "blocks/delay/DelayBlocks.h"
#include "blocks/reverb/FxReverbBlocks.h"

#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace tessaron::test
{
namespace
{

constexpr double effect_host_rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

/** The first instance of every block type of the effect strip, reverbs and delays first. */
constexpr const char* effect_tail_blocks[] = { "ShimmerFx_1", "CloudsFx_1",    "ReverbFx_1", "GrainFx_1",
                                               "DelayFx_1",   "DualDelayFx_1", "Loophole_1" };
constexpr const char* effect_other_blocks[] = { "J60Chorus_1",    "Diffuser_1", "PhaserFx_1",   "ChorusFx_1", "AsymDrive_1",
                                                "Saturate_1",     "Malsync_1",  "NoisifyBlk_1", "OrbMod_1",   "CmprBlk_1",
                                                "LimiterBlock_1", "OttBlock_1", "GainBlock_1",  "EQBlock_1",  "MagicEq_1" };

/** One real block, made by the effect strip's own factory, alone in the test strip. */
class OneEffectBlock : public BlockFixture
{
protected:
    std::shared_ptr<VoiceBlock> place (const juce::String& instance_id, double rate_)
    {
        rate = rate_;
        placed = insert_effect_block (instance_id, rate);
        if (placed == nullptr)
            return nullptr;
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

/** The effect holder that runs the block's engine; none for the blocks that run theirs alone. */
const FxHolder* holder_of (const VoiceBlock& b)
{
    if (auto* reverb = dynamic_cast<const FxHolderReverbBlock*> (&b))
        return reverb->holder.get();
    if (auto* grains = dynamic_cast<const FxGrainsBlock*> (&b))
        return grains->holder.get();
    if (auto* delay = dynamic_cast<const FxDelayBlock*> (&b))
        return delay->holder.get();
    return nullptr;
}

//==============================================================================
using RateTailCase = std::tuple<const char*, double>;
class DefaultTail : public OneEffectBlock, public ::testing::WithParamInterface<RateTailCase>
{
};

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

    // Once the tail has sunk below the holder's floor and stayed there for its silence window,
    // the holder stops running the engine and the strip hears digital silence. A residue that
    // never decays (a filter or a loop that keeps itself going) would keep it awake for good.
    if (const auto* holder = holder_of (*b))
    {
        const double bound = holder->params->tail_seconds + 12.0;
        double waited = 0.0;
        while (! holder->idle && waited < bound)
        {
            silence (window);
            waited += window;
        }
        EXPECT_TRUE (holder->idle) << id << " at " << tail_rate << " Hz: the holder is still awake " << waited
                                   << " s after the tail fell below -80 dB";
        EXPECT_EQ (silence (0.5), 0.0f) << id << " at " << tail_rate << " Hz leaves a residue";
    }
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
class NonFiniteInput : public OneEffectBlock, public ::testing::WithParamInterface<const char*>
{
};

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

    // The recovery runs on the audio thread: the sub-block that meets the bad samples and the one
    // after it, where the block is cleared, allocate nothing.
    std::size_t recovery_allocations = 0;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) {
        if (a == l.data() + bad || a == l.data() + bad + kSubBlockSize)
        {
            AllocationGuard guard;
            process (a, b, k);
            recovery_allocations += guard.allocations();
            return;
        }
        process (a, b, k);
    });
    EXPECT_EQ (recovery_allocations, 0u) << id << " allocates while it recovers";

    int unclean = 0;
    for (size_t i = 0; i < l.size(); ++i)
        unclean += std::isfinite (l[i]) && std::isfinite (r[i]) ? 0 : 1;
    EXPECT_EQ (unclean, 0) << id << " leaves non-finite samples";

    auto rms = [&] (int from, int to) {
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
struct JumpCase
{
    const char* id;
    const char* param;
    float from01;
    float to01;
    float hz;
};
void PrintTo (const JumpCase& c, std::ostream* os)
{
    *os << c.id << " " << c.param;
}
class ParameterJump : public OneEffectBlock, public ::testing::WithParamInterface<JumpCase>
{
};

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
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) {
        if (a == l.data() + jump_at)
            set_block01 (c.param, c.to01);
        process (a, b, k);
    });

    auto largest_step = [&] (double from, double to) {
        float step = 0.0f;
        for (int i = (int) (from * rate) + 1; i < (int) (to * rate); ++i)
            step = std::max (
                { step, std::abs (l[(size_t) i] - l[(size_t) i - 1]), std::abs (r[(size_t) i] - r[(size_t) i - 1]) });
        return step;
    };
    const float steady = std::max (largest_step (1.5, 2.0), largest_step (2.5, 3.0));
    const float around = largest_step (2.0, 2.1);
    EXPECT_LE (around, 1.5f * steady) << id << " " << c.param << ": step " << around << ", steadily " << steady;
}

INSTANTIATE_TEST_SUITE_P (Blocks, ParameterJump,
                          ::testing::Values (JumpCase { "CloudsFx_1", "Lush", 0.0f, 1.0f, 110.0f },
                                             JumpCase { "ChorusFx_1", "Feedback", 0.0f, 0.5f, 110.0f },
                                             JumpCase { "ChorusFx_1", "Feedback", 1.0f, 0.0f, 110.0f },
                                             JumpCase { "ChorusFx_1", "Depth", 0.0f, 1.0f, 220.0f },
                                             JumpCase { "ChorusFx_1", "Depth", 1.0f, 0.0f, 220.0f },
                                             JumpCase { "ChorusFx_1", "Thick", 0.0f, 1.0f, 220.0f },
                                             JumpCase { "EQBlock_1", "band3", 0.0f, 1.0f, 110.0f },
                                             JumpCase { "EQBlock_1", "band3", 1.0f, 0.0f, 110.0f }));

//==============================================================================
/** SATURATOR and OTT, both changing the sound, with a sine through the strip. */
class StripEdits : public BlockFixture
{
protected:
    StripEdits()
    {
        set01 ("fx1_on", 1.0f);
        const auto& defs = *test_chain_defs().fx1;
        for (size_t i = 0; i < defs.factories.size(); ++i)
        {
            auto b = defs.factories[i](-1, context);
            if (b->instance_id == "Saturate_1" || b->instance_id == "OttBlock_1")
                fx_chain->add_block_instance (b, defs.categories[(int) i]);
        }
        fx_chain->prepare (rate);
        for (auto* id : { "Saturate_1", "OttBlock_1" })
        {
            auto& b = block (id);
            b.find_param (b.to_specific_id ("Wet"))->value->set_value01_now (1.0f);
            set01 ("fx1_" + juce::String (id) + "_IsOn", 1.0f);
        }
        auto& saturator = block ("Saturate_1");
        saturator.find_param (saturator.to_specific_id ("Drive"))->value->set_value01_now (1.0f);
    }

    /** seconds of the sine through the strip, appended to out. */
    void play (double seconds)
    {
        const int n = (int) (seconds * rate);
        for (int i = 0; i < n; i += kSubBlockSize)
        {
            float l[kSubBlockSize], r[kSubBlockSize];
            for (int k = 0; k < kSubBlockSize; ++k)
                l[k] = r[k] = 0.5f * (float) std::sin (2.0 * M_PI * 220.0 * (double) (played + k) / rate);
            played += kSubBlockSize;
            auto io = StereoBuffer::view (l, r, kSubBlockSize);
            fx_chain->process (io, kSubBlockSize, 1.0f);
            out.insert (out.end(), l, l + kSubBlockSize);
        }
    }

    float largest_step (size_t from, size_t to) const
    {
        float step = 0.0f;
        for (size_t i = from + 1; i < to && i < out.size(); ++i)
            step = std::max (step, std::abs (out[i] - out[i - 1]));
        return step;
    }

    /** The largest step in the 50 ms after an edit, against the steadier of the half seconds
        before and after it. */
    void expect_no_click (const char* what)
    {
        const size_t at = out.size(), span = (size_t) (0.05 * rate), settle = (size_t) (0.5 * rate);
        play (0.6);
        const float before = largest_step (at - settle, at), after = largest_step (at + span, at + settle);
        const float around = largest_step (at - 1, at + span);
        EXPECT_LE (around, 1.25f * std::max (before, after))
            << what << ": step " << around << ", before " << before << ", after " << after;
    }

    static constexpr double rate = 48000.0;
    std::vector<float> out;
    long played = 0;
};

TEST_F (StripEdits, AddingMovingAndRemovingABlockCrossfade)
{
    fx_chain->insert_block ("OttBlock_1", 0);
    play (0.6);

    fx_chain->insert_block ("Saturate_1", 0);
    expect_no_click ("adding SATURATOR");
    ASSERT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "Saturate_1", "OttBlock_1" }));

    fx_chain->move_block (0, 1);
    expect_no_click ("moving SATURATOR behind OTT");
    ASSERT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "OttBlock_1", "Saturate_1" }));

    fx_chain->remove_block ("Saturate_1");
    expect_no_click ("removing SATURATOR");

    fx_chain->remove_block ("OttBlock_1");
    expect_no_click ("removing OTT");
    EXPECT_EQ (fx_chain->get_sequence()->size(), 0);
}

//==============================================================================
struct DelayCase
{
    const char* id;
    double rate;
    float wet01;
};
void PrintTo (const DelayCase& c, std::ostream* os)
{
    *os << c.id << " " << c.rate << " wet " << c.wet01;
}
class ReportedLatency : public OneEffectBlock, public ::testing::WithParamInterface<DelayCase>
{
};

// A host shifts the track by what the block reports: the impulse's peak must come out of the
// block that many samples late.
TEST_P (ReportedLatency, IsWhereTheImpulsePeakComesOut)
{
    const auto c = GetParam();
    auto b = place (c.id, c.rate);
    ASSERT_NE (b, nullptr) << c.id;
    if (c.wet01 >= 0.0f)
        set_block01 ("Wet", c.wet01);
    silence (0.1);

    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    l[0] = r[0] = 0.5f;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* bb, int k) { process (a, bb, k); });
    const auto peak = std::max_element (l.begin(), l.end(), [] (float x, float y) { return std::abs (x) < std::abs (y); })
                    - l.begin();
    EXPECT_EQ (b->get_latency_samples(), (int) peak) << c.id;
}

INSTANTIATE_TEST_SUITE_P (Blocks, ReportedLatency,
                          ::testing::Values (DelayCase { "Malsync_1", 48000.0, 0.0f }, DelayCase { "Malsync_1", 48000.0, 0.5f },
                                             DelayCase { "Malsync_1", 96000.0, 0.5f }, DelayCase { "OrbMod_1", 48000.0, 0.0f },
                                             DelayCase { "OrbMod_1", 48000.0, 0.5f }, DelayCase { "OrbMod_1", 96000.0, 0.5f },
                                             DelayCase { "Saturate_1", 48000.0, 0.5f }));

/** Every block type at its default settings, at rates where the oversampling blocks run eight,
    four and two times over. ORBIT fully wet at its default character gives the quadrature of its
    input, whose impulse response is centred on the delay but peaks a sample beside it: it is
    measured half wet, where the in-phase part dominates. */
std::vector<DelayCase> every_block_at_its_defaults()
{
    std::vector<DelayCase> cases;
    for (const char* id : every_effect_block())
        for (double r : { 44100.0, 96000.0, 192000.0 })
            cases.push_back ({ id, r, juce::String (id) == "OrbMod_1" ? 0.5f : -1.0f });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Defaults, ReportedLatency, ::testing::ValuesIn (every_block_at_its_defaults()), [] (const auto& info) {
    return juce::String (info.param.id).toStdString() + "_" + std::to_string ((int) info.param.rate);
});

//==============================================================================
// Every instance of the effect strip exists from the start; only the placed ones may hold
// buffers for the rate. At 192 kHz the whole catalogue would take hundreds of megabytes.
TEST_F (BlockFixture, OnlyPlacedEffectBlocksSizeTheirBuffers)
{
    const auto& defs = *test_chain_defs().fx1;
    for (size_t i = 0; i < defs.factories.size(); ++i)
        fx_chain->add_block_instance (defs.factories[i](-1, context), defs.categories[(int) i]);

    std::size_t preparing = 0, placing = 0;
    {
        AllocationGuard guard;
        fx_chain->prepare (192000.0);
        preparing = guard.peak_bytes();
    }
    EXPECT_LT (preparing, (std::size_t) 1 << 20) << "preparing the strip with nothing placed";

    {
        AllocationGuard guard;
        fx_chain->insert_block ("DelayFx_1", 0);
        placing = guard.peak_bytes();
    }
    EXPECT_GT (placing, (std::size_t) 1 << 20) << "placing DELAY sizes its lines for 192 kHz";
    EXPECT_EQ (block ("DelayFx_1").prepared_rate, 192000.0);

    // A placed block follows a change of rate; the others still hold nothing.
    {
        AllocationGuard guard;
        fx_chain->prepare (96000.0);
        EXPECT_LT (guard.peak_bytes(), placing);
    }
    EXPECT_EQ (block ("DelayFx_1").prepared_rate, 96000.0);
    EXPECT_EQ (block ("ShimmerFx_1").prepared_rate, -1.0);
}

// A block taken out of the strip gives its buffers back on the message thread, but only once the
// audio thread has moved on to a sequence without it; placed again, it is sized anew and sounds.
/** A fixture whose strip is switched on and prepared at 192 kHz, with one block offered to it
    (not yet placed) and switched on. */
class OneBlock : public BlockFixture
{
protected:
    void offer_the_block_alone (const juce::String& id)
    {
        set01 ("fx1_on", 1.0f);
        const auto& defs = *test_chain_defs().fx1;
        for (size_t i = 0; i < defs.factories.size(); ++i)
            if (auto b = defs.factories[i](-1, context); b->instance_id == id)
                fx_chain->add_block_instance (b, defs.categories[(int) i]);
        fx_chain->prepare (192000.0);
        set01 ("fx1_" + id + "_IsOn", 1.0f);
    }
};

class RemovedBlock : public OneBlock, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (RemovedBlock, GivesItsBuffersBackOnceTheAudioThreadLeftIt)
{
    const juce::String id = GetParam();
    offer_the_block_alone (id);

    std::size_t placing = 0;
    {
        AllocationGuard guard;
        fx_chain->insert_block (id, 0);
        placing = guard.peak_bytes();
    }
    std::printf ("%s sizes %.2f MB when placed at 192 kHz\n", id.toRawUTF8(), (double) placing / (1 << 20));
    // What a block may keep while out of the strip: its fixed state, not its lines.
    if (placing < (std::size_t) 1 << 18)
        GTEST_SKIP() << id << " holds no large buffers";
    const long long most = (long long) placing / 2;

    float l[kSubBlockSize] {}, r[kSubBlockSize] {};
    auto audio = [&] (int blocks) {
        std::size_t allocations = 0;
        for (int i = 0; i < blocks; ++i)
        {
            std::fill (l, l + kSubBlockSize, 0.25f);
            std::fill (r, r + kSubBlockSize, 0.25f);
            auto io = StereoBuffer::view (l, r, kSubBlockSize);
            AllocationGuard guard;
            fx_chain->process (io, kSubBlockSize, 1.0f);
            allocations += guard.allocations();
        }
        return allocations;
    };
    EXPECT_EQ (audio (100), 0u);

    // Removed while the audio thread still runs it: nothing is given back yet.
    {
        AllocationGuard guard;
        fx_chain->remove_block (id);
        EXPECT_GT (guard.held_bytes(), -most) << id << " freed while the audio thread may run it";
    }
    EXPECT_EQ (block (id).prepared_rate, 192000.0);

    // The audio thread takes over the sequence without it (after the edit's crossfade).
    EXPECT_EQ (audio ((int) (0.1 * 192000.0) / kSubBlockSize), 0u);
    {
        AllocationGuard guard;
        fx_chain->release_removed_blocks();
        EXPECT_LT (guard.held_bytes(), -most) << id << ": the buffers are given back";
    }
    EXPECT_EQ (block (id).prepared_rate, -1.0);

    // Placed again: sized anew on the message thread, and run without allocating.
    {
        AllocationGuard guard;
        fx_chain->insert_block (id, 0);
        EXPECT_GT (guard.peak_bytes(), (std::size_t) most) << id;
    }
    EXPECT_EQ (block (id).prepared_rate, 192000.0);
    EXPECT_EQ (audio ((int) (1.0 * 192000.0) / kSubBlockSize), 0u);
}

// Taken out and placed again before the audio thread moved on, then taken out once more: its
// first removal no longer says anything about it, and while the audio thread runs the sequence
// that holds it again, it keeps its buffers and its rate.
TEST_F (OneBlock, ABlockPlacedAgainIsNotGivenBackOnItsEarlierRemoval)
{
    const juce::String id = "DelayFx_1";
    offer_the_block_alone (id);

    float l[kSubBlockSize] {}, r[kSubBlockSize] {};
    auto audio = [&] (double seconds) {
        for (int i = 0; i < (int) (seconds * 192000.0) / kSubBlockSize; ++i)
        {
            std::fill (l, l + kSubBlockSize, 0.25f);
            std::fill (r, r + kSubBlockSize, 0.25f);
            auto io = StereoBuffer::view (l, r, kSubBlockSize);
            fx_chain->process (io, kSubBlockSize, 1.0f);
        }
    };

    fx_chain->insert_block (id, 0);
    audio (0.1);
    fx_chain->remove_block (id);
    fx_chain->insert_block (id, 0);
    audio (0.1); // the audio thread runs the block again

    fx_chain->remove_block (id);
    fx_chain->release_removed_blocks();
    EXPECT_EQ (block (id).prepared_rate, 192000.0) << "given back while the audio thread still runs it";

    audio (0.1);
    fx_chain->release_removed_blocks();
    EXPECT_EQ (block (id).prepared_rate, -1.0) << "kept once the audio thread left it";
}

// A host may prepare on a thread of its own while the message thread places and removes blocks
// and gives buffers back: the two never work on the same block or list at once.
TEST_F (OneBlock, APrepareOnTheHostsThreadDuringStripEditsLeavesEveryBlockSizedForTheNewestRate)
{
    const juce::String id = "DelayFx_1";
    offer_the_block_alone (id);

    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 1000; ++i)
            fx_chain->prepare (i % 2 == 0 ? 96000.0 : 192000.0);
        done = true;
    });

    int edits = 0;
    while (! done.load())
    {
        fx_chain->insert_block (id, 0);
        fx_chain->remove_block (id);
        fx_chain->release_removed_blocks();
        ++edits;
    }
    host.join();
    std::printf ("%d edits beside 1000 prepares\n", edits);

    // The last prepare was at 192 kHz: a block placed now is sized for it and runs clean.
    fx_chain->insert_block (id, 0);
    EXPECT_EQ (block (id).prepared_rate, 192000.0);
    float l[kSubBlockSize] {}, r[kSubBlockSize] {};
    for (int i = 0; i < 200; ++i)
    {
        std::fill (l, l + kSubBlockSize, 0.25f);
        std::fill (r, r + kSubBlockSize, 0.25f);
        auto io = StereoBuffer::view (l, r, kSubBlockSize);
        fx_chain->process (io, kSubBlockSize, 1.0f);
        ASSERT_TRUE (std::isfinite (l[0]) && std::isfinite (r[kSubBlockSize - 1]));
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, RemovedBlock, ::testing::ValuesIn (every_effect_block()),
                          [] (const auto& info) { return juce::String (info.param).toStdString(); });

} // namespace
} // namespace tessaron::test
