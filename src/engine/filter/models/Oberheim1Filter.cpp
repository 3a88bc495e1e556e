#include "engine/filter/models/Oberheim1Filter.h"
#include "engine/filter/models/OberheimKernel.h"
#include "engine/filter/models/FilterModelParts.h"

#include "dsp/shaping/Waveshapers.h"
#include "dsp/shaping/SoftClip.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaron
{

void Oberheim1Filter::compute (double, double g, double r) noexcept
{
    // The factors depend on g and r alone: the same bits as last time leave them as they are.
    const double key[2] = { g, r };
    if (std::memcmp (key, computed_for, sizeof key) == 0)
        return;
    std::memcpy (computed_for, key, sizeof key);
    const double h = 1.0 / (1.0 + g);
    G = g * h;
    beta[0] = G * G * G * h;
    beta[1] = G * G * h;
    beta[2] = G * h;
    beta[3] = h;
    m = r;
    K = ((9.0 * r + 1.0) - 1.0) * 4.0 / 9.0;
    Gamma = G * G * G * G;
    alpha0 = 1.0 / (1.0 + K * Gamma);
    drive_in = (1.0 + K) * alpha0;
    drive_sum = K * alpha0;
    keep = 1.0 - G;
}

void Oberheim1Filter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double Oberheim1Filter::tick (double x) noexcept
{
    double S = 0.0;
    for (int i = 0; i < 4; ++i)
        S += clamp2 (beta[i] * z[i]);

    // The input's share is ready before the feedback sum: one product and one difference after it.
    const double u = tanh_d (drive_in * x - drive_sum * S);
    double in = u + m * clamp2 (beta[0] * z[0]);
    double y = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        // The trapezoidal pole with its memory's share known a sample ahead: one product and one
        // sum behind the stage before; its memory moves on by twice the step, 2y - z.
        y = keep * z[i] + G * in;
        z[i] = y + (y - z[i]);
        if (i < 3)
            in = y + m * clamp2 (beta[i + 1] * z[i + 1]);
    }
    return y;
}

namespace
{
// fast_tanh on two doubles as the scalar path computes it: rounded to float, the float curve,
// widened back.
inline __m128d tanh_pair (__m128d x) noexcept
{
    const __m128 f = _mm_cvtpd_ps (x);
    const __m128 f2 = _mm_mul_ps (f, f);
    const __m128 numerator = _mm_add_ps (_mm_set1_ps (945.0f), _mm_mul_ps (f2, _mm_add_ps (_mm_set1_ps (105.0f), f2)));
    const __m128 denominator = _mm_add_ps (_mm_set1_ps (945.0f),
                                           _mm_mul_ps (f2,
                                                       _mm_add_ps (_mm_set1_ps (420.0f), _mm_mul_ps (_mm_set1_ps (15.0f), f2))));
    __m128 y = _mm_div_ps (_mm_mul_ps (f, numerator), denominator);
    const __m128 above = _mm_cmpgt_ps (f, _mm_set1_ps (3.647f));
    const __m128 below = _mm_cmplt_ps (f, _mm_set1_ps (-3.647f));
    y = _mm_or_ps (_mm_and_ps (below, _mm_set1_ps (-1.0f)), _mm_andnot_ps (below, y));
    y = _mm_or_ps (_mm_and_ps (above, _mm_set1_ps (1.0f)), _mm_andnot_ps (above, y));
    return _mm_cvtps_pd (y);
}

// clamp2 on two lanes: max (-2, v) is "v < -2 ? -2 : v", min (2, t) is "t > 2 ? 2 : t".
inline __m128d clamp2_pair (__m128d v) noexcept
{
    return _mm_min_pd (_mm_set1_pd (2.0), _mm_max_pd (_mm_set1_pd (-2.0), v));
}

inline __m128d one_pole_pair (__m128d x, __m128d G, __m128d keep, __m128d& z) noexcept
{
    const __m128d y = _mm_add_pd (_mm_mul_pd (keep, z), _mm_mul_pd (G, x));
    z = _mm_add_pd (y, _mm_sub_pd (y, z));
    return y;
}

inline __m128d pair_of (double left, double right) noexcept
{
    return _mm_set_pd (right, left);
}
} // namespace

// A pair of models (left, right) in the two lanes of double vectors, each lane the scalar tick.
struct Oberheim1Filter::Lanes
{
    __m128d g, mm, kp, dIn, dSum, b[4], zz[4];

    Lanes (const Oberheim1Filter& l, const Oberheim1Filter& r) noexcept
        : g (pair_of (l.G, r.G)),
          mm (pair_of (l.m, r.m)),
          kp (pair_of (l.keep, r.keep)),
          dIn (pair_of (l.drive_in, r.drive_in)),
          dSum (pair_of (l.drive_sum, r.drive_sum))
    {
        for (int i = 0; i < 4; ++i)
        {
            b[i] = pair_of (l.beta[i], r.beta[i]);
            zz[i] = pair_of (l.z[i], r.z[i]);
        }
    }

    void store (Oberheim1Filter& l, Oberheim1Filter& r) const noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            alignas (16) double lanes[2];
            _mm_store_pd (lanes, zz[i]);
            l.z[i] = lanes[0];
            r.z[i] = lanes[1];
        }
    }

    // One oversampled sample of both channels.
    __m128d tick (__m128d x) noexcept
    {
        __m128d S = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            S = _mm_add_pd (S, clamp2_pair (_mm_mul_pd (b[i], zz[i])));

        const __m128d drive = _mm_sub_pd (_mm_mul_pd (dIn, x), _mm_mul_pd (dSum, S));
        const __m128d u = tanh_pair (drive);
        __m128d in = _mm_add_pd (u, _mm_mul_pd (mm, clamp2_pair (_mm_mul_pd (b[0], zz[0]))));
        __m128d y = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
        {
            y = one_pole_pair (in, g, kp, zz[i]);
            if (i < 3)
                in = _mm_add_pd (y, _mm_mul_pd (mm, clamp2_pair (_mm_mul_pd (b[i + 1], zz[i + 1]))));
        }
        return y;
    }
};

namespace
{
inline __m128d widened (const StereoBuffer& up, int s) noexcept
{
    return _mm_cvtps_pd (_mm_setr_ps (up.l[s], up.r[s], 0.0f, 0.0f));
}

inline void narrowed (__m128d y, StereoBuffer& up, int s) noexcept
{
    alignas (16) float out[4];
    _mm_store_ps (out, _mm_cvtpd_ps (y));
    up.l[s] = out[0];
    up.r[s] = out[1];
}
} // namespace

void Oberheim1Filter::process_pair (FilterModel& rightModel, float* l, float* r, int n) noexcept
{
    auto& right = static_cast<Oberheim1Filter&> (rightModel);
    DCBlocker::process_pair (dc_blocker, right.dc_blocker, l, r, n);
    auto up = oversampler.process_up (l, r, n);
    Lanes lanes (*this, right);
    for (int s = 0; s < up.size(); ++s)
        narrowed (lanes.tick (widened (up, s)), up, s);
    lanes.store (*this, right);
    oversampler.process_down (l, r, n);
}

void Oberheim1Filter::process_two (FilterModel& rightModel, FilterModel& otherLeft, FilterModel& otherRight, float* l, float* r,
                                   float* ol, float* orr, int n) noexcept
{
    auto& right = static_cast<Oberheim1Filter&> (rightModel);
    auto& oL = static_cast<Oberheim1Filter&> (otherLeft);
    auto& oR = static_cast<Oberheim1Filter&> (otherRight);
    DCBlocker* const blockers[4] = { &dc_blocker, &right.dc_blocker, &oL.dc_blocker, &oR.dc_blocker };
    float* const channels[4] = { l, r, ol, orr };
    DCBlocker::process_four (blockers, channels, n);
    // Both voices' recursions in the lanes of one loop: the four models side by side.
    Oberheim1Filter* four[4] = { this, &right, &oL, &oR };
    OberheimQuad quad;
    for (int c = 0; c < 4; ++c)
    {
        const auto& f = *four[c];
        quad.g[c] = f.G;
        quad.m[c] = f.m;
        quad.keep[c] = f.keep;
        quad.drive_in[c] = f.drive_in;
        quad.drive_sum[c] = f.drive_sum;
        for (int i = 0; i < 4; ++i)
        {
            quad.beta[i][c] = f.beta[i];
            quad.z[i][c] = f.z[i];
        }
    }
    auto keepMemories = [&] {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i)
                four[c]->z[i] = quad.z[i][c];
    };

    if (float* frames = Oversampler::process_up_frames (oversampler, l, r, oL.oversampler, ol, orr, n))
    {
        oberheim_quad_run_frames (quad, frames, 2 * std::min (n, kSubBlockSize));
        keepMemories();
        Oversampler::process_down_frames (oversampler, l, r, oL.oversampler, ol, orr, n);
        return;
    }

    auto up = oversampler.process_up (l, r, n);
    auto oup = oL.oversampler.process_up (ol, orr, n);
    const int s = std::min (up.size(), oup.size());
    oberheim_quad_run (quad, up.l, up.r, oup.l, oup.r, s);
    keepMemories();

    Lanes lanes (*this, right), other (oL, oR);
    for (int k = s; k < up.size(); ++k)
        narrowed (lanes.tick (widened (up, k)), up, k);
    for (int k = s; k < oup.size(); ++k)
        narrowed (other.tick (widened (oup, k)), oup, k);
    lanes.store (*this, right);
    other.store (oL, oR);
    oversampler.process_down (l, r, n);
    oL.oversampler.process_down (ol, orr, n);
}

void Oberheim1Filter::clear() noexcept
{
    std::fill (std::begin (z), std::end (z), 0.0);
}

} // namespace tessaron
