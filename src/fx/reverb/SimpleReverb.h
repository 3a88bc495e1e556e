#pragma once

#include "dsp/filters/DCBlocker.h"
#include "fx/IFx.h"
#include "fx/reverb/CombReverb.h"

namespace tessaron
{

/** The comb-and-all-pass room (`CombReverb`) behind DC blockers, wet only (the holder mixes the
    dry signal back), scaled by an output gain. */
class SimpleReverb final : public IFx
{
public:
    static constexpr float wet_level = 0.66f;
    static constexpr float silence_floor = 1.0e-6f;
    /** The rate at which the damping is the room's own; at other rates its one-pole is moved so
        that its corner in Hz, and so the tail's length, stay as there (the room's lengths are
        already times). */
    static constexpr double reference_rate = CombReverb::reference_rate;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    /** Clears the reverb and its DC blockers: what the blockers still held would otherwise ring
        on through the cleared reverb for seconds. */
    void reset() override
    {
        reverb.reset();
        dc_left.reset();
        dc_right.reset();
        silent_samples = 0;
        cleared = true;
    }

    float size = 0.5f;
    float width = 0.5f;
    float damp = 0.5f;
    float gain = 1.0f;
    /** The damping handed to the room at this rate for the damping `damping` at 48 kHz. */
    float damping_at_rate (float damping) noexcept;
    float last_damping = -1.0f, damping_here = 0.0f;
    double sample_rate = -1.0;
    int silent_samples = 0;
    // The memories were cleared and have taken nothing but zeros since (so hold zeros still).
    bool cleared = false;
    CombReverb reverb;
    DCBlocker dc_left { 0.995f }, dc_right { 0.995f };
};

} // namespace tessaron
