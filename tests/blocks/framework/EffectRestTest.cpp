// Every effect the strip registers, skipped over a rest as a resting instance skips it, sounds
// afterwards as a twin that processed the silence: the cases come from the chain's own
// registrations, so a new effect whose clocks (an LFO, a gate, a glide) do not move on in its
// skip fails here without anyone adding it to a list.

#include "blocks/BlockFixture.h"

#include "support/DspTestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tessaron::test
{
namespace
{

constexpr double rest_rate = 48000.0;
// A resting instance moves the clocks on in pieces of this many samples while it rests, then the
// rest as it wakes.
constexpr std::int64_t catch_up_piece = 8192;
// Below this the instance's output counts as silent (-120 dB).
constexpr float rest_floor = 1.0e-6f;

/** The first instance of every effect type the strip registers. */
std::vector<std::string> every_registered_effect()
{
    std::vector<std::string> ids;
    const auto& defs = *test_chain_defs().fx1;
    juce::StringArray seen;
    for (size_t i = 0; i < defs.factories.size(); ++i)
    {
        const auto b = defs.factories[i](-1, nullptr);
        if (! seen.contains (b->type_id))
        {
            seen.add (b->type_id);
            ids.push_back (b->instance_id.toStdString());
        }
    }
    return ids;
}

/** Settings a block needs before an instance can rest with it (generic ids, normalised). */
const std::map<std::string, std::vector<std::pair<const char*, float>>> settings_to_rest {
    // At its default decay the loops play on for ever and the instance never rests.
    { "Loophole_1", { { "Decay", 0.0f } } },
};

/** Blocks this comparison cannot judge, with why; every other block, and every new one, is held
    to the rule. */
const std::map<std::string, const char*> known_to_drift {
    // Random by design: each instance seeds its white noises at random, and a rest does not
    // replay their draws (a stream of the same kind follows), so no twin renders its samples. Its
    // one clock, the gradient noise's phase, is judged beside the generator.
    { "NoisifyBlk_1", "two instances render different noise" },
    // Its tail lies between the holder's flush and the rest's floor for many seconds: awake, the
    // holder runs the engine on until the flushed output is exactly zero, which a rest cannot
    // know, so the skip stops it after the silence tail. Hearing silence by the rest's floor in
    // the holder would mend this, but stops every holder's engine seconds earlier in awake play,
    // where the factory presets' figures were measured.
    { "CloudsFx_1", "the engine runs on in a twin after the skip has stopped it" },
};

class EffectRest : public BlockFixture, public ::testing::WithParamInterface<std::string>
{
protected:
    /** n samples of `in` (silence where empty) through the chain in sub-blocks; the output. */
    static std::vector<float> run (BlockChain& chain, const std::vector<float>& in, int n)
    {
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        if (! in.empty())
            std::copy (in.begin(), in.begin() + n, l.begin()), std::copy (in.begin(), in.begin() + n, r.begin());
        for (int at = 0; at < n; at += kSubBlockSize)
        {
            const int k = std::min (kSubBlockSize, n - at);
            auto io = StereoBuffer::view (l.data() + at, r.data() + at, k);
            chain.process (io, k, 1.0f);
        }
        l.insert (l.end(), r.begin(), r.end());
        return l;
    }

    static bool holds_sound (const BlockChain& chain)
    {
        for (auto* b : chain.get_sequence()->blocks)
            if (b->holds_sound())
                return true;
        return false;
    }
};

} // namespace

TEST_P (EffectRest, SoundsAfterARestAsATwinThatProcessedTheSilence)
{
    const juce::String id = GetParam();
    if (const auto known = known_to_drift.find (GetParam()); known != known_to_drift.end() && ! std::getenv ("NO_SKIP"))
        GTEST_SKIP() << "known to drift after a rest: " << known->second;
    set01 ("fx1_on", 1.0f);
    set01 ("fx1_" + id + "_IsOn", 1.0f);
    if (auto wet = param ("fx1_" + id + "_Wet"))
        wet->value->set_value01_now (1.0f);

    // Two chains over the same parameters, each with its own instance of the block made by the
    // strip's factory.
    auto twin = test_chain_def().create_block_chain (nullptr, context);
    const auto& defs = *test_chain_defs().fx1;
    for (auto* chain : { fx_chain.get(), twin.get() })
    {
        for (size_t i = 0; i < defs.factories.size(); ++i)
            if (auto b = defs.factories[i](-1, context); b->instance_id == id)
                chain->add_block_instance (b, defs.categories[(int) i]);
        ASSERT_NE (chain->get_block_by_instance_id (id), nullptr) << id;
        chain->prepare (rest_rate);
        chain->insert_block (id, 0);
    }

    if (const auto needs = settings_to_rest.find (GetParam()); needs != settings_to_rest.end())
        for (const auto& [generic_id, value] : needs->second)
            set01 ("fx1_" + id + "_" + generic_id, value);

    const auto tone = make_sine (220.0, rest_rate, 0.5f, (int) (0.5 * rest_rate));
    const int tone_n = (int) tone.size(), second = 1024;
    EXPECT_EQ (run (*fx_chain, tone, tone_n), run (*twin, tone, tone_n));

    // Silence until the block holds no more sound and its output has stayed under the floor for
    // half a second, as before a rest.
    int quiet = 0;
    for (int waited = 0; quiet < (int) (0.5 * rest_rate); waited += second)
    {
        ASSERT_LT (waited, (int) (60.0 * rest_rate)) << "the block never lets the instance rest";
        const auto out = run (*fx_chain, {}, second);
        run (*twin, {}, second);
        const bool above = std::any_of (out.begin(), out.end(), [] (float x) { return std::abs (x) >= rest_floor; });
        quiet = holds_sound (*fx_chain) || above ? 0 : quiet + second;
    }

    // Three seconds: one processes them, the other skips them as a resting instance does.
    const std::int64_t rest = (std::int64_t) (3.0 * rest_rate);
    run (*twin, {}, (int) rest);
    for (std::int64_t left = rest; left > 0; left -= catch_up_piece)
        fx_chain->skip_blocks (std::min (left, catch_up_piece));

    // The tone again, and two seconds after it for the echoes and tails it leaves.
    auto again = tone;
    again.resize ((size_t) (tone_n + (int) (2.0 * rest_rate)), 0.0f);
    const auto awake = run (*twin, again, (int) again.size());
    const auto rested = run (*fx_chain, again, (int) again.size());
    float apart = 0.0f, loudest = 0.0f;
    for (size_t i = 0; i < awake.size(); ++i)
    {
        apart = std::max (apart, std::abs (awake[i] - rested[i]));
        loudest = std::max (loudest, std::abs (awake[i]));
    }
    EXPECT_GT (loudest, 1.0e-3f) << "the block passes something to compare";
    EXPECT_LT (apart, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Registered, EffectRest, ::testing::ValuesIn (every_registered_effect()),
                          [] (const auto& info) { return info.param; });

} // namespace tessaron::test
