#include "dsp/dynamics/Compressor.h"

#include "dsp/core/Buffer.h"
#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// Below -100 dB the gain is 0; 0 dB is exactly 1, as the library's power gives it.
float curve_db_to_gain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : fast_db_to_gain (db);
}

// Ratios below 1 would turn the curve into an expander whose gain can overflow; the
// smoothers also start at 0, which would divide by zero before the first set_ratio.
float usable_ratio (float r) noexcept
{
    return r >= 1.0f ? r : 1.0f;
}
} // namespace

Compressor::Compressor()
{
    detector.prepare (44100.0);
    detector.set_attack (1.0f);
    detector.set_release (100.0f);
    detector.set_rms (false);
    rebuild_rings (2);
}

int Compressor::samples_for_ms (float ms) const noexcept
{
    return (int) std::nearbyint ((double) ms * sample_rate * 0.001);
}

void Compressor::rebuild_rings (int capacity)
{
    const int delay = std::max (0, samples_for_ms (lookahead_ms));
    ring_left = RingBuffer (capacity, delay);
    ring_right = RingBuffer (capacity, delay);
    // The ramp spans the delay and the sample that leaves it.
    ramp.allocate (ring_left.capacity() + 1);
    ramp.set_length (delay + 1);
}

void Compressor::set_hold_ceiling (bool hold) noexcept
{
    hold_ceiling = hold;
    // Until set, the attack is the constructor's 1 ms.
    detector.set_attack (hold ? 0.0f : (attack_ms < 0.0f ? 1.0f : attack_ms));
    ramp.clear();
}

void Compressor::prepare (double rate)
{
    sample_rate = rate;
    detector.prepare (rate);
    // Below 48 kHz too: an envelope smoother or rougher than at 48 kHz moves the gain with the
    // waveform by another amount, and an asymmetric wave comes out with another DC offset.
    hilbert.prepare (rate, true);
    hilbert_right.prepare (rate, true);
    rebuild_rings (std::max (samples_for_ms (lookahead_ms), 2));
    for (auto* s : { &threshold, &ratio, &knee })
        s->prepare (rate);
}

void Compressor::reset() noexcept
{
    detector.y = 0.0f;
    hilbert.reset();
    hilbert_right.reset();
    for (auto* s : { &threshold, &ratio, &knee })
        s->set_jump();
    ring_left.clear();
    ring_right.clear();
    ramp.clear();
}

void Compressor::set_threshold (float db) noexcept
{
    threshold.set_target (db);
    makeup_db = makeup_for (threshold.get_current(), ratio.get_current());
}

void Compressor::set_ratio (float r) noexcept
{
    ratio.set_target (r);
    makeup_db = makeup_for (threshold.get_current(), ratio.get_current());
}

void Compressor::set_detector (int kind) noexcept
{
    if (kind == 0)
        detector.set_rms (true);
    else if (kind == 1)
        detector.set_rms (false);
}

void Compressor::set_max_lookahead_ms (float ms)
{
    rebuild_rings (std::max (samples_for_ms (ms), 2));
}

void Compressor::set_lookahead_ms (float ms) noexcept
{
    lookahead_ms = ms;
    const int delay = std::max (0, samples_for_ms (ms));
    ring_left.set_delay (delay);
    ring_right.set_delay (delay);
    if (ramp.get_length() != delay + 1)
        ramp.set_length (delay + 1);
}

float Compressor::makeup_for (float t, float r) noexcept
{
    const float base = t + 6.0f;
    return -(base - base / usable_ratio (r));
}

float Compressor::reduction_db (float over, float r, float w) noexcept
{
    r = usable_ratio (r);
    if (w > 0.0f && over > -0.5f * w && over < 0.5f * w)
    {
        const float h = (0.5f * w + over) / w;
        const float s = (3.0f - 2.0f * h) * h * h;
        return s * (over - over / r);
    }
    return over > 0.0f ? over - over / r : 0.0f;
}

float Compressor::quiet_level_below (float t, float w) noexcept
{
    if (t != quiet.threshold || w != quiet.knee)
    {
        quiet.threshold = t;
        quiet.knee = w;
        // reduction_db is 0 up to the edge of its knee (its threshold without one); levels are
        // floored at -100 dB, so an edge at the floor or below is never shown to be clear of it.
        const double edge_db = (double) t - (w > 0.0f ? 0.5 * (double) w : 0.0) - 0.05;
        quiet.level = std::isfinite (edge_db) && edge_db > -99.0 && edge_db < 200.0 ? (float) std::pow (10.0, edge_db / 20.0)
                                                                                    : -1.0f;
    }
    return quiet.level;
}

void Compressor::process (float* left, float* right, int n) noexcept
{
    // Chunks of a sub-block: the analytic pairs and the level conversions run over arrays, the
    // ballistics and the gain computer sample by sample.
    float p[kSubBlockSize], q[kSubBlockSize], level[kSubBlockSize];
    for (int start = 0; start < n; start += kSubBlockSize)
    {
        const int m = std::min (kSubBlockSize, n - start);
        float* l = left + start;
        float* r = right + start;

        hilbert.process_block (l, p, q, m);
        magnitudes (p, q, level, m);
        if (detect_louder_channel)
        {
            float right_level[kSubBlockSize];
            hilbert_right.process_block (r, p, q, m);
            magnitudes (p, q, right_level, m);
            for (int i = 0; i < m; ++i)
                level[i] = std::max (level[i], right_level[i]);
        }
        if (hold_ceiling)
        {
            // The all-pass pair lags a sharp onset by a few samples; the sample itself does not.
            for (int i = 0; i < m; ++i)
                level[i] = std::max (level[i], std::abs (l[i]));
            if (detect_louder_channel)
                for (int i = 0; i < m; ++i)
                    level[i] = std::max (level[i], std::abs (r[i]));
        }
        detector.run (level, m);

        // Settled curve settings: below the curve's edge (held back from it by more than the fast
        // logarithm errs) no reduction is computed, and the make-up is the same throughout.
        if (shortcuts && ! hold_ceiling && threshold.steps_left <= 0 && ratio.steps_left <= 0 && knee.steps_left <= 0)
        {
            const float t = threshold.get_target(), ratio_now = ratio.get_target(), w = knee.get_target();
            const float quiet = quiet_level_below (t, w);
            if (automatic_makeup && (t != makeup_threshold || ratio_now != makeup_ratio))
            {
                makeup_threshold = t;
                makeup_ratio = ratio_now;
                makeup_db = makeup_for (t, ratio_now);
                makeup_gain = curve_db_to_gain (makeup_db);
            }
            const float after = automatic_makeup ? makeup_gain : 1.0f;
            float gain[kSubBlockSize];
            for (int i = 0; i < m; ++i)
            {
                float g = 1.0f;
                if (! (level[i] < quiet))
                {
                    const float db = level[i] > 0.0f ? std::max (-100.0f, fast_gain_to_db (level[i])) : -100.0f;
                    const float reduction = reduction_db (db - t, ratio_now, w);
                    g = reduction == 0.0f ? 1.0f : curve_db_to_gain (-reduction);
                }
                gain[i] = g;
            }
            ring_left.delay_block (l, m);
            ring_right.delay_block (r, m);
            if (automatic_makeup)
                for (int i = 0; i < m; ++i)
                {
                    l[i] = (l[i] * gain[i]) * after;
                    r[i] = (r[i] * gain[i]) * after;
                }
            else
                for (int i = 0; i < m; ++i)
                {
                    l[i] *= gain[i];
                    r[i] *= gain[i];
                }
            continue;
        }

        for (int i = 0; i < m; ++i)
            level[i] = level[i] > 0.0f ? std::max (-100.0f, fast_gain_to_db (level[i])) : -100.0f;

        for (int i = 0; i < m; ++i)
        {
            const float t = threshold.next();
            const float ratio_now = ratio.next();
            const float w = knee.next();

            // No reduction is a gain of exactly 1.
            float reduction = reduction_db (level[i] - t, ratio_now, w);
            if (hold_ceiling)
                reduction = ramp.next (reduction);
            const float g = reduction == 0.0f ? 1.0f : curve_db_to_gain (-reduction);

            ring_left.push (l[i]);
            ring_right.push (r[i]);
            float outL = ring_left.pop() * g;
            float outR = ring_right.pop() * g;

            if (automatic_makeup)
            {
                // The make-up only moves while the threshold or ratio ramps.
                if (t != makeup_threshold || ratio_now != makeup_ratio)
                {
                    makeup_threshold = t;
                    makeup_ratio = ratio_now;
                    makeup_db = makeup_for (t, ratio_now);
                    makeup_gain = curve_db_to_gain (makeup_db);
                }
                outL *= makeup_gain;
                outR *= makeup_gain;
            }

            l[i] = outL;
            r[i] = outR;
        }
    }

    hilbert.snap_to_zero();
    hilbert_right.snap_to_zero();
    detector.snap_to_zero();
}

} // namespace tessaron
