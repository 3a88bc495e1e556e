#include "engine/filter/models/MoogFilter.h"
#include "engine/filter/models/MoogKernel.h"
#include "engine/filter/models/FilterModelParts.h"

#include "dsp/shaping/Waveshapers.h"
#include "dsp/shaping/SoftClip.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

MoogFilter::MoogFilter()
    : T_A (std::pow (D, -1.2221125f)),
      F (0.04f * D + 0.96f),
      T_B (std::pow (D, -0.8f)),
      F_c (std::pow (0.04f * D + 0.96f, -1.2221125f))
{
}

void MoogFilter::set_cutoff (float cutoffHz) noexcept
{
    cutoff = cutoffHz;
    if (cutoffHz > 0.0f && sample_rate > 0.0)
        pole.set_target (pole_of.get (minus_two_pi_over_rate * cutoffHz, [] (float a) { return std::exp (a); }));
}

void MoogFilter::set_resonance (float r) noexcept
{
    resonance = r;
    res.set_target (0.9f * r + 0.1f);
}

void MoogFilter::reset_to (float cutoffHz, float r) noexcept
{
    pole.set_jump();
    res.set_jump();
    set_cutoff (cutoffHz);
    set_resonance (r);
    reset();
}

void MoogFilter::reset() noexcept
{
    t = 0.0f;
    std::fill (std::begin (s), std::end (s), 0.0f);
    std::fill (std::begin (previous_in), std::end (previous_in), 0.0f);
}

void MoogFilter::prepare (double rate)
{
    if (rate == sample_rate || rate <= 0.0)
        return;

    sample_rate = rate;
    pole.prepare (rate);
    res.prepare (rate);
    minus_two_pi_over_rate = (float) (-2.0 * kPi / rate);
    set_cutoff (cutoff);
}

template <bool FormB>
float MoogFilter::tick (float x) noexcept
{
    const float p = pole.next();
    const float e = res.next();
    const Step k = step_of (p, e, FormB ? T_B : T_A);

    float a, h;
    if constexpr (FormB)
    {
        constexpr float q = (21.0f - D) * 0.05f;
        a = soft_clip_cubic (fast_tanh (D * x) * (1.0f - q) + q * x);
        h = soft_clip_cubic (fast_tanh (F * s[3]) * (1.0f - q) + q * s[3]);
    }
    else
    {
        a = fast_tanh (D * x);
        h = fast_tanh (F * s[3]);
    }
    // The input's share is ready before the feedback's curve: one product and one difference
    // after it.
    t = a * k.drive - k.feedback * h;

    float in = t;
    for (int i = 0; i < 4; ++i)
    {
        // The pole's own memory and the last input are known a sample ahead; only the new
        // input's product waits for the stage before.
        s[i] = (p * s[i] + k.last * previous_in[i]) + k.next * in;
        previous_in[i] = in;
        in = s[i];
    }
    return 1.2f * s[1];
}

void MoogFilter::process_a (const float* source, float* destination, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] = tick<false> (source[i]);
}

void MoogFilter::process_pair (FilterModel& rightModel, float* left, float* rightChannel, int n) noexcept
{
    auto& right = static_cast<MoogFilter&> (rightModel);
    for (int i = 0; i < n; ++i)
    {
        left[i] = tick<false> (left[i]);
        rightChannel[i] = right.tick<false> (rightChannel[i]);
    }
}

void MoogFilter::process_two (FilterModel& rightModel, FilterModel& otherLeft, FilterModel& otherRight, float* left,
                              float* rightChannel, float* otherL, float* otherR, int n) noexcept
{
    auto& right = static_cast<MoogFilter&> (rightModel);
    auto& oL = static_cast<MoogFilter&> (otherLeft);
    auto& oR = static_cast<MoogFilter&> (otherRight);
    for (int i = 0; i < n; ++i)
    {
        left[i] = tick<false> (left[i]);
        rightChannel[i] = right.tick<false> (rightChannel[i]);
        otherL[i] = oL.tick<false> (otherL[i]);
        otherR[i] = oR.tick<false> (otherR[i]);
    }
}

void MoogFilter::process_b (const float* source, float* destination, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] = tick<true> (source[i]);
}

namespace
{
// fast_tanh and soft_clip_cubic lane by lane: the same operations in the same order, the
// branches taken as masks (NaN takes the branches it takes in the scalar forms).
inline __m128 select (__m128 mask, __m128 yes, __m128 no) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no));
}

inline __m128 soft_clip_cubic_lanes (__m128 x) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 negative = _mm_cmplt_ps (x, _mm_setzero_ps());
    const __m128 a = select (negative, _mm_xor_ps (x, sign), x);
    const __m128 curve =
        _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (_mm_set1_ps (1.0f), _mm_div_ps (a, _mm_set1_ps (3.0f))), a), a),
                    _mm_set1_ps (1.0f / 3.0f));
    __m128 y = select (_mm_cmplt_ps (a, _mm_set1_ps (2.0f)), curve, _mm_set1_ps (5.0f / 3.0f));
    y = select (_mm_cmple_ps (a, _mm_set1_ps (1.0f)), a, y);
    return select (negative, _mm_xor_ps (y, sign), y);
}

// The second-form ladder's step after its curves, lane by lane: from the curved input a and the
// curved feedback h with the step's factors k (p, the two drives, the poles' two shares), the
// drive t and the four poles move on; gives the output.
[[gnu::always_inline]] inline __m128 ladder_steps (const __m128* k, __m128 a, __m128 h, __m128& t, __m128 (&st)[4],
                                                   __m128 (&prev)[4]) noexcept
{
    t = _mm_sub_ps (_mm_mul_ps (a, k[1]), _mm_mul_ps (k[2], h));
    __m128 in = t;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
    {
        st[j] = _mm_add_ps (_mm_add_ps (_mm_mul_ps (k[0], st[j]), _mm_mul_ps (k[3], prev[j])), _mm_mul_ps (k[4], in));
        prev[j] = in;
        in = st[j];
    }
    return _mm_mul_ps (_mm_set1_ps (1.2f), st[1]);
}
} // namespace

// A pair of second-form ladders (left, right) in lanes 0 and 1, each lane the scalar tick.
struct MoogFilter::Lanes
{
    static constexpr float q = (21.0f - D) * 0.05f;
    MoogFilter& l;
    MoogFilter& r;
    __m128 st[4], prev[4], tv;
    // p, the two drives and the poles' two shares; settled smoothers give their targets all
    // block long, and the step's factors with them.
    __m128 settled[5];
    bool gliding;

    static __m128 pair (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); }

    void factors (float pl, float el, float pr, float er, __m128 (&out)[5]) const noexcept
    {
        const Step a = l.step_of (pl, el, T_B_of (l)), b = r.step_of (pr, er, T_B_of (r));
        out[0] = pair (pl, pr);
        out[1] = pair (a.drive, b.drive);
        out[2] = pair (a.feedback, b.feedback);
        out[3] = pair (a.last, b.last);
        out[4] = pair (a.next, b.next);
    }
    static float T_B_of (const MoogFilter& f) noexcept { return f.T_B; }

    Lanes (MoogFilter& left, MoogFilter& right) noexcept
        : l (left),
          r (right)
    {
        for (int k = 0; k < 4; ++k)
        {
            st[k] = pair (l.s[k], r.s[k]);
            prev[k] = pair (l.previous_in[k], r.previous_in[k]);
        }
        tv = pair (l.t, r.t);
        gliding = l.pole.is_smoothing() || l.res.is_smoothing() || r.pole.is_smoothing() || r.res.is_smoothing();
        factors (l.pole.get_target(), l.res.get_target(), r.pole.get_target(), r.res.get_target(), settled);
    }

    // One sample of both channels, in place.
    void tick (float& left, float& right) noexcept
    {
        const __m128 oneMinusQ = _mm_set1_ps (1.0f - q), qv = _mm_set1_ps (q);
        // The input's curve and the feedback's curve share the lanes of one vector: the input's
        // in lanes 0 and 1, the feedback's in 2 and 3.
        const __m128 gains = _mm_movelh_ps (_mm_set1_ps (D), _mm_set1_ps (l.F));
        __m128 gliding_step[5];
        const __m128* k = settled;
        if (gliding)
        {
            const float pl = l.pole.next(), el = l.res.next();
            const float pr = r.pole.next(), er = r.res.next();
            factors (pl, el, pr, er, gliding_step);
            k = gliding_step;
        }
        const __m128 x = pair (left, right);

        const __m128 both = _mm_movelh_ps (x, st[3]);
        const __m128 curved = soft_clip_cubic_lanes (
            _mm_add_ps (_mm_mul_ps (fast_tanh_lanes (_mm_mul_ps (gains, both)), oneMinusQ), _mm_mul_ps (qv, both)));
        alignas (16) float out[4];
        _mm_store_ps (out, ladder_steps (k, curved, _mm_movehl_ps (curved, curved), tv, st, prev));
        left = out[0];
        right = out[1];
    }

    void store() noexcept
    {
        alignas (16) float lanes[4];
        auto unpack = [&lanes] (__m128 v, float& a, float& b) {
            _mm_store_ps (lanes, v);
            a = lanes[0];
            b = lanes[1];
        };
        unpack (tv, l.t, r.t);
        for (int k = 0; k < 4; ++k)
        {
            unpack (st[k], l.s[k], r.s[k]);
            unpack (prev[k], l.previous_in[k], r.previous_in[k]);
        }
    }
};

void MoogFilter::process_b_pair (MoogFilter& right, float* left, float* rightChannel, int n) noexcept
{
    if (! gliding() && ! right.gliding())
    {
        // Settled factors: the four-lane kernel, whose input curves run over the block first, with
        // two silent lanes beside the pair (factors and memories zero, fed and giving zeros); far
        // fewer operations than the pair's ticks, the same samples.
        MoogFilter* const two[2] = { this, &right };
        MoogQuadLanes quad;
        to_lanes (two, 2, quad);
        alignas (16) float silent[2][kSubBlockSize] {};
        for (int done = 0; done < n; done += kSubBlockSize)
        {
            float* const part[4] = { left + done, rightChannel + done, silent[0], silent[1] };
            moog_quad_run (quad, part, std::min (kSubBlockSize, n - done));
        }
        from_lanes (quad, two, 2);
        return;
    }
    Lanes lanes (*this, right);
    for (int i = 0; i < n; ++i)
        lanes.tick (left[i], rightChannel[i]);
    lanes.store();
}

// Two voices' pairs of second-form ladders, the four models in the four lanes (first voice left
// and right, second voice left and right), each lane the scalar tick. The inputs' curves take one
// vector and the feedbacks' another.
struct MoogFilter::Quad
{
    static constexpr float q = (21.0f - D) * 0.05f;
    MoogFilter* f[4];
    __m128 st[4], prev[4], tv, feedback_gains;
    __m128 settled[5];
    bool gliding = false;

    template <typename Get>
    static __m128 lanes (Get&& get) noexcept
    {
        return _mm_setr_ps (get (0), get (1), get (2), get (3));
    }

    // The step's factors of the four lanes from each one's pole and resonance.
    void factors (const float (&p)[4], const float (&e)[4], __m128 (&out)[5]) const noexcept
    {
        Step k[4];
        for (int c = 0; c < 4; ++c)
            k[c] = f[c]->step_of (p[c], e[c], f[c]->T_B);
        out[0] = lanes ([&] (int c) { return p[c]; });
        out[1] = lanes ([&] (int c) { return k[c].drive; });
        out[2] = lanes ([&] (int c) { return k[c].feedback; });
        out[3] = lanes ([&] (int c) { return k[c].last; });
        out[4] = lanes ([&] (int c) { return k[c].next; });
    }

    Quad (MoogFilter& a, MoogFilter& b, MoogFilter& c, MoogFilter& d) noexcept
        : f { &a, &b, &c, &d }
    {
        for (int k = 0; k < 4; ++k)
        {
            st[k] = lanes ([&] (int c) { return f[c]->s[k]; });
            prev[k] = lanes ([&] (int c) { return f[c]->previous_in[k]; });
        }
        tv = lanes ([&] (int c) { return f[c]->t; });
        // Each voice's feedback curve takes its left model's gain, as a pair's does.
        feedback_gains = _mm_setr_ps (a.F, a.F, c.F, c.F);
        float p[4], e[4];
        for (int c = 0; c < 4; ++c)
        {
            gliding = gliding || f[c]->pole.is_smoothing() || f[c]->res.is_smoothing();
            p[c] = f[c]->pole.get_target();
            e[c] = f[c]->res.get_target();
        }
        factors (p, e, settled);
    }

    void tick (float* const (&io)[4], int i) noexcept
    {
        const __m128 oneMinusQ = _mm_set1_ps (1.0f - q), qv = _mm_set1_ps (q);
        __m128 gliding_step[5];
        const __m128* k = settled;
        if (gliding)
        {
            // A voice whose smoothers have settled gives its targets, as its pair's settled factors.
            float p[4], e[4];
            for (int c = 0; c < 4; ++c)
            {
                p[c] = f[c]->pole.next();
                e[c] = f[c]->res.next();
            }
            factors (p, e, gliding_step);
            k = gliding_step;
        }
        const __m128 x = _mm_setr_ps (io[0][i], io[1][i], io[2][i], io[3][i]);
        auto curve = [&] (__m128 gains, __m128 v) {
            return soft_clip_cubic_lanes (
                _mm_add_ps (_mm_mul_ps (fast_tanh_lanes (_mm_mul_ps (gains, v)), oneMinusQ), _mm_mul_ps (qv, v)));
        };
        alignas (16) float out[4];
        _mm_store_ps (out, ladder_steps (k, curve (_mm_set1_ps (D), x), curve (feedback_gains, st[3]), tv, st, prev));
        for (int c = 0; c < 4; ++c)
            io[c][i] = out[c];
    }

    void store() noexcept
    {
        alignas (16) float v[4];
        auto unpack = [&] (__m128 x, auto&& to) {
            _mm_store_ps (v, x);
            for (int c = 0; c < 4; ++c)
                to (*f[c]) = v[c];
        };
        unpack (tv, [] (MoogFilter& m) -> float& { return m.t; });
        for (int k = 0; k < 4; ++k)
        {
            unpack (st[k], [k] (MoogFilter& m) -> float& { return m.s[k]; });
            unpack (prev[k], [k] (MoogFilter& m) -> float& { return m.previous_in[k]; });
        }
    }
};

void MoogFilter::process_b_two (MoogFilter& right, MoogFilter& otherLeft, MoogFilter& otherRight, float* left,
                                float* rightChannel, float* otherL, float* otherR, int n) noexcept
{
    MoogFilter* const four[4] = { this, &right, &otherLeft, &otherRight };
    float* const io[4] = { left, rightChannel, otherL, otherR };
    bool gliding = false;
    for (auto* f : four)
        gliding = gliding || f->pole.is_smoothing() || f->res.is_smoothing();
    if (gliding)
    {
        Quad quad (*this, right, otherLeft, otherRight);
        for (int i = 0; i < n; ++i)
            quad.tick (io, i);
        quad.store();
        return;
    }

    // Settled factors all block long: the vector kernel, its input curves over the block first.
    MoogQuadLanes lanes;
    to_lanes (four, 4, lanes);
    for (int done = 0; done < n; done += kSubBlockSize)
    {
        float* const part[4] = { left + done, rightChannel + done, otherL + done, otherR + done };
        moog_quad_run (lanes, part, std::min (kSubBlockSize, n - done));
    }
    from_lanes (lanes, four, 4);
}

void MoogFilter::process_b_four (MoogFilter* const (&ladders)[8], float* const (&io)[8], int n) noexcept
{
    bool gliding = false;
    for (auto* f : ladders)
        gliding = gliding || f->gliding();
    if (gliding)
    {
        ladders[0]->process_b_two (*ladders[1], *ladders[2], *ladders[3], io[0], io[1], io[2], io[3], n);
        ladders[4]->process_b_two (*ladders[5], *ladders[6], *ladders[7], io[4], io[5], io[6], io[7], n);
        return;
    }
    MoogQuadLanes lanes;
    to_lanes (ladders, 8, lanes);
    for (int done = 0; done < n; done += kSubBlockSize)
    {
        auto at = [&] (int c) { return io[c] + done; };
        float* const part[8] = { at (0), at (1), at (2), at (3), at (4), at (5), at (6), at (7) };
        moog_eight_run (lanes, part, std::min (kSubBlockSize, n - done));
    }
    from_lanes (lanes, ladders, 8);
}

void MoogFilter::to_lanes (MoogFilter* const* ladders, int count, MoogQuadLanes& lanes) noexcept
{
    // The lanes are filled as Quad fills its vectors: each voice's feedback curve takes its left
    // model's gain.
    for (int c = 0; c < count; ++c)
    {
        const MoogFilter& f = *ladders[c];
        const float p = f.pole.get_target();
        const Step k = f.step_of (p, f.res.get_target(), f.T_B);
        lanes.k[0][c] = p;
        lanes.k[1][c] = k.drive;
        lanes.k[2][c] = k.feedback;
        lanes.k[3][c] = k.last;
        lanes.k[4][c] = k.next;
        lanes.feedback_gain[c] = ladders[c - c % 2]->F;
        for (int j = 0; j < 4; ++j)
        {
            lanes.st[j][c] = f.s[j];
            lanes.prev[j][c] = f.previous_in[j];
        }
        lanes.t[c] = f.t;
    }
    lanes.input_gain = D;
    lanes.mix = Quad::q;
    lanes.rest = 1.0f - Quad::q;
}

void MoogFilter::from_lanes (const MoogQuadLanes& lanes, MoogFilter* const* ladders, int count) noexcept
{
    for (int c = 0; c < count; ++c)
    {
        MoogFilter& f = *ladders[c];
        for (int j = 0; j < 4; ++j)
        {
            f.s[j] = lanes.st[j][c];
            f.previous_in[j] = lanes.prev[j][c];
        }
        f.t = lanes.t[c];
    }
}

} // namespace tessaron
