#include "fx/delay/GrainFx.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

GrainFxImpl::GrainFxImpl (int max_grains_, float ring_seconds_)
    : ring_seconds (std::max (ring_seconds_, 0.1f)),
      ring_left (1, 0.0f),
      ring_right (1, 0.0f),
      max_grains (std::max (max_grains_, 0)),
      grains ((size_t) std::max (max_grains_, 0))
{
    normaliser.jump = false;
}

void GrainFxImpl::prepare (double rate)
{
    if (! (rate > 0.0))
        return;

    sample_rate = rate;
    normaliser.retime (rate);

    const int wanted = (int) (ring_seconds * rate);
    int length = 1;

    while (length < wanted && length < (1 << 30))
        length <<= 1;

    ring_left.resize ((size_t) length, 0.0f);
    ring_right.resize ((size_t) length, 0.0f);
    ring_mask = length - 1;
    write_index = 0;
}

void GrainFxImpl::clear_rings() noexcept
{
    std::fill (ring_left.begin(), ring_left.end(), 0.0f);
    std::fill (ring_right.begin(), ring_right.end(), 0.0f);
}

namespace
{
/** Samples between grain starts; a very low density waits as long as an int can count. */
int spawn_interval (double sample_rate, float density) noexcept
{
    return (int) std::min (sample_rate / (double) density, 2.0e9);
}

float finite_or (float x, float fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}
} // namespace

void GrainFxImpl::spawn_grain() noexcept
{
    samples_to_next = spawn_interval (sample_rate, density);
    float length = overlap / density;

    if (active >= max_grains)
        return;

    float detune_offset = random.nextFloat() * detune;
    if (random.nextFloat() <= 0.5f)
        detune_offset = -detune_offset;

    const bool on_turn = ! alternate;
    alternate = ! alternate;
    float p = pitch;

    if (octave_probability > 0.0f)
    {
        if (p > 12.0f)
            p -= 12.0f;
        if (on_turn && random.nextFloat() < octave_probability)
            p += 12.0f;
    }
    else if (octave_probability < 0.0f)
    {
        if (p < -12.0f)
            p += 12.0f;
        if (on_turn && random.nextFloat() < -octave_probability)
            p -= 12.0f;
    }

    const float ratio = std::exp2 ((p + detune_offset) / 12.0f);
    const float rate = 1.0f + ratio;
    const float ring_length = (float) ring_left.size();
    const float sr = (float) sample_rate;

    // A grain never travels further back than the recording reaches.
    if (std::abs ((sr * length + 10.0f) * rate) > ring_length)
        length = (std::abs (ring_length / rate) - 10.0f) / sr;

    if (length > 2.0f * 10.0f / sr)
        length -= 10.0f / sr;

    const float step = (float) (1.0 / ((double) length * 0.5 * sample_rate + 0.000001));
    const float total = std::ceil (1.0f / step) * 2.0f;

    float start = (float) (int) ((random.nextFloat() * position_jitter + start_delay) * sr) + 10.0f;
    start = std::clamp (start, 0.0f, ring_length);
    const float end = total * rate + start;

    if (end >= ring_length)
        start -= end - ring_length + 1.0f;

    float pan = random.nextFloat() * pan_spread;
    if (random.nextFloat() > 0.5f)
        pan = -pan;

    auto& g = grains[(size_t) active++];
    g.rise_step = step;
    g.fall_step = step;
    g.phase = -1.0f;
    g.envelope = 0.0f;
    g.left_gain = std::min (1.0f - pan, 1.0f);
    g.right_gain = std::min (1.0f + pan, 1.0f);
    g.rate = rate;
    g.offset = start;
}

void GrainFxImpl::process (const float* in_l, const float* in_r, float* out_l, float* out_r, int n, int grid_phase) noexcept
{
    if (ring_mask < 0 || sample_rate <= 0.0)
    {
        std::fill (out_l, out_l + n, 0.0f);
        std::fill (out_r, out_r + n, 0.0f);
        return;
    }

    // The spawn interval and the normaliser's aim are taken where a cell opens, from the grains
    // active then; the finished grains leave where it ends: a grain spawned or finished within
    // the cell moves neither before the next cell, however the host's blocks cut this one.
    if (grid_phase <= 0)
    {
        const int interval = spawn_interval (sample_rate, density);
        samples_to_next = std::min (samples_to_next, interval);
        normaliser.set_target (1.0f / (2.0f * (float) (active - 1) / 19.0f + 1.0f));
    }

    const float ring_length = (float) ring_left.size();
    const float* ring_l = ring_left.data();
    const float* ring_r = ring_right.data();
    bool finished_seen = finished_in_cell;

    for (int i = 0; i < n; ++i)
    {
        ring_left[(size_t) write_index] = in_l[i];
        ring_right[(size_t) write_index] = in_r[i];
        write_index = (write_index + 1) & ring_mask;
        float left = 0.0f, right = 0.0f;

        if (--samples_to_next <= 0)
            spawn_grain();

        for (int k = 0; k < active; ++k)
        {
            auto& g = grains[(size_t) k];

            if (g.phase >= 1.0f)
            {
                finished_seen = true;
                continue;
            }

            g.phase += g.phase < 0.0f ? g.rise_step : g.fall_step;
            const float u = g.phase * g.phase;
            g.envelope = ((u - 2.0f) * u + 1.0f) / (u * 0.41894633f + 1.0f);
            g.offset += g.rate;

            float position = (float) write_index - g.offset;
            while (position < 0.0f)
                position += ring_length;

            const int whole = (int) position;
            const int i0 = whole & ring_mask;
            const int i1 = (whole + 1) & ring_mask;
            const float f = position - (float) whole;
            const float e = g.envelope;
            left += (ring_l[i0] + (ring_l[i1] - ring_l[i0]) * f) * e * g.left_gain;
            right += (ring_r[i0] + (ring_r[i1] - ring_r[i0]) * f) * e * g.right_gain;
        }

        const float k = normaliser.next();
        out_l[i] = left * k;
        out_r[i] = right * k;
    }

    finished_in_cell = finished_seen && grid_phase >= 0 && grid_phase + n < kSubBlockSize;
    if (finished_seen && ! finished_in_cell)
        drop_finished_grains();
}

void GrainFxImpl::drop_finished_grains() noexcept
{
    // A finished grain takes the last active one's place.
    for (int k = 0; k < active; ++k)
    {
        if (grains[(size_t) k].phase < 1.0f)
            continue;

        if (k == active - 1)
        {
            --active;
            break;
        }

        grains[(size_t) k] = grains[(size_t) (active - 1)];
        --active;
    }
}

void GrainFxImpl::skip (std::int64_t n) noexcept
{
    if (ring_mask < 0 || sample_rate <= 0.0)
        return;

    while (n > 0)
    {
        const int count = (int) std::min<std::int64_t> (n, 32);
        n -= count;

        const int interval = spawn_interval (sample_rate, density);
        samples_to_next = std::min (samples_to_next, interval);
        normaliser.set_target (1.0f / (2.0f * (float) (active - 1) / 19.0f + 1.0f));
        bool finished_seen = false;

        for (int i = 0; i < count; ++i)
        {
            ring_left[(size_t) write_index] = 0.0f;
            ring_right[(size_t) write_index] = 0.0f;
            write_index = (write_index + 1) & ring_mask;

            if (--samples_to_next <= 0)
                spawn_grain();

            for (int k = 0; k < active; ++k)
            {
                auto& g = grains[(size_t) k];
                if (g.phase >= 1.0f)
                {
                    finished_seen = true;
                    continue;
                }
                g.phase += g.phase < 0.0f ? g.rise_step : g.fall_step;
                g.offset += g.rate;
            }

            normaliser.next();
        }

        if (finished_seen)
            drop_finished_grains();
    }
}

//==============================================================================
GrainFx::GrainFx (int max_grains, float ring_seconds)
    : impl (std::make_shared<GrainFxImpl> (max_grains, ring_seconds))
{
}

void GrainFx::set_params (float overlap, float grain_seconds, float jitter_seconds, float pitch, float octave_probability,
                          float detune, float pan_spread, float start_delay) noexcept
{
    auto& e = *impl;
    e.overlap = std::clamp (finite_or (overlap, 0.8f), 0.001f, 20.0f);
    e.pitch = std::clamp (finite_or (pitch, 0.0f), -24.0f, 24.0f);
    e.density = e.overlap / std::clamp (finite_or (grain_seconds, 1.0f), 0.01f, 20.0f);
    e.position_jitter = std::clamp (finite_or (jitter_seconds, 0.0f), 0.0f, 3.0f);
    e.pan_spread = std::clamp (finite_or (pan_spread, 0.0f), 0.0f, 1.0f);
    e.detune = std::clamp (finite_or (detune, 0.0f), 0.0f, 1.0f);
    e.start_delay = finite_or (start_delay, 0.0f);
    e.octave_probability = finite_or (octave_probability, 0.0f);
}

void GrainFx::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    impl->process (in.l, in.r, out.l, out.r, n, grid_phase);
    // On along the grid for a caller that does not set the phase before each call.
    grid_phase = (grid_phase + std::max (n, 0)) % kSubBlockSize;
}

void GrainFx::prepare (double rate)
{
    sample_rate = rate;

    if (rate > 0.0)
        impl->prepare (rate);
}

void GrainFx::reset()
{
    impl->normaliser.restart_from_zero();
    impl->active = 0;
    impl->finished_in_cell = false;
    impl->clear_rings();
}

} // namespace tessaron
