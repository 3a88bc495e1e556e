#pragma once

#include "dsp/Smoother.h"
#include "dsp/DCBlocker.h"
#include "dsp/Oversampler.h"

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
};

// The frame shared by the oversampled zero-delay-feedback models: a DC blocker, then the
// model's tick at twice the rate below 88 kHz. Subclasses keep their state in double; each runs
// its own tick through `run`, so the per-sample step is an inlined call, not a virtual one.
class OversampledFilterModel : public FilterModel
{
public:
    void set (float cutoffHz, float resonance) noexcept override;
    void reset() noexcept override;
    void prepare (double rate) override;
    int get_latency_samples() const noexcept override;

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

class Oberheim1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    // Both channels' ticks in the two lanes of one double vector, each lane the scalar tick.
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override;
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                      float* rightChannel, float* otherL, float* otherR, int n) noexcept override;
    double tick (double x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    double G = 0.0, beta[4] {}, z[4] {}, m = 0.0;
    double K = 0.0, Gamma = 0.0, alpha0 = 1.0;
    // (1 + K) alpha0 and K alpha0, the drive's factors of the input and of the feedback sum, and
    // 1 - G, the pole's share of its memory.
    double drive_in = 1.0, drive_sum = 0.0, keep = 1.0;

    struct Lanes;
};

class SteinerParker1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override
    {
        run_pair (*this, static_cast<SteinerParker1Filter&> (right), left, rightChannel, n);
    }
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                      float* rightChannel, float* otherL, float* otherR, int n) noexcept override
    {
        run_two (*this, static_cast<SteinerParker1Filter&> (right), static_cast<SteinerParker1Filter&> (otherLeft), static_cast<SteinerParker1Filter&> (otherRight), left,
                 rightChannel, otherL, otherR, n);
    }
    double tick (double x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    double k = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0, c4 = 0.0, c5 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

class DiodeFilter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override
    {
        run_pair (*this, static_cast<DiodeFilter&> (right), left, rightChannel, n);
    }
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                      float* rightChannel, float* otherL, float* otherR, int n) noexcept override
    {
        run_two (*this, static_cast<DiodeFilter&> (right), static_cast<DiodeFilter&> (otherLeft), static_cast<DiodeFilter&> (otherRight), left,
                 rightChannel, otherL, otherR, n);
    }
    double tick (double x) noexcept;

protected:
    void on_prepare() noexcept override;
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;

private:
    struct Stage
    {
        double alpha = 0.0, beta = 0.0, gamma = 1.0, delta = 0.0, epsilon = 0.0, a0 = 1.0, phi = 0.0, z = 0.0;
    };

    Stage stages[4];
    double G2 = 0.0, G3 = 0.0, G4 = 0.0;
    Smoother alpha0 { 0.02f }, output_gain { 0.02f }, k_smoother { 0.02f };
};

class Korg1Filter final : public OversampledFilterModel
{
public:
    void process (float* channel, int n) noexcept override;
    void process_pair (FilterModel& right, float* left, float* rightChannel, int n) noexcept override
    {
        run_pair (*this, static_cast<Korg1Filter&> (right), left, rightChannel, n);
    }
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                      float* rightChannel, float* otherL, float* otherR, int n) noexcept override
    {
        run_two (*this, static_cast<Korg1Filter&> (right), static_cast<Korg1Filter&> (otherLeft), static_cast<Korg1Filter&> (otherRight), left,
                 rightChannel, otherL, otherR, n);
    }
    double tick (double x) noexcept;

protected:
    void compute (double fc, double g, double r) noexcept override;
    void clear() noexcept override;
    double upper_cutoff_ratio() const noexcept override { return 0.49; }

private:
    double G = 0.0, z[3] {}, K = 0.1, beta2 = 0.0, beta3 = 0.0, alpha0 = 1.0;
};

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
    void process_two (FilterModel& right, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                      float* rightChannel, float* otherL, float* otherR, int n) noexcept override;
    void process_b (const float* source, float* destination, int n) noexcept;
    // process_b of this filter on left and of `right` (set alike) on rightChannel, in place, the
    // two in the lanes of one vector: the samples of each alone.
    void process_b_pair (MoogFilter& right, float* left, float* rightChannel, int n) noexcept;
    // Two voices' pairs: process_b_pair of this and `right` on left and rightChannel, and of
    // `otherLeft` and `otherRight` on otherL and otherR, each voice's samples as alone.
    void process_b_two (MoogFilter& right, MoogFilter& otherLeft, MoogFilter& otherRight, float* left,
                        float* rightChannel, float* otherL, float* otherR, int n) noexcept;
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

    static constexpr float D = 1.2f;
    const float T_A, F, T_B, F_c;
    float t = 0.0f, s[4] {}, previous_in[4] {};
    Smoother pole { 0.002f }, res { 0.002f };
    float cutoff = 200.0f;
    float minus_two_pi_over_rate = 0.0f;
    float resonance = 0.0f;
    double sample_rate = -1.0;
};

} // namespace tessaron
