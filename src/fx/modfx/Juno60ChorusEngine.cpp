/*
 * Runs a stereo chorus in place: one triangle LFO sweeps a delay line per channel, and the
 * filtered wet signal is crossfaded with the dry one. A mode is turned into delays in samples and
 * an LFO step, which depend on the rate, so prepare works them out again for the stored mode.
 * process and skip share one rule for the triangle, a held sample at each turn, and a change to it
 * must be made in both.
 */
#include "fx/modfx/Juno60ChorusEngine.h"

#include "dsp/filters/IirStep.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

namespace
{
constexpr int tanh_points = 8192;
constexpr float tanh_limit = 8.0f; // tanh (8) is 1 in single precision

// The points lie 16 / 8192 = 1/512 apart. The one extra entry lets the interpolation read i + 1 in
// the last segment.
const std::array<float, tanh_points + 1>& tanh_table()
{
    static const auto table = [] {
        std::array<float, tanh_points + 1> t {};
        for (int i = 0; i <= tanh_points; ++i)
            t[(size_t) i] = (float) std::tanh (-tanh_limit + 2.0 * tanh_limit * (double) i / (double) tanh_points);
        return t;
    }();
    return table;
}

void copy_coefficients (RawBiquad& f, const juce::IIRCoefficients& c) noexcept
{
    const float values[5] = { c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3], c.coefficients[4] };
    f.set (values);
}
} // namespace

void RawBiquad::set (const float (&c)[5]) noexcept
{
    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[3];
    a2 = c[4];
    active = true;
}

float Juno60ChorusEngine::table_tanh (float x) noexcept
{
    const auto& t = tanh_table();
    // Written as a negated comparison so that NaN lands here too and becomes 0, instead of
    // reaching the cast to an index.
    if (! (x > -tanh_limit))
        return x != x ? 0.0f : t.front();
    if (x >= tanh_limit)
        return t.back();

    const float p = (x + tanh_limit) * ((float) tanh_points / (2.0f * tanh_limit));
    // Just below 8 the sum x + 8 can round up to 16, making p 8192; the limit then reads the last
    // segment with f = 1. An ordinary case: x = 0.6 gives p = 4403.2, so i = 4403 and f = 0.2.
    const int i = std::min ((int) p, tanh_points - 1);
    const float f = p - (float) i;
    return t[(size_t) i] + f * (t[(size_t) i + 1] - t[(size_t) i]);
}

Juno60ChorusEngine::Juno60ChorusEngine()
{
    tanh_table(); // built here, on the thread that makes the block, never while processing
}

void Juno60ChorusEngine::prepare (double rate)
{
    sample_rate = rate;
    // The pending jump is put back after the ramp is retimed, so a new rate neither adds nor loses
    // one.
    const bool jump = amount.jump;
    amount.retime (rate);
    amount.ramp_length = (int) std::floor (0.02 * rate);
    amount.jump = jump;

    // The smallest power of two above 9 + 6 ms.
    int b = 9 + (int) (0.006 * rate);
    // Copies the highest set bit into all lower ones, giving size - 1, which serves as the mask.
    // At 48000 Hz about 297 becomes 511, a line of 512 slots; the longest mode delay, 5.4 ms, is
    // about 259 samples.
    for (int shift = 1; shift < 32; shift <<= 1)
        b |= b >> shift;

    for (auto& c : channels)
    {
        c.mask = b;
        c.line.assign ((size_t) b + 1, 0.0f);
        c.write = 0;
        // At low rates the corners stay below the Nyquist frequency, where the sections are stable.
        copy_coefficients (c.write_filter, juce::IIRCoefficients::makeLowPass (rate, clamp_cutoff (7000.0, rate, 7000.0)));
        copy_coefficients (c.out_filter, juce::IIRCoefficients::makeLowPass (rate, clamp_cutoff (10000.0, rate, 10000.0)));
        copy_coefficients (c.read_filter, juce::IIRCoefficients::makePeakFilter (rate, 150.0, 0.52, std::pow (10.0f, 0.3f)));
    }

    // set_mode ignores a mode already in use, so the values in samples must be renewed here.
    if (mode >= 0 && mode <= 2)
    {
        const auto& m = modes[mode];
        configure (m.rate_hz, m.left_min, m.left_max, m.right_min, m.right_max);
    }
}

// The LFO returns to its midpoint but keeps its direction, which is the sign of lfo_increment.
void Juno60ChorusEngine::reset() noexcept
{
    lfo = 0.0;
    amount.jump = true;

    for (auto& c : channels)
    {
        std::fill (c.line.begin(), c.line.end(), 0.0f);
        c.write_filter.clear();
        c.out_filter.clear();
        c.read_filter.clear();
    }
}

void Juno60ChorusEngine::set_mode (int new_mode) noexcept
{
    if (new_mode == mode)
        return;

    mode = new_mode;

    if (mode >= 0 && mode <= 2)
    {
        const auto& m = modes[mode];
        configure (m.rate_hz, m.left_min, m.left_max, m.right_min, m.right_max);
    }
}

void Juno60ChorusEngine::configure (float rate_hz, float left_min, float left_max, float right_min, float right_max) noexcept
{
    const float r = (float) sample_rate;
    auto set_side = [r] (Channel& c, float lo, float hi) {
        const float middle = (lo + hi) / 2.0f;
        // Mode 0 at 48000 Hz: the left range of 1.54 to 5.15 ms gives a centre of 160.56 and a
        // half span of 86.64 samples.
        c.centre = middle * r;
        c.half_span = (hi - middle) * r;
    };

    set_side (channels[0], left_min, left_max);
    set_side (channels[1], right_min, right_max);

    // The sign is carried over so that a mode change does not turn the sweep around. A full cycle
    // travels 4 units, from -1 to 1 and back, hence the factor 4 below.
    const bool falling = lfo_increment < 0.0;
    lfo_increment = (double) (float) (4.0 * (double) rate_hz / sample_rate);
    if (falling)
        lfo_increment = -lfo_increment;
}

void Juno60ChorusEngine::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;

    amount.skip ((int) std::min<std::int64_t> (n, std::numeric_limits<int>::max()));

    // With a step of 0 the search for the turn below would never end.
    if (! (lfo_increment != 0.0 && std::isfinite (lfo_increment)))
        return;

    // Half a cycle at a time: the steps before the turn, then the one sample the triangle holds.
    // From one turn to the turn two later is a whole cycle, which repeats (to the rounding of the
    // steps): once one is measured, only the rest of the gap after whole cycles is stepped.
    int turns = 0;
    std::int64_t cycle = 0;
    while (n > 0)
    {
        const double bound = lfo_increment > 0.0 ? 1.0 : -1.0;
        auto inside = [this, bound] (std::int64_t k) {
            const double v = lfo + (double) k * lfo_increment;
            return lfo_increment > 0.0 ? v <= bound : v >= bound;
        };
        // The division only estimates the steps left before the turn; the two loops correct its
        // rounding with the exact bound test. From 0 with a step of 0.3, k is 3 (0.9), and the
        // fourth sample is the held one.
        auto k = (std::int64_t) std::max (0.0, std::floor ((bound - lfo) / lfo_increment));
        while (k > 0 && ! inside (k))
            --k;
        while (inside (k + 1))
            ++k;

        if (n <= k)
        {
            lfo += (double) n * lfo_increment;
            return;
        }

        lfo += (double) k * lfo_increment;
        n -= k + 1;
        lfo_increment = -lfo_increment;

        // The stretch before the first turn may be partial, so it is not counted. In the example
        // above each later half takes 6 steps and a hold, so the cycle is 14.
        if (turns > 0)
            cycle += k + 1;
        if (++turns == 3 && cycle > 0)
            n %= cycle;
    }
}

void Juno60ChorusEngine::process (float* left, float* right, int n) noexcept
{
    // Mode 2 sweeps both channels the same way; the others sweep the right one against the left.
    const float s = mode == 2 ? 1.0f : -1.0f;
    float* io[2] = { left, right };

    for (int i = 0; i < n; ++i)
    {
        double v = lfo + lfo_increment;
        if (v > 1.0 || v < -1.0)
        {
            lfo_increment = -lfo_increment;
            v = lfo; // the triangle holds for one sample at each turn
        }
        lfo = v;

        const float e = amount.next();

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& c = channels[(size_t) ch];
            const float sweep = ch == 0 ? (float) lfo : (float) lfo * s;
            const float d = std::abs (sweep * c.half_span + c.centre);

            if (d != c.delay)
            {
                c.delay = d;
                c.whole = (int) d;
                c.frac = d - (float) c.whole;
            }

            const float x0 = c.line[(size_t) ((c.write - c.whole - 1) & c.mask)];
            const float x1 = c.line[(size_t) ((c.write - c.whole - 2) & c.mask)];
            const float u = x0 + (x1 - x0) * c.frac;
            const float r = c.read_filter.step (u);
            // The amount is applied ahead of the low-pass, so the filter also smooths its changes
            // and rings out after a fade.
            const float wet = c.out_filter.step (e * (r * 0.72f));

            const float input = io[ch][i];
            io[ch][i] = input * (1.0f - e) + wet;

            // The line is written at any amount, so a rising amount finds it filled. An input of 1
            // gives tanh (0.6) * 1.86203, about 1.
            c.line[(size_t) c.write] = c.write_filter.step (table_tanh (0.6f * input) * 1.86203f);
            c.write = (c.write + 1) & c.mask;
        }
    }
}

} // namespace tessaron
