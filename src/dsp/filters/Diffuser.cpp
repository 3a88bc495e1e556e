/*
 * Runs one channel in place through allpass stages in series, each modulated at its own fraction
 * of a shared rate and depth. The constructor draws those fractions, 0.7 to 1, from the seed.
 * Later set_params scales them, and reset reuses the rate fraction as starting phase.
 */
#include "dsp/filters/Diffuser.h"

#include <algorithm>

namespace tessaron
{

float Diffuser::Random::next() noexcept
{
    constexpr std::uint64_t mask48 = (std::uint64_t (1) << 48) - 1;
    state = (std::int64_t) (((std::uint64_t) state * 25214903917ull + 11ull) & mask48);
    const auto v = (std::uint32_t) ((std::uint64_t) state >> 16);
    // The largest v round up to 2^32 as floats, giving 1.0, hence the cap.
    return std::min ((float) v * 2.3283064e-10f, 0.9999999f);
}

Diffuser::Diffuser (int stageCount, float delayMs, std::int32_t seed)
{
    Random random (seed);
    stages.reserve ((size_t) std::max (0, stageCount));
    for (int k = 0; k < stageCount; ++k)
    {
        stages.emplace_back (delayMs);
        depth_factors.push_back (random.next() * 0.3f + 0.7f);
        rate_factors.push_back (random.next() * 0.3f + 0.7f);
        // This discarded draw still advances the state; without it every stage after the first
        // would get different factors.
        random.next();
    }
    // The cached values start at -1, so these zeros pass the unchanged check and reach the stages.
    set_params (0.0f, 0.0f, 0.0f);
}

void Diffuser::prepare (double rate)
{
    sample_rate = rate;
    for (auto& s : stages)
        s.prepare (rate);
}

void Diffuser::reset() noexcept
{
    for (size_t k = 0; k < stages.size(); ++k)
    {
        stages[k].reset();
        stages[k].set_phase (k < rate_factors.size() ? (double) rate_factors[k] : 0.0);
    }
}

void Diffuser::set_params (float rate, float depth, float coefficient) noexcept
{
    if (rate == last_rate && depth == last_depth && coefficient == last_coefficient)
        return;

    last_rate = rate;
    last_depth = depth;
    last_coefficient = coefficient;
    for (size_t k = 0; k < stages.size(); ++k)
    {
        stages[k].g = coefficient;
        stages[k].mod_depth = (k < depth_factors.size() ? depth_factors[k] : 0.0f) * depth;
        stages[k].mod_rate = (k < rate_factors.size() ? rate_factors[k] : 0.0f) * rate;
    }
}

void Diffuser::process (float* channel, int n) noexcept
{
    for (auto& s : stages)
        s.process (channel, n);
}

} // namespace tessaron
