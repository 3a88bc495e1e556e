#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

/** Whether the instance rests, and what it owes its clocks while it does.

    Once the output has stayed below rest_floor for rest_after_seconds with nothing playing and
    nothing holding sound, the instance rests: the model renders nothing and counts the samples
    it rests through. What only runs while awake (the effects' LFOs, gates and glides, the master
    section's counters) is moved on by those samples every clock_catch_up_samples of the rest and
    as the instance wakes, so that a woken instance sounds as one that processed the silence
    would.

    Audio thread only, from the model's sub-block: `follow_quiet` after a rendered sub-block,
    `rest_through` for a sub-block while resting, `wake` before the sub-block that needs the
    instance, `reset` when the engine is cleared. It waits for nothing; nothing here allocates or
    locks. The clocks themselves belong to the caller, which moves them on in the catch_up it
    passes (called with the samples owed, which are then forgotten). */
class InstanceRest
{
public:
    static constexpr float rest_floor = 1.0e-6f; // -120 dB
    /** How long the output stays below the floor before the instance rests (once no effect of
        the strip holds sound). */
    static constexpr double rest_after_seconds = 0.5;
    /** While resting, the effects' clocks catch up in steps of this many samples, so that what
        comes due in them (an engine cleared once its silence window has passed, which can take
        a millisecond or two) falls in a silent callback, as it would in an awake instance, and
        not in the one that wakes the instance for a note. */
    static constexpr juce::int64 clock_catch_up_samples = 8192;

    bool is_resting() const noexcept { return at_rest; }

    /** Ends a rest: the clocks catch up on every sample rested through. */
    template <typename CatchUp>
    void wake (CatchUp&& catch_up) noexcept
    {
        at_rest = false;
        catch_up (take_rested());
    }

    /** A sub-block of n samples rested through; the clocks catch up once a step has gathered. */
    template <typename CatchUp>
    void rest_through (int n, CatchUp&& catch_up) noexcept
    {
        rested_samples += n;
        if (rested_samples >= clock_catch_up_samples)
            catch_up (take_rested());
    }

    /** After a rendered sub-block: counts the quiet and rests once long enough. busy: an event
        came, or a voice sounds or a note is held. holds_sound: whether something still holds
        sound above the floor; asked only once the quiet has lasted long enough. */
    template <typename HoldsSound>
    void follow_quiet (const float* left, const float* right, int n, bool busy, double rate, HoldsSound&& holds_sound)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });

        if (busy || peak >= rest_floor)
        {
            quiet_samples = 0;
            return;
        }

        quiet_samples += n;
        if (rate <= 0.0 || (double) quiet_samples < rest_after_seconds * rate)
            return;

        // An effect that still holds sound above the floor (an echo to come, a loop behind its
        // shut gate, a reverb's tail) keeps the instance awake until it has died.
        if (holds_sound())
            return;

        // What is left below the floor stays as it is: a reset would start the blocks' own
        // clocks and fades again (a looper's gates, an effect's fade-in after a reset), which a
        // never resting instance would not do.
        at_rest = true;
    }

    /** The engine was cleared: awake, no quiet counted, nothing owed. */
    void reset() noexcept
    {
        quiet_samples = 0;
        at_rest = false;
        rested_samples = 0;
    }

private:
    juce::int64 take_rested() noexcept
    {
        const auto owed = rested_samples;
        rested_samples = 0;
        return owed;
    }

    bool at_rest = false;
    /** How long the output has been below the floor with nothing playing. */
    juce::int64 quiet_samples = 0;
    /** The samples rested through since the clocks last caught up. */
    juce::int64 rested_samples = 0;
};

} // namespace tessaron
