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

void FxHolder::process (const StereoBuffer& in, StereoBuffer& out, int n, int grid_phase) noexcept
{
    if (grid_phase >= 0 && grid_phase % kSubBlockSize != cell_phase)
    {
        // Taken up again in another place of the grid: the cell is decided afresh.
        cell_phase = grid_phase % kSubBlockSize;
        cell_open = false;
    }

    if (n <= 0)
    {
        process_sub_block (in, out, 0);
        return;
    }

    // The scratch buffer holds one sub-block; the pieces end on the grid.
    for (int offset = 0; offset < n;)
    {
        const int count = std::min (kSubBlockSize - cell_phase, n - offset);
        const auto in_part = StereoBuffer::view (in.l + offset, in.r + offset, count);
        auto out_part = StereoBuffer::view (out.l + offset, out.r + offset, count);
        process_sub_block (in_part, out_part, count);
        offset += count;
    }
}

bool FxHolder::switched_off() const noexcept
{
    return params->on < 0.5f && ! params->on_ramp.is_ramping();
}

bool FxHolder::silence_stops_engine() const noexcept
{
    const auto& p = *params;
    return p.skip_silence && p.silent_in >= p.tail_samples && p.silent_out >= p.tail_samples;
}

void FxHolder::open_cell() noexcept
{
    cell_open = true;
    met_in = met_out = reached_in = reached_out = false;
    cell_runs = ! switched_off() && ! silence_stops_engine();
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
        cell_open = false;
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

    p.on_ramp.set_target (p.on >= 0.5f ? 1.0f : 0.0f);
    if (cell_phase == 0 || ! cell_open)
        open_cell();

    // Silence counts cell by cell: a cell that met sound leaves the count at 0.
    const auto count_cell = [this] (int& counter, bool& met, bool now, int samples, int limit) {
        if (now)
        {
            counter = 0;
            met = true;
        }
        else if (! met)
        {
            count_silence (counter, samples, limit);
        }
    };

    const bool input_sounds = p.skip_silence && in.has_signal (n);
    if (p.skip_silence)
        count_cell (p.silent_in, met_in, input_sounds, n, p.tail_samples);

    // A stopped engine wakes on sound within the cell, as if it had run from the cell's start.
    if (! cell_runs && input_sounds && ! switched_off() && ! silence_stops_engine())
    {
        cell_runs = true;
        if (cell_phase > 0)
            engine->skip (cell_phase);
    }

    if (cell_runs)
    {
        engine->grid_phase = cell_phase;
        engine->process (in, *scratch, n);
        idle = false;

        // An engine that answered with a NaN or an infinity has poisoned its memories: it
        // starts again from silence, and the bad samples leave as zeros.
        if (scratch->clear_non_finite (n))
            engine->reset();

        if (p.flush)
            scratch->flush_below (p.flush_threshold, n);

        // What the engine holds is below the floor once its input and its own output
        // stayed there for the silence tail.
        count_cell (quiet_in, reached_in, reaches (in, n, held_floor), n, p.tail_samples);
        count_cell (quiet_out, reached_out, reaches (*scratch, n, held_floor), n, p.tail_samples);

        if (p.skip_silence)
            count_cell (p.silent_out, met_out, scratch->has_signal (n), n, p.tail_samples);
    }
    else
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

    cell_phase = (cell_phase + n) % kSubBlockSize;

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
    const int block_steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());
    const bool was_switched_off = switched_off();
    // A wet or a gain the host changed during the rest has been reached by the time it ends.
    connections->update_all();
    p.wet_ramp.set_target (p.wet);
    p.gain_ramp.set_target (p.gain_db > -100.0f ? std::pow (10.0f, 0.05f * p.gain_db) : 0.0f);
    p.on_ramp.skip (block_steps);
    p.wet_ramp.skip (block_steps);
    p.gain_ramp.skip (block_steps);

    const int start_phase = cell_phase;
    cell_phase = (int) (((std::int64_t) cell_phase + samples) % kSubBlockSize);

    if (was_switched_off || reset_requested.load (std::memory_order_relaxed))
    {
        cell_open = false;
        return;
    }

    const auto count = [] (int& counter, std::int64_t n, int limit) {
        if (counter < limit)
            counter = (int) std::min<std::int64_t> ((std::int64_t) counter + n, limit);
    };

    // The silent samples each count grows by: none for the rest of a cell that met sound, then
    // every sample after it.
    const std::int64_t rest_of_cell = cell_open && start_phase > 0 ? std::min<std::int64_t> (samples, kSubBlockSize - start_phase)
                                                                   : 0;
    const auto counted = [&] (bool met) { return met ? samples - rest_of_cell : samples; };

    // The cell the gap ends in: still the one under way, or one that opened in the gap and met
    // only silence so far.
    const bool same_cell = rest_of_cell == samples && cell_phase != 0;
    const auto end_in_cell = [&] (bool runs) {
        if (same_cell)
            return;
        cell_open = cell_phase != 0;
        cell_runs = runs;
        met_in = met_out = reached_in = reached_out = false;
    };

    const bool runs_now = cell_open ? cell_runs : ! silence_stops_engine();
    if (idle || ! runs_now)
    {
        if (p.skip_silence)
            count (p.silent_in, counted (met_in), p.tail_samples);
        if (! idle)
        {
            engine->reset();
            idle = true;
        }
        end_in_cell (! switched_off() && ! silence_stops_engine());
        return;
    }

    // The engine runs on to the end of the cell under way, then through every cell that opens
    // before both counts have reached the tail; the output's count grows only while it runs.
    std::int64_t ran = samples;
    bool stopped = false;

    if (p.skip_silence)
    {
        const std::int64_t first = cell_open && start_phase > 0 ? rest_of_cell : 0;
        const auto in_before = p.silent_in, out_before = p.silent_out;
        const std::int64_t in_step = met_in && first > 0 ? 0 : first;
        const std::int64_t out_step = met_out && first > 0 ? 0 : first;
        // Counts at the start of the first cell that opens in the gap, then 32 more a cell.
        const std::int64_t in_at = std::min<std::int64_t> ((std::int64_t) in_before + in_step, p.tail_samples);
        const std::int64_t out_at = std::min<std::int64_t> ((std::int64_t) out_before + out_step, p.tail_samples);
        const auto cells_to = [] (std::int64_t counter, int limit) -> std::int64_t {
            return counter >= limit ? 0 : ((std::int64_t) limit - counter + kSubBlockSize - 1) / kSubBlockSize;
        };
        // The engine stops at the start of cell k (from 0) once both counts have reached the
        // tail there.
        const auto stop_cell = std::max (cells_to (in_at, p.tail_samples), cells_to (out_at, p.tail_samples));
        const auto stop_at = first + stop_cell * kSubBlockSize;
        if (stop_at < samples)
        {
            ran = stop_at;
            stopped = true;
        }
        count (p.silent_in, counted (met_in), p.tail_samples);
        count (p.silent_out, ran - (met_out ? std::min (ran, first) : 0), p.tail_samples);
    }

    engine->skip (ran);
    count (quiet_in, ran - (reached_in ? std::min (ran, rest_of_cell) : 0), p.tail_samples);
    count (quiet_out, ran - (reached_out ? std::min (ran, rest_of_cell) : 0), p.tail_samples);

    if (stopped)
    {
        // The silence skip stopped the engine, which was then reset and left idle.
        engine->reset();
        idle = true;
    }
    end_in_cell (! stopped);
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
