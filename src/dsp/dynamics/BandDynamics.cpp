/*
 * Applies one smoothed gain to both channels of a band, computed from the louder one so that the
 * stereo balance holds. The sign of control picks downward or upward compression for the whole
 * block. Both paths smooth the same gain_db, so it carries over between blocks and across a change
 * of sign.
 */
#include "dsp/dynamics/BandDynamics.h"

#include "dsp/core/FastLog.h"
#include "dsp/dynamics/KneeCurve.h"
#include "dsp/shaping/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// This is -120 dB, which keeps the logarithm finite on silence.
constexpr float kLevelFloor = 0.000001f;

float coefficient (double rate, float ms) noexcept
{
    // One-pole coefficient: after ms milliseconds 1/e of the distance is left. 20 ms at 48 kHz
    // gives exp (-1/960), about 0.999.
    return (float) std::exp (-1.0 / (rate * (double) ms * 0.001));
}

} // namespace

void BandDynamics::process (StereoBuffer& io, int n) noexcept
{
    if (sample_rate <= 0.0)
        return;

    if (control >= 0.0f)
        process_downward (io.l, io.r, n);
    else
        process_upward (io.l, io.r, n);

    if (clip)
    {
        soft_clip_sine (io.l, n);
        soft_clip_sine (io.r, n);
    }
}

void BandDynamics::process_downward (float* left, float* right, int n) noexcept
{
    const float a = coefficient (sample_rate, attack_ms);
    const float b = coefficient (sample_rate, release_ms);
    const float t = threshold_db * control;
    // A threshold of -60 dB at control 0.5 gives t = -30, and with ratio 2 a make-up of 13 dB.
    const float makeup = std::max (0.0f, -t / ratio - 2.0f);
    const float slope = 1.0f / ratio - 1.0f;

    for (int i = 0; i < n; ++i)
    {
        const float x = fast_gain_to_db (std::max ({ std::abs (left[i]), std::abs (right[i]), kLevelFloor }));
        const float g = knee_curve (x - t, knee_db, slope);
        const float c = g > gain_db ? a : b;
        gain_db = (1.0f - c) * g + c * gain_db;
        const float gain = fast_db_to_gain (gain_db + makeup);
        left[i] *= gain;
        right[i] *= gain;
    }
}

void BandDynamics::process_upward (float* left, float* right, int n) noexcept
{
    const float a = coefficient (sample_rate, 400.0f);
    const float b = coefficient (sample_rate, 450.0f);
    const float floorDb = 120.0f * control;

    for (int i = 0; i < n; ++i)
    {
        const float m = std::max ({ std::abs (left[i]), std::abs (right[i]), kLevelFloor });
        // An exact comparison works because max returns the floor itself for anything quieter.
        if (m == kLevelFloor)
        {
            // Saturates: only "more than kSilenceReset" matters, and an endless count would overflow.
            if (silent_count <= kSilenceReset)
                ++silent_count;
        }
        else
        {
            // The boost keeps building during silence and would hit the returning sound at full
            // strength.
            if (silent_count > kSilenceReset)
                gain_db = 0.0f;
            silent_count = 0;
        }

        const float v = -120.0f - fast_gain_to_db (m);
        // The difference is how far the level lies below the point set by control: at -0.5 that is
        // -60 dB, so a level of -80 dB gives 20.
        const float g = knee_curve (v - floorDb, knee_db, 0.95f);
        const float c = g > gain_db ? a : b;
        gain_db = (1.0f - c) * g + c * gain_db;
        const float gain = fast_db_to_gain (gain_db);
        left[i] *= gain;
        right[i] *= gain;
    }
}

} // namespace tessaron
