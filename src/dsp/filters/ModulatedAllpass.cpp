#include "dsp/filters/ModulatedAllpass.h"

#include "dsp/core/RingBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

ModulatedAllpass::ModulatedAllpass (float lengthMs)
    : ring (4, 0.0f), length_ms (lengthMs)
{
}

float ModulatedAllpass::fast_sin_cycles (double ph) noexcept
{
    const double a = std::abs (ph - 0.25);
    const float u0 = (float) (a - std::floor (a)) - 0.5f;
    const float u = u0 * u0;
    return -(((-55.9f * u + 59.87f) * u - 19.45375f) * u + 0.9975f);
}

void ModulatedAllpass::prepare (double rate)
{
    sample_rate = rate;
    const int size = RingBuffer::next_power_of_two (std::max (4, (int) (length_ms * 0.001 * rate + 32.0)));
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
}

void ModulatedAllpass::reset() noexcept
{
    fresh = 0;
    phase = 0.0;
    cached_delay = -1.0f;
    delay_int = 0;
    delay_frac = 0.0f;
    rate_smoother.set_jump();
    depth_smoother.set_jump();
    delay_smoother.set_jump();
}

void ModulatedAllpass::process (float* channel, int n) noexcept
{
    rate_smoother.set_target (mod_rate);
    const float r = rate_smoother.next();
    if (r != rate_in_use && sample_rate > 0.0)
    {
        rate_in_use = r;
        phase_increment = r / sample_rate;
    }

    depth_smoother.set_target (mod_depth);
    const float e = depth_smoother.next();

    // The phase only matters modulo one cycle; wrapping keeps it precise on long runs.
    phase += (double) n * phase_increment;
    phase -= std::floor (phase);

    const float s = fast_sin_cycles (phase);
    delay_smoother.set_target ((0.5f + 0.45f * e * s) * (float) (mask + 1));

    if (fresh > mask)
        run<true> (channel, n);
    else
        run<false> (channel, n);

    rate_smoother.skip (n);
    depth_smoother.skip (n);
}

void ModulatedAllpass::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;

    constexpr int block = 32;
    constexpr std::int64_t replayed = 2048;
    const auto blocks = (n + block - 1) / block;
    const auto replay = std::min (blocks, replayed);
    const int steps = (int) std::min<std::int64_t> (n, std::numeric_limits<int>::max());

    rate_smoother.skip (steps);
    depth_smoother.skip (steps);
    if (rate_smoother.get_current() != rate_in_use && sample_rate > 0.0)
    {
        rate_in_use = rate_smoother.get_current();
        phase_increment = rate_in_use / sample_rate;
    }

    const float e = depth_smoother.get_current();
    phase += (double) ((blocks - replay) * block) * phase_increment;
    phase -= std::floor (phase);

    for (std::int64_t k = 0; k < replay; ++k)
    {
        phase += (double) block * phase_increment;
        phase -= std::floor (phase);
        delay_smoother.set_target ((0.5f + 0.45f * e * fast_sin_cycles (phase)) * (float) (mask + 1));
        // Step by step, as the samples would round it (a ramp that outlasts the block is the
        // same add each step).
        auto& glide = delay_smoother;
        if (glide.steps_left > block)
        {
            float c = glide.current;
            for (int i = 0; i < block; ++i)
                c += glide.step;
            glide.current = c;
            glide.steps_left -= block;
        }
        else
        {
            for (int i = 0; i < block; ++i)
                glide.next();
        }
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
