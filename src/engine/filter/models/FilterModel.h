#pragma once

#include "dsp/core/Smoother.h"
#include "dsp/filters/DCBlocker.h"
#include "dsp/filters/Oversampler.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace tessaron
{

// A single-channel lowpass model of filter A. The chain gives every model new values each
// block and runs only the selected one.
class FilterModel
{
public:
    virtual ~FilterModel() = default;

    virtual void set (float cutoffHz, float resonance) noexcept = 0;
    virtual void process (float* channel, int n) noexcept = 0;
    // Two channels through this model (left) and `right`, a model of the same kind set alike.
    virtual void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept
    {
        process (left, n);
        right.process (rightChannel, n);
    }
    // Two voices' pairs: this model (left) and `right` on left and rightChannel, `otherLeft` and
    // `otherRight` (models of the same kind) on otherL and otherR; each voice's samples as
    // process_pair gives them.
    virtual void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                              float* rightChannel, float* otherL, float* otherR, int n) noexcept
    {
        process_pair (right, left, rightChannel, n);
        otherLeft.process_pair (otherRight, otherL, otherR, n);
    }
    virtual void reset() noexcept = 0;
    virtual void prepare (double rate) = 0;
    virtual int get_latency_samples() const noexcept = 0;
    // Whether the calls that follow end a cell of the grid (Oversampler::set_ends_cell).
    virtual void set_ends_cell (bool) noexcept {}
};

// The frame shared by the oversampled zero-delay-feedback models: a DC blocker, then the
// model's tick at twice the rate below 88 kHz. Subclasses keep their state in double (the first
// model in single precision, its own loops); each runs
// its own tick through `run`, so the per-sample step is an inlined call, not a virtual one.
class OversampledFilterModel : public FilterModel
{
public:
    void set (float cutoffHz, float resonance) noexcept override;
    void reset() noexcept override;
    void prepare (double rate) override;
    int get_latency_samples() const noexcept override;
    void set_ends_cell (bool ends) noexcept override { oversampler.set_ends_cell (ends); }

    double get_oversampled_rate() const noexcept { return fs; }

protected:
    // g = tan(pi fc / fs) with fc already clamped to the model's range.
    virtual void compute (double fc, double g, double r) noexcept = 0;
    virtual void clear() noexcept = 0;

    template <typename Model>
    void run (Model& model, float* channel, int n) noexcept
    {
        dc_blocker.process_in_place (channel, n);
        auto up = oversampler.process_up (channel, n);
        for (int i = 0; i < up.size; ++i)
            up.data[i] = (float) model.tick ((double) up.data[i]);
        oversampler.process_down (channel, n);
    }

    // A pair of channels: each model keeps its own DC blocker and state, the left model's
    // oversampler carries both channels (the right model's stays idle).
    template <typename Model>
    static void run_pair (Model& left, Model& right, float* l, float* r, int n) noexcept
    {
        DCBlocker::process_pair (left.dc_blocker, right.dc_blocker, l, r, n);
        auto up = left.oversampler.process_up (l, r, n);
        // The two channels' recursions in one loop: neither waits for the other.
        for (int i = 0; i < up.size(); ++i)
        {
            up.l[i] = (float) left.tick ((double) up.l[i]);
            up.r[i] = (float) right.tick ((double) up.r[i]);
        }
        left.oversampler.process_down (l, r, n);
    }

    // Two voices' pairs (left, right on l, r and otherLeft, otherRight on ol, orr), the four
    // channels' recursions in one loop.
    template <typename Model>
    static void run_two (Model& left, Model& right, Model& otherLeft, Model& otherRight, float* l, float* r, float* ol,
                         float* orr, int n) noexcept
    {
        DCBlocker* const blockers[4] = { &left.dc_blocker, &right.dc_blocker, &otherLeft.dc_blocker, &otherRight.dc_blocker };
        float* const channels[4] = { l, r, ol, orr };
        DCBlocker::process_four (blockers, channels, n);
        auto up = left.oversampler.process_up (l, r, n);
        auto oup = otherLeft.oversampler.process_up (ol, orr, n);
        const int both = std::min (up.size(), oup.size());
        for (int i = 0; i < both; ++i)
        {
            up.l[i] = (float) left.tick ((double) up.l[i]);
            up.r[i] = (float) right.tick ((double) up.r[i]);
            oup.l[i] = (float) otherLeft.tick ((double) oup.l[i]);
            oup.r[i] = (float) otherRight.tick ((double) oup.r[i]);
        }
        for (int i = both; i < up.size(); ++i)
        {
            up.l[i] = (float) left.tick ((double) up.l[i]);
            up.r[i] = (float) right.tick ((double) up.r[i]);
        }
        for (int i = both; i < oup.size(); ++i)
        {
            oup.l[i] = (float) otherLeft.tick ((double) oup.l[i]);
            oup.r[i] = (float) otherRight.tick ((double) oup.r[i]);
        }
        left.oversampler.process_down (l, r, n);
        otherLeft.oversampler.process_down (ol, orr, n);
    }
    virtual double upper_cutoff_ratio() const noexcept { return 0.48; }
    // Runs once the oversampled rate is known, before the coefficients are recomputed.
    virtual void on_prepare() noexcept {}

    static double clamp2 (double v) noexcept { return v < -2.0 ? -2.0 : (v > 2.0 ? 2.0 : v); }

    // A trapezoidal one-pole lowpass stage.
    static double one_pole (double x, double G, double& z) noexcept
    {
        const double v = (x - z) * G;
        const double y = z + v;
        z = y + v;
        return y;
    }

    DCBlocker dc_blocker { 0.995f };
    Oversampler oversampler { 1, false, 2 };
    float cutoff = 350.0f;
    float resonance = 0.0f;
    double fs = -1.0;
    // set's last tangent and its argument (none yet: not a number).
    double tan_argument = std::numeric_limits<double>::quiet_NaN(), tan_value = 0.0;
};

} // namespace tessaron
