#include "dsp/filters/ModulatedAllpass.h"

#include "dsp/core/Buffer.h"
#include "dsp/core/RingBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

ModulatedAllpass::ModulatedAllpass (float lengthMs)
    : ring (4, 0.0f),
      length_ms (lengthMs)
{
}

float ModulatedAllpass::fast_sin_cycles (double ph) noexcept
{
    const double a = std::abs (ph - 0.25);
    const float u0 = (float) (a - std::floor (a)) - 0.5f;
    const float u = u0 * u0;
    return -(((-55.9f * u + 59.87f) * u - 19.45375f) * u + 0.9975f);
}

float ModulatedAllpass::span_at (float lengthMs, double rate) noexcept
{
    // The span is a time: the ring's size at 48 kHz, where it was first tuned, taken to the rate.
    // Its half is kept whole, so that a still sweep reads one place (a delay between two places
    // would low-pass what the allpass passes flat).
    constexpr double tuned_rate = 48000.0;
    const int tuned = RingBuffer::next_power_of_two (std::max (4, (int) (lengthMs * 0.001 * tuned_rate + 32.0)));
    return 2.0f * (float) std::max (1.0, std::round (0.5 * (double) tuned * rate / tuned_rate));
}

void ModulatedAllpass::prepare (double rate)
{
    sample_rate = rate;
    span = span_at (length_ms, rate);
    // The sweep reaches 0.95 of the span; the ring holds at least the span and the length.
    const int size = RingBuffer::next_power_of_two (
        std::max ({ 4, (int) (length_ms * 0.001 * rate + 32.0), (int) std::ceil (span) }));
    ring.assign ((size_t) size, 0.0f);
    mask = size - 1;
    max_delay = (float) mask;
    write = 0;
    fresh = (int) ring.size(); // all zero

    if (mod_rate != rate_in_use)
        rate_in_use = mod_rate;
    phase_increment = rate_in_use / rate;

    rate_smoother.prepare (rate);
    depth_smoother.prepare (rate);
    delay_smoother.prepare (rate);
    rate_smoother.set_jump();
    depth_smoother.set_jump();
    delay_smoother.set_jump();
    grid_phase = 0;
    cell_started = false;
}

void ModulatedAllpass::reset() noexcept
{
    fresh = 0;
    phase = 0.0;
    grid_phase = 0;
    cell_started = false;
    cached_delay = -1.0f;
    delay_int = 0;
    delay_frac = 0.0f;
    rate_smoother.set_jump();
    depth_smoother.set_jump();
    delay_smoother.set_jump();
}

void ModulatedAllpass::start_cell (int samples) noexcept
{
    cell_started = true;
    rate_smoother.set_target (mod_rate);
    const float r = rate_smoother.next();
    if (r != rate_in_use && sample_rate > 0.0)
    {
        rate_in_use = r;
        phase_increment = r / sample_rate;
    }

    depth_smoother.set_target (mod_depth);
    const float e = depth_smoother.next();
    rate_smoother.skip (samples - 1);
    depth_smoother.skip (samples - 1);

    // The phase only matters modulo one cycle; wrapping keeps it precise on long runs.
    phase += (double) samples * phase_increment;
    phase -= std::floor (phase);

    delay_smoother.set_target ((0.5f + 0.45f * e * fast_sin_cycles (phase)) * span);
}

void ModulatedAllpass::process (float* channel, int n) noexcept
{
    while (n > 0)
    {
        if (grid_phase == 0 || ! cell_started)
            start_cell (kSubBlockSize - grid_phase);

        const int piece = std::min (n, kSubBlockSize - grid_phase);
        if (fresh > mask)
            run<true> (channel, piece);
        else
            run<false> (channel, piece);

        grid_phase = (grid_phase + piece) % kSubBlockSize;
        channel += piece;
        n -= piece;
    }
}

void ModulatedAllpass::step_glide (int samples) noexcept
{
    // Step by step, as the samples would round it (a ramp that outlasts the stretch is the same
    // add each step).
    auto& glide = delay_smoother;
    if (glide.steps_left > samples)
    {
        float c = glide.current;
        for (int i = 0; i < samples; ++i)
            c += glide.step;
        glide.current = c;
        glide.steps_left -= samples;
    }
    else
    {
        for (int i = 0; i < samples; ++i)
            glide.next();
    }
}

void ModulatedAllpass::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;

    constexpr std::int64_t replayed = 2048;
    std::int64_t left = n;

    // The rest of a cell under way: its target stands.
    if (cell_started && grid_phase != 0)
    {
        const int rest = (int) std::min<std::int64_t> (left, kSubBlockSize - grid_phase);
        step_glide (rest);
        grid_phase = (grid_phase + rest) % kSubBlockSize;
        left -= rest;
    }

    if (left > 0)
    {
        // The cells that start in the gap; the first may start mid-cell after a reset.
        const int first = kSubBlockSize - grid_phase;
        const std::int64_t cells = left <= first ? 1 : 1 + (left - first + kSubBlockSize - 1) / kSubBlockSize;
        const std::int64_t stepped = first + (cells - 1) * kSubBlockSize;
        const int steps = (int) std::min<std::int64_t> (stepped, std::numeric_limits<int>::max());

        rate_smoother.set_target (mod_rate);
        depth_smoother.set_target (mod_depth);
        rate_smoother.skip (steps);
        depth_smoother.skip (steps);
        if (rate_smoother.get_current() != rate_in_use && sample_rate > 0.0)
        {
            rate_in_use = rate_smoother.get_current();
            phase_increment = rate_in_use / sample_rate;
        }

        const float e = depth_smoother.get_current();
        const auto replay = std::min (cells, replayed);
        const auto unreplayed = cells - replay;
        std::int64_t consumed = 0;
        if (unreplayed > 0)
        {
            consumed = first + (unreplayed - 1) * kSubBlockSize;
            phase += (double) consumed * phase_increment;
            phase -= std::floor (phase);
        }

        for (auto k = unreplayed; k < cells; ++k)
        {
            const int length = k == 0 ? first : kSubBlockSize;
            phase += (double) length * phase_increment;
            phase -= std::floor (phase);
            delay_smoother.set_target ((0.5f + 0.45f * e * fast_sin_cycles (phase)) * span);
            step_glide ((int) std::min<std::int64_t> (length, left - consumed));
            consumed += length;
        }

        grid_phase = (int) (((std::int64_t) grid_phase + left) % kSubBlockSize);
        cell_started = true;
    }

    write = (int) (((std::int64_t) write + n) & mask);
    fresh = (int) std::min<std::int64_t> ((std::int64_t) fresh + n, mask + 1);
}

template <bool AllFresh>
void ModulatedAllpass::run (float* channel, int n) noexcept
{
    float* data = ring.data();
    for (int i = 0; i < n; ++i)
    {
        const float d = std::min (std::abs (delay_smoother.next()), max_delay);
        if (d != cached_delay)
        {
            cached_delay = d;
            delay_int = (int) d;
            delay_frac = d - (float) delay_int;
        }

        const float x = channel[i];
        // The places delay_int + 1 and + 2 behind the write; the place k behind it was written
        // since the reset when ((k - 1) & mask) < fresh.
        const float a = AllFresh || (delay_int & mask) < fresh ? data[(write - delay_int - 1) & mask] : 0.0f;
        const float b = AllFresh || ((delay_int + 1) & mask) < fresh ? data[(write - delay_int - 2) & mask] : 0.0f;
        const float v = a + delay_frac * (b - a);
        float w = x + g * v;
        // A decaying recirculation must not leave denormals in the line.
        if (std::abs (w) < 1.0e-15f)
            w = 0.0f;
        data[write] = w;
        write = (write + 1) & mask;
        channel[i] = v - g * w;
        if (! AllFresh)
            ++fresh;
    }
    if (! AllFresh)
        fresh = std::min (fresh, mask + 1);
}

} // namespace tessaron
