#include "fx/FxHolder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

namespace
{
// Counts silent samples up to the tail and no further, so hours of silence cannot overflow.
void count_silence (int& counter, int n, int limit) noexcept
{
    if (counter < limit)
        counter = (int) std::min<long long> ((long long) counter + n, limit);
}

bool reaches (const StereoBuffer& b, int n, float floor) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max ({ peak, std::abs (b.l[i]), std::abs (b.r[i]) });
    return peak >= floor;
}
} // namespace

FxHolder::FxHolder (std::shared_ptr<IFx> engine_)
    : engine (std::move (engine_)),
      connections (std::make_shared<ConnectionGroup>()),
      scratch (std::make_shared<StereoBuffer> (kSubBlockSize)),
      params (std::make_shared<HolderParams>())
{
}

void FxHolder::process (const StereoBuffer& in, StereoBuffer& out, int n) noexcept
{
    if (n <= kSubBlockSize)
    {
        process_sub_block (in, out, n);
        return;
    }

    // The scratch buffer holds one sub-block.
    for (int offset = 0; offset < n; offset += kSubBlockSize)
    {
        const int count = std::min (kSubBlockSize, n - offset);
        const auto in_part = StereoBuffer::view (in.l + offset, in.r + offset, count);
        auto out_part = StereoBuffer::view (out.l + offset, out.r + offset, count);
        process_sub_block (in_part, out_part, count);
    }
}

void FxHolder::process_sub_block (const StereoBuffer& in, StereoBuffer& out, int n) noexcept
{
    auto& p = *params;

    if (reset_requested.exchange (false))
    {
        engine->reset();
        idle = true;
        quiet_in = quiet_out = 0;
        p.on_ramp.settle_at (0.0f);
        p.on_ramp.set_target (p.on >= 0.5f ? 1.0f : 0.0f);
        p.silent_in = 0;
    }

    connections->update_all();

    if (settle_requested.exchange (false))
    {
        p.on_ramp.settle_at (p.on >= 0.5f ? 1.0f : 0.0f);
        p.wet_ramp.settle_at (p.wet);
        p.gain_ramp.settle_at (p.gain_db > -100.0f ? std::pow (10.0f, 0.05f * p.gain_db) : 0.0f);
    }

    if (n <= 0)
        return;

    const float on_target = p.on >= 0.5f ? 1.0f : 0.0f;
    p.on_ramp.set_target (on_target);
    bool ran = false;

    if (! (on_target == 0.0f && ! p.on_ramp.is_ramping()))
    {
        if (p.skip_silence)
        {
            if (in.has_signal (n))
                p.silent_in = 0;
            else
                count_silence (p.silent_in, n, p.tail_samples);
        }

        if (! (p.skip_silence && p.silent_in >= p.tail_samples && p.silent_out >= p.tail_samples))
        {
            engine->process (in, *scratch, n);
            idle = false;
            ran = true;

            // An engine that answered with a NaN or an infinity has poisoned its memories: it
            // starts again from silence, and the bad samples leave as zeros.
            if (scratch->clear_non_finite (n))
                engine->reset();

            if (p.flush)
                scratch->flush_below (p.flush_threshold, n);

            // What the engine holds is below the floor once its input and its own output
            // stayed there for the silence tail.
            if (reaches (in, n, held_floor))
                quiet_in = 0;
            else
                count_silence (quiet_in, n, p.tail_samples);
            if (reaches (*scratch, n, held_floor))
                quiet_out = 0;
            else
                count_silence (quiet_out, n, p.tail_samples);

            if (p.skip_silence)
            {
                if (scratch->has_signal (n))
                    p.silent_out = 0;
                else
                    count_silence (p.silent_out, n, p.tail_samples);
            }
        }
    }

    if (! ran)
    {
        // An engine that did not run passes its input: the mix is then the input times the
        // gain, also before the first prepare, when the wet share may already be up.
        copy_samples (in.l, scratch->l, n);
        copy_samples (in.r, scratch->r, n);

        if (! idle)
        {
            engine->reset();
            idle = true;
        }
    }

    p.wet_ramp.set_target (p.wet);
    p.gain_ramp.set_target (p.gain_db > -100.0f ? std::pow (10.0f, 0.05f * p.gain_db) : 0.0f);

    const auto& wet = *scratch;

    for (int i = 0; i < n; ++i)
    {
        // The on fade steps with the samples, so that it reaches its end on the same sample
        // however the host's blocks cut the sub-blocks.
        const float m = p.wet_ramp.next() * p.on_ramp.next();
        const float g = p.gain_ramp.next();
        const float l = m * wet.l[i] + (1.0f - m) * in.l[i];
        const float r = m * wet.r[i] + (1.0f - m) * in.r[i];
        out.l[i] = g * l;
        out.r[i] = g * r;
    }
}

void FxHolder::skip (std::int64_t samples) noexcept
{
    if (samples <= 0)
        return;

    auto& p = *params;
    const auto sub_blocks = (samples + kSubBlockSize - 1) / kSubBlockSize;
    const int block_steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());
    const bool switched_off = p.on < 0.5f && ! p.on_ramp.is_ramping();
    // A wet or a gain the host changed during the rest has been reached by the time it ends.
    connections->update_all();
    p.wet_ramp.set_target (p.wet);
    p.gain_ramp.set_target (p.gain_db > -100.0f ? std::pow (10.0f, 0.05f * p.gain_db) : 0.0f);
    p.on_ramp.skip (block_steps);
    p.wet_ramp.skip (block_steps);
    p.gain_ramp.skip (block_steps);

    const auto count = [] (int& counter, std::int64_t n, int limit)
    {
        if (counter < limit)
            counter = (int) std::min<std::int64_t> ((std::int64_t) counter + n, limit);
    };

    if (switched_off || reset_requested.load (std::memory_order_relaxed))
        return;

    if (idle)
    {
        if (p.skip_silence)
            count (p.silent_in, samples, p.tail_samples);
        return;
    }

    std::int64_t ran = samples;

    if (p.skip_silence)
    {
        // Sub-block k (from 1) counts the silent input first and runs the engine unless both
        // counts have reached the tail; the output's count grows only while the engine runs.
        const auto blocks_to = [] (int counter, int limit) -> std::int64_t
        {
            return counter >= limit ? 0 : ((std::int64_t) limit - counter + kSubBlockSize - 1) / kSubBlockSize;
        };
        const auto stops_at = std::max<std::int64_t> ({ 1, blocks_to (p.silent_in, p.tail_samples), blocks_to (p.silent_out, p.tail_samples) + 1 });
        const auto running = std::min (sub_blocks, stops_at - 1);
        ran = std::min (samples, running * kSubBlockSize);
        count (p.silent_in, samples, p.tail_samples);
        count (p.silent_out, ran, p.tail_samples);

        if (sub_blocks >= stops_at)
        {
            // The silence skip stopped the engine, which was then reset and left idle.
            engine->skip (ran);
            count (quiet_in, ran, p.tail_samples);
            count (quiet_out, ran, p.tail_samples);
            engine->reset();
            idle = true;
            return;
        }
    }

    engine->skip (ran);
    count (quiet_in, ran, p.tail_samples);
    count (quiet_out, ran, p.tail_samples);
}

void FxHolder::prepare (double rate)
{
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    engine->prepare (rate);

    auto& p = *params;
    p.on_ramp.ramp_length = (int) std::floor (rate);
    p.on_ramp.settle_at (p.on);

    const int short_ramp = (int) std::floor ((double) 0.01f * rate);

    for (auto* ramp : { &p.gain_ramp, &p.wet_ramp })
    {
        ramp->ramp_length = short_ramp;
        ramp->settle_at (ramp->target);
    }

    update_tail_samples();
}

void FxHolder::set_silence_tail (double seconds)
{
    params->tail_seconds = seconds;
    params->skip_silence = true;
    update_tail_samples();
}

void FxHolder::set_output_flush (float threshold)
{
    params->flush = true;
    params->flush_threshold = threshold;
}

void FxHolder::update_tail_samples()
{
    params->tail_samples = (int) (params->tail_seconds * sample_rate);
}

} // namespace tessaron
