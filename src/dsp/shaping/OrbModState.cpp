/*
 * Splits each channel into an in-phase and a quadrature part, turns that pair towards a
 * modulator's pair, and mixes the result with the in-phase part. The modulator is either the
 * chainsaw or a rotating cosine and sine, and can pass through a Hilbert network of its own. A
 * block goes through the DC blockers, the networks, the mix and then the high-pass. When the
 * modulator cannot be heard, shorter paths do only the work that still matters but keep the
 * oscillator moving, so it is in place when the mix comes back.
 */
#include "dsp/shaping/OrbModState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace tessaron
{

OrbModState::OrbModState()
{
    hp_left.cutoff = hp_right.cutoff = 10.0f;
}

void OrbModState::prepare (double rate, bool band_in_hz) noexcept
{
    sample_rate = rate;
    hp_left.make_butterworth_highpass (rate);
    hp_right.make_butterworth_highpass (rate);
    hp_fine = rate > 48000.0;
    fine_hp.prepare (rate, (double) hp_left.cutoff);
    chainsaw.prepare (rate);
    dc_left.prepare (rate);
    dc_right.prepare (rate);
    for (auto* h : { &hilbert_mod, &hilbert_left, &hilbert_right })
        h->prepare (band_in_hz ? rate : WarpedHilbert::reference_rate, true);
    q_rate = rate;
    if (q_freq > 0.0)
    {
        // With t as the tangent of half the angle turned per sample, 2t / (t * t + 1) is the sine
        // of the whole angle. A quarter of the rate gives qt = 1 and qs = 1, which takes (1, 0) to
        // (0, 1) in one step. The stored frequency means another angle at a new rate, so both are
        // found again here.
        qt = std::tan (3.14159265358979323846 * q_freq / rate);
        qs = 2.0 * qt / (qt * qt + 1.0);
    }
    mix_smoother.prepare (rate);
}

void OrbModState::reset() noexcept
{
    dc_left.reset();
    dc_right.reset();
    hp_left.reset();
    hp_right.reset();
    fine_hp.reset();
    chainsaw.reset();
    // The pair starts on the unit circle; from (0, 0) the rotation, being linear, would never
    // leave zero.
    qx = 1.0;
    qy = 0.0;
    hilbert_mod.reset();
    hilbert_left.reset();
    hilbert_right.reset();
    mix_smoother.set_jump();
}

void OrbModState::set (float amt, float control, float baseHz, float octaveOffset, float offsetHz, float mix) noexcept
{
    amount = amt;
    // Only the modulator in use receives the values, so modulator_from_chainsaw has to be chosen
    // before this call.
    if (modulator_from_chainsaw)
    {
        chainsaw.set (control, octaveOffset, baseHz, offsetHz);
    }
    else
    {
        // For the sine, octaveOffset is added in Hz and not to the exponent: control 1 over 440 Hz
        // with octaveOffset 5 and offsetHz 0 gives 885 Hz.
        const double h = std::clamp (std::pow (2.0, (double) control) * baseHz + offsetHz + octaveOffset, 20.0, 20000.0);
        if (h != q_freq)
        {
            q_freq = h;
            qt = std::tan (3.14159265358979323846 * h / q_rate);
            qs = 2.0 * qt / (qt * qt + 1.0);
        }
    }
    mix_smoother.set_target (mix);
}

bool OrbModState::gives_shifted_input() const noexcept
{
    // Mixed out with a modulator that is not heard: the output is the shifted input itself.
    return ! mix_smoother.is_smoothing() && mix_smoother.get_target() == 0.0f && modulator_from_chainsaw
        && ! modulator_through_hilbert;
}

void OrbModState::process_two (OrbModState& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    other.set_ends_cell (ends_cell);
    if (! (gives_shifted_input() && other.gives_shifted_input()))
    {
        process (io, n);
        other.process (otherIo, n);
        return;
    }
    // process's mixed-out path for both, the four channels' blockers and networks side by side.
    float* const channels[4] = { io.l, io.r, otherIo.l, otherIo.r };
    DCBlocker* const blockers[4] = { &dc_left, &dc_right, &other.dc_left, &other.dc_right };
    DCBlocker::process_four (blockers, channels, n);
    ChainsawOscillator::skip_two (chainsaw, other.chainsaw, n);
    WarpedHilbert* const networks[4] = { &hilbert_left, &hilbert_right, &other.hilbert_left, &other.hilbert_right };
    // Scratch for the quadrature outputs, which are not read here; its size is why the block is
    // taken in pieces of at most kSubBlockSize.
    float unused[4][kSubBlockSize];
    for (int done = 0; done < n; done += kSubBlockSize)
    {
        const int m = std::min (kSubBlockSize, n - done);
        float* const x[4] = { channels[0] + done, channels[1] + done, channels[2] + done, channels[3] + done };
        // The networks' tiny memories flushed after the last piece, as process does.
        WarpedHilbert::process_block_four (networks, x, x, { unused[0], unused[1], unused[2], unused[3] }, m,
                                           ends_cell && done + m >= n);
    }
    // One state on the fine filter is enough to rule out the four-wide float filter; high_pass
    // then picks for each state.
    if (hp_fine || other.hp_fine)
    {
        high_pass (io.l, io.r, n);
        other.high_pass (otherIo.l, otherIo.r, n);
        return;
    }
    Biquad* const highPasses[4] = { &hp_left, &hp_right, &other.hp_left, &other.hp_right };
    Biquad::process_four (highPasses, channels, n);
}

void OrbModState::high_pass (float* l, float* r, int n) noexcept
{
    if (hp_fine)
        fine_hp.process (l, r, n, ends_cell);
    else
        Biquad::process_pair (hp_left, hp_right, l, r, n);
}

void OrbModState::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;

    // chainsaw.skip counts in int, so a longer stretch goes in runs of at most the largest int.
    // The last subtraction may take k below zero, which ends the loop.
    auto chainsaw_skip = [this] (std::int64_t k) {
        for (; k > 0; k -= std::numeric_limits<int>::max())
            chainsaw.skip ((int) std::min<std::int64_t> (k, std::numeric_limits<int>::max()));
    };

    // The mix is settled and hilbert_mod is not in use, so only the chainsaw has to move.
    if (gives_shifted_input())
    {
        chainsaw_skip (n);
        return;
    }

    constexpr std::int64_t stepped = 32768;
    // 40000 samples split into 7232 ahead and a tail of 32768; up to 32768, ahead is 0 and every
    // sample is stepped.
    const auto tail = std::min (n, stepped);
    auto ahead = n - tail;

    if (modulator_from_chainsaw)
        chainsaw_skip (ahead);
    else
    {
        // One step is the linear map (x, y) -> M (x, y); `ahead` steps are M to that power.
        double m[2][2] = { { 1.0 - qt * qs, -qt * (2.0 - qs * qt) }, { qs, 1.0 - qs * qt } };
        double p[2][2] = { { 1.0, 0.0 }, { 0.0, 1.0 } };
        auto times = [] (const double (&a)[2][2], const double (&b)[2][2], double (&out)[2][2]) {
            // The product is built in r first because out is also an operand in the calls below;
            // writing straight into it would spoil entries still to be read.
            double r[2][2];
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    out[i][j] = r[i][j];
        };
        // Power by squaring, one pass per bit of ahead: for 5 (binary 101), p takes M, passes over
        // M^2 and takes M^4, which gives M^5.
        for (; ahead > 0; ahead >>= 1)
        {
            if ((ahead & 1) != 0)
                times (m, p, p);
            times (m, m, m);
        }
        const double x = p[0][0] * qx + p[0][1] * qy, y = p[1][0] * qx + p[1][1] * qy;
        qx = x;
        qy = y;
    }

    for (std::int64_t i = 0; i < tail; ++i)
    {
        if (modulator_from_chainsaw)
        {
            const float s = chainsaw.next();
            if (modulator_through_hilbert)
                hilbert_mod.process (s);
        }
        else
        {
            // A rotation made of three shears, each using the value just computed, so their order
            // matters. The same step stands in process and, multiplied out, in the matrix above;
            // all three must change together.
            const double w = qx - qy * qt;
            qy = w * qs + qy;
            qx = w - qt * qy;
            if (modulator_through_hilbert)
                hilbert_mod.process ((float) qx);
        }
    }

    mix_smoother.skip ((int) std::min<std::int64_t> (n, std::numeric_limits<int>::max()));
}

void OrbModState::process (StereoBuffer& io, int n) noexcept
{
    DCBlocker::process_pair (dc_left, dc_right, io.l, io.r, n);

    // At amount 0 the modulator drops out, and the processed signal is Q itself.
    const float k = 2.0f * amount;
    float* channels[] = { io.l, io.r };
    WarpedHilbert* hilberts[] = { &hilbert_left, &hilbert_right };

    // A mix settled at 0 leaves the processed signal unheard for the whole block.
    const bool silent = ! mix_smoother.is_smoothing() && mix_smoother.get_target() == 0.0f;

    // Narrower than silent: a mixed-out sine, or a modulator feeding hilbert_mod, still needs the
    // loop below to advance its state.
    const bool shifted_only = gives_shifted_input();
    if (shifted_only)
    {
        // (1 - 0) I + 0 x processed; the modulator only moves on (the mix has settled).
        chainsaw.skip (n);
        constexpr int piece = 32;
        float unusedLeft[piece], unusedRight[piece];
        for (int done = 0; done < n; done += piece)
        {
            const int m = std::min (piece, n - done);
            float* l = io.l + done;
            float* r = io.r + done;
            WarpedHilbert::process_block_pair (hilbert_left, hilbert_right, l, r, l, unusedLeft, r, unusedRight, m);
        }
    }

    const int per_sample = shifted_only ? 0 : n;
    for (int i = 0; i < per_sample; ++i)
    {
        float m1, m2;
        if (modulator_from_chainsaw)
        {
            const float s = chainsaw.next();
            if (modulator_through_hilbert)
                std::tie (m1, m2) = hilbert_mod.process (s);
            else
            {
                m1 = s;
                // Puts the modulator on the upper half of the unit circle: s = 0.6 gives m2 = 0.8.
                // The max keeps an s slightly past 1 from putting a negative number under the
                // root.
                m2 = std::sqrt (std::max (0.0f, 1.0f - s * s));
            }
        }
        else
        {
            const double w = qx - qy * qt;
            qy = w * qs + qy;
            qx = w - qt * qy;
            if (modulator_through_hilbert)
                std::tie (m1, m2) = hilbert_mod.process ((float) qx);
            else
            {
                m1 = (float) qx;
                m2 = (float) qy;
            }
        }

        const float mix = mix_smoother.next();
        if (silent)
        {
            // Mixed out: the output is the shifted input itself, (1 - 0) I + 0 x processed.
            for (int c = 0; c < 2; ++c)
                channels[c][i] = hilberts[c]->process (channels[c][i]).first;
            continue;
        }
        for (int c = 0; c < 2; ++c)
        {
            const auto [I, Q] = hilberts[c]->process (channels[c][i]);
            // Audio levels cannot overflow the squares: no library call per sample.
            const float A = std::sqrt (I * I + Q * Q);
            // Silence has no direction: A = 0 leaves u at zero, and the factor A below then gives
            // 0 whatever the modulator does.
            const float uI = A > 0.0f ? I / A : I;
            const float uQ = A > 0.0f ? Q / A : Q;
            const float vI = uI + k * m1, vQ = uQ + k * m2;
            const float len = std::sqrt (vI * vI + vQ * vQ);
            // Only the direction of v counts, scaled back to A, so the result stays within the
            // envelope. I = 0.5, Q = 0, k = 1 and a modulator of (0, 1) give v = (1, 1) and 0.5 /
            // 1.414 = 0.354. Where the modulator cancels u, v is (0, 0) and the division is
            // avoided.
            const float processed = len > 0.0f ? A * vQ / len : A * vQ;
            channels[c][i] = I * (1.0f - mix) + mix * processed;
        }
    }

    if (ends_cell)
    {
        hilbert_left.snap_to_zero();
        hilbert_right.snap_to_zero();
        // Snapping is idempotent: the modulator's transformer needs it only after a block it ran in.
        if (modulator_through_hilbert)
            hilbert_mod.snap_to_zero();
    }
    high_pass (io.l, io.r, n);
}

} // namespace tessaron
