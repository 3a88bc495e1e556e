#pragma once

#include "dsp/core/LastResult.h"
#include "engine/filter/models/FilterModel.h"

namespace tessaron
{

struct MoogQuadLanes;

// Four-pole ladder in single precision at the host rate, 12 dB output tap, feedback from the
// last pole. Filter B uses its second form, which mixes the clean input into the saturation.
class MoogFilter : public FilterModel
{
public:
    MoogFilter();

    void set (float cutoffHz, float r) noexcept override
    {
        set_cutoff (cutoffHz);
        set_resonance (r);
    }

    void set_cutoff (float cutoffHz) noexcept;
    void set_resonance (float r) noexcept;
    // Both values taken at once and the memories cleared.
    void reset_to (float cutoffHz, float r) noexcept;

    void process (float* channel, int n) noexcept override { process_a (channel, channel, n); }
    // The first form on both channels (this on left, `right` on rightChannel), the two recursions
    // in one loop; and two voices' pairs, the four in one loop.
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override;
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left, float* rightChannel,
                      float* otherL, float* otherR, int n) noexcept override;
    void process_b (const float* source, float* destination, int n) noexcept;
    // process_b of this filter on left and of `right` (set alike) on rightChannel, in place, the
    // two in the lanes of one vector: the samples of each alone.
    void process_b_pair (MoogFilter& right, float* left, float* rightChannel, int n) noexcept;
    // Two voices' pairs: process_b_pair of this and `right` on left and rightChannel, and of
    // `otherLeft` and `otherRight` on otherL and otherR, each voice's samples as alone.
    void process_b_two (MoogFilter& right, MoogFilter& otherLeft, MoogFilter& otherRight, float* left, float* rightChannel,
                        float* otherL, float* otherR, int n) noexcept;
    // Four voices' pairs: process_b_pair of ladders[2 v] and ladders[2 v + 1] on io[2 v] and
    // io[2 v + 1], the eight in one loop where every factor holds; each voice's samples as alone.
    static void process_b_four (MoogFilter* const (&ladders)[8], float* const (&io)[8], int n) noexcept;
    void reset() noexcept override;
    void prepare (double rate) override;
    int get_latency_samples() const noexcept override { return 0; }

private:
    void process_a (const float* source, float* destination, int n) noexcept;
    template <bool FormB>
    float tick (float x) noexcept;

    // One sample's factors from the pole p and the resonance e: the drive of the curved input
    // (T (1 + 2e)) and of the feedback (4 e F_c), and each pole's shares of the last and the new
    // input ((1 - p) 0.23076923 and (1 - p) 0.7692308), so that a pole is one product and one
    // sum behind the stage before it.
    struct Step
    {
        float drive, feedback, last, next;
    };
    Step step_of (float p, float e, float T) const noexcept
    {
        return { T * (1.0f + 2.0f * e), 4.0f * e * F_c, (1.0f - p) * 0.23076923f, (1.0f - p) * 0.7692308f };
    }

    struct Lanes;
    struct Quad;
    // The settled factors and memories of `count` ladders (pairs of a voice's left and right) into
    // the kernel's lanes, and the memories back.
    static void to_lanes (MoogFilter* const* ladders, int count, MoogQuadLanes& lanes) noexcept;
    static void from_lanes (const MoogQuadLanes& lanes, MoogFilter* const* ladders, int count) noexcept;
    bool gliding() const noexcept { return pole.is_smoothing() || res.is_smoothing(); }

    static constexpr float D = 1.2f;
    const float T_A, F, T_B, F_c;
    float t = 0.0f, s[4] {}, previous_in[4] {};
    Smoother pole { 0.002f }, res { 0.002f };
    float cutoff = 200.0f;
    float minus_two_pi_over_rate = 0.0f;
    LastResult pole_of; // the pole of the last cutoff's exponent
    float resonance = 0.0f;
    double sample_rate = -1.0;
};

} // namespace tessaron
