#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace tessaron
{

// One slew follower of a bank: the framework's ballistics filter on a value in -1..1, shifted
// to 0..2 so the peak detector sees it unchanged.
struct BallisticsFollower
{
    BallisticsFollower();

    juce::dsp::BallisticsFilter<float> filter;
    float last_attack_ms = -1.0f;
    float last_release_ms = -1.0f;
    bool refill_pending = false;
    // Both shifted: 1 is the value 0, where every follower starts.
    float input = 1.0f;
    float output = 1.0f;
};

// A bank of followers, one per voice or slot. The owner reads the attack and release times
// (ms) from its parameters and passes them to set_times.
class BallisticsFollowerBank
{
public:
    explicit BallisticsFollowerBank (int count);

    int size() const noexcept { return (int) followers.size(); }

    void set_times (int i, float attackMs, float releaseMs) noexcept;
    void set_input (int i, float x) noexcept;
    void advance (int i, int n) noexcept;
    float get_output (int i) const noexcept { return followers[(size_t) i].output - 1.0f; }
    /** The attack and release times (ms) the follower was last given; -1 before the first. */
    float attack_ms (int i) const noexcept { return followers[(size_t) i].last_attack_ms; }
    float release_ms (int i) const noexcept { return followers[(size_t) i].last_release_ms; }

    void prepare_all (double rate);
    void refill (int i) noexcept { followers[(size_t) i].refill_pending = true; }
    /** State and output at the value (in -1..1) at once; the target stays. */
    void restart (int i, float value) noexcept;

private:
    std::vector<BallisticsFollower> followers;
};

} // namespace tessaron
