#include "dsp/dynamics/OTT2.h"

#include "dsp/filters/BandSplit.h"
#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"
#include "dsp/dynamics/KneeCurve.h"
#include "dsp/shaping/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
inline float level_db (float l, float r) noexcept
{
    return fast_gain_to_db (std::max (std::max (std::abs (l), std::abs (r)), 0.000001f));
}

float one_pole (double rate, float ms) noexcept
{
    return (float) std::exp (-1.0 / (rate * (double) ms * 0.001));
}
} // namespace

void OTT2Band::set_amount (float a) noexcept
{
    amount.set_target (std::clamp (a, -1.0f, 1.0f));
}

int OTT2Band::get_latency_samples() const noexcept
{
    return (int) std::nearbyint ((double) lookahead_ms * 0.001 * sample_rate);
}

void OTT2Band::prepare (double rate)
{
    sample_rate = rate;
    amount.prepare (rate);
    const int delay = get_latency_samples();
    ring_left = RingBuffer (delay + 2, delay);
    ring_right = RingBuffer (delay + 2, delay);
}

void OTT2Band::reset() noexcept
{
    envelope_db = 0.0f;
    amount.set_jump();
    ring_left.clear();
    ring_right.clear();
}

bool OTT2Band::update_bounds (float a) noexcept
{
    if (a != bounds.amount || knee_db != bounds.knee || threshold_scale_db != bounds.threshold_scale)
    {
        bounds.amount = a;
        bounds.knee = knee_db;
        bounds.threshold_scale = threshold_scale_db;
        bounds.usable = std::isfinite (a) && std::isfinite (threshold_scale_db) && knee_db >= 0.0f && knee_db < 1000.0f;
        const double w = (double) knee_db, margin_db = 0.05;
        // Levels are floored at -120 dB. The upward curve is 0 while -120 - level - 120 a lies
        // below -w / 2: for every level when that edge lies below the floor, else for levels above it.
        const double input_db = 0.5 * w - 120.0 - 120.0 * (double) a + margin_db;
        bounds.input = input_db < -120.0 ? -1.0f
                     : input_db > -119.0 ? (float) std::pow (10.0, input_db / 20.0)
                                         : std::numeric_limits<float>::infinity();
        // The downward curve is 0 while the detector path's level lies below t - w / 2; that
        // path is 2 soft_clip_sine (u x / 2), at most 3 pi / 4 u |x|. An edge at the floor or
        // below is never shown to be clear of it.
        const double detector_db = (double) threshold_scale_db * (double) a - 0.5 * w - margin_db;
        bounds.detector = detector_db > -119.0 && detector_db < 200.0
                            ? (float) (std::pow (10.0, detector_db / 20.0) / (2.35619449 * 1.0001))
                            : -1.0f;
    }
    return bounds.usable;
}

void OTT2Band::process (StereoBuffer& io, int n) noexcept
{
    if (sample_rate != poles.rate || up_attack_ms != poles.ms[0] || up_release_ms != poles.ms[1] || down_attack_ms != poles.ms[2]
        || down_release_ms != poles.ms[3])
    {
        poles.rate = sample_rate;
        const float times[4] = { up_attack_ms, up_release_ms, down_attack_ms, down_release_ms };
        for (int k = 0; k < 4; ++k)
        {
            poles.ms[k] = times[k];
            poles.pole[k] = one_pole (sample_rate, times[k]);
        }
    }
    const float uA = poles.pole[0], uB = poles.pole[1], dA = poles.pole[2], dB = poles.pole[3];
    const float w = knee_db;
    const float slope = 1.0f / ratio - 1.0f;

    float* left = io.l;
    float* right = io.r;
    float e = envelope_db;

    // Chunks of a sub-block: the input levels and the output gains run over arrays, the shared
    // envelope sample by sample.
    float in_db[kSubBlockSize], gain_db[kSubBlockSize], dl[kSubBlockSize], dr[kSubBlockSize];
    for (int start = 0; start < n; start += kSubBlockSize)
    {
        const int m = std::min (kSubBlockSize, n - start);
        float* l = left + start;
        float* r = right + start;

        const bool settled = amount.steps_left <= 0 && shortcuts && update_bounds (amount.get_target());
        if (! settled)
            for (int i = 0; i < m; ++i)
                in_db[i] = level_db (l[i], r[i]);
        for (int i = 0; i < m; ++i)
        {
            ring_left.push (l[i]);
            ring_right.push (r[i]);
            dl[i] = ring_left.pop();
            dr[i] = ring_right.pop();
        }

        // A settled amount, with bounds that say where a stage's curve is flat at 0: the chunk
        // then takes the levels' logarithms and the detector path only where a bound fails.
        // The bounds stand back from the curves' edges by more than the fast logarithm and
        // exponential err, so every value computed is the one the whole path computes.
        if (settled)
        {
            float loud[kSubBlockSize], delayed[kSubBlockSize];
            for (int i = 0; i < m; ++i)
                loud[i] = std::max (std::abs (l[i]), std::abs (r[i]));
            for (int i = 0; i < m; ++i)
                delayed[i] = std::max (std::abs (dl[i]), std::abs (dr[i]));
            const float a = amount.get_target();
            const float t = threshold_scale_db * a;
            const float makeup = std::max (0.0f, -t / ratio - 2.0f);
            // Where every sample of the chunk stays clear of both curves, the envelope only decays
            // towards 0 (its magnitude falls, and so does the detector's gain, which the bound
            // takes at the chunk's start with room to spare): the same steps without the tests.
            const float u_start = (e > 0.0f ? fast_db_to_gain (e) : 1.000001f) * 1.0001f;
            int clear = 1;
            for (int i = 0; i < m; ++i)
                clear &= (int) (loud[i] > bounds.input) & (int) (u_start * delayed[i] < bounds.detector);
            if (clear != 0 && std::isfinite (e))
            {
                for (int i = 0; i < m; ++i)
                {
                    e = (0.0f > e ? uA : uB) * e;
                    if (boost_limit)
                        e = std::min (e, 30.0f);
                    e = (0.0f > e ? dA : dB) * e;
                    gain_db[i] = e + makeup;
                }
            }
            else
            {
                for (int i = 0; i < m; ++i)
                {
                    // Above the bound the input's level keeps the upward curve at 0.
                    const float boost = loud[i] > bounds.input
                                          ? 0.0f
                                          : knee_curve (-120.0f - level_db (l[i], r[i]) - 120.0f * a, w, 0.95f);
                    e = (1.0f - (boost > e ? uA : uB)) * boost + (boost > e ? uA : uB) * e;
                    if (boost_limit)
                        e = std::min (e, 30.0f);
                    // At or below 0 dB the detector's gain is at most 1 (to the exponential's error).
                    const float u_bound = e > 0.0f ? fast_db_to_gain (e) : 1.000001f;
                    float reduction = 0.0f;
                    if (! (u_bound * delayed[i] < bounds.detector))
                    {
                        const float u = fast_db_to_gain (e);
                        const float upL = 2.0f * soft_clip_sine (0.5f * u * dl[i]);
                        const float upR = 2.0f * soft_clip_sine (0.5f * u * dr[i]);
                        reduction = knee_curve (level_db (upL, upR) - t, w, slope);
                    }
                    const float c = reduction > e ? dA : dB;
                    e = (1.0f - c) * reduction + c * e;
                    gain_db[i] = e + makeup;
                }
            }
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                const float a = amount.next();

                // Upward stage: boosts quiet material, but only on the detector path.
                const float v = -120.0f - in_db[i];
                const float boost = knee_curve (v - 120.0f * a, w, 0.95f);
                e = (1.0f - (boost > e ? uA : uB)) * boost + (boost > e ? uA : uB) * e;
                if (boost_limit)
                    e = std::min (e, 30.0f);
                const float u = fast_db_to_gain (e);
                const float upL = 2.0f * soft_clip_sine (0.5f * u * dl[i]);
                const float upR = 2.0f * soft_clip_sine (0.5f * u * dr[i]);

                // Downward stage on the upward stage's output, sharing the envelope.
                const float t = threshold_scale_db * a;
                const float makeup = std::max (0.0f, -t / ratio - 2.0f);
                const float reduction = knee_curve (level_db (upL, upR) - t, w, slope);
                const float c = reduction > e ? dA : dB;
                e = (1.0f - c) * reduction + c * e;
                gain_db[i] = e + makeup;
            }
        }

        apply_db_gains (gain_db, dl, dr, l, r, m);
    }

    envelope_db = e;

    if (clip)
    {
        soft_clip_sine (left, n);
        soft_clip_sine (right, n);
    }
}

OTT2::OTT2()
{
    for (auto* f : { &low_left, &low_right })
        prepare_crossover (*f, sample_rate, low_crossover);
    for (auto* f : { &high_left, &high_right })
        prepare_crossover (*f, sample_rate, high_crossover);
    for (auto* b : { &low, &mid, &high })
        b->prepare (sample_rate);
}

void OTT2::prepare (double rate)
{
    sample_rate = rate;
    for (auto* b : { &low, &mid, &high })
        b->prepare (rate);
    for (auto* f : { &low_left, &low_right })
        prepare_crossover (*f, rate, low_crossover);
    for (auto* f : { &high_left, &high_right })
        prepare_crossover (*f, rate, high_crossover);
}

void OTT2::reset() noexcept
{
    for (auto* f : { &low_left, &low_right, &high_left, &high_right })
        f->reset();
    for (auto* b : { &low, &mid, &high })
        b->reset();
}

void OTT2::process (StereoBuffer& io, int n) noexcept
{
    if (low_split)
    {
        low.set_amount (low_amount);
        split_band (low_left, io.l, low_band.l, n, true);
        split_band (low_right, io.r, low_band.r, n, true);
        low.process (low_band, n);
    }

    if (high_split)
    {
        high.set_amount (high_amount);
        split_band (high_left, io.l, high_band.l, n, false);
        split_band (high_right, io.r, high_band.r, n, false);
        high.process (high_band, n);
    }

    mid.set_amount (mid_amount);
    mid.process (io, n);

    add_bands_back (io, low_band, high_band, low_split, high_split, n);

    if (output_clip)
    {
        soft_clip_sine (io.l, n);
        soft_clip_sine (io.r, n);
    }
}

} // namespace tessaron
