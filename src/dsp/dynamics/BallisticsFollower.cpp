#include "dsp/dynamics/BallisticsFollower.h"

#include "dsp/core/Buffer.h"

namespace tessaron
{

BallisticsFollower::BallisticsFollower()
{
    // Sized for one channel at once, so a follower used before prepare_all is still valid.
    filter.prepare ({ 44100.0, (juce::uint32) kSubBlockSize, 1 });
    filter.reset (1.0f);
}

BallisticsFollowerBank::BallisticsFollowerBank (int count)
    : followers ((size_t) (count > 0 ? count : 0))
{
}

void BallisticsFollowerBank::set_times (int i, float attackMs, float releaseMs) noexcept
{
    auto& f = followers[(size_t) i];
    // The framework maps a time below 0.001 ms to a coefficient of 0 (no smoothing).
    if (attackMs != f.last_attack_ms)
    {
        f.filter.setAttackTime (attackMs);
        f.last_attack_ms = attackMs;
    }
    if (releaseMs != f.last_release_ms)
    {
        f.filter.setReleaseTime (releaseMs);
        f.last_release_ms = releaseMs;
    }
}

void BallisticsFollowerBank::set_input (int i, float x) noexcept
{
    auto& f = followers[(size_t) i];
    f.input = x + 1.0f;
    if (f.refill_pending)
    {
        f.filter.reset (1.0f);
        f.refill_pending = false;
    }
}

void BallisticsFollowerBank::advance (int i, int n) noexcept
{
    auto& f = followers[(size_t) i];
    for (int k = 0; k < n; ++k)
        f.output = f.filter.processSample (0, f.input);
    f.filter.snapToZero();
}

void BallisticsFollowerBank::restart (int i, float value) noexcept
{
    auto& f = followers[(size_t) i];
    f.filter.reset (value + 1.0f);
    f.output = value + 1.0f;
}

void BallisticsFollowerBank::prepare_all (double rate)
{
    for (auto& f : followers)
    {
        f.filter.prepare ({ rate, (juce::uint32) kSubBlockSize, 1 });
        // The filter's state restarts at the value 0 as well, not at the shifted -1.
        f.filter.reset (1.0f);
        f.refill_pending = true;
    }
}

} // namespace tessaron
