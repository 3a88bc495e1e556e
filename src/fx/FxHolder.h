#pragma once

#include "dsp/core/ParamSmoother.h"
#include "fx/ConnectionGroup.h"
#include "fx/IFx.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

/** Runs one effect engine for a block: copies the block's parameters into the engine before
    each sub-block, skips the engine while its input and its own tail have been silent for the
    silence tail, flushes tiny output values, fades the engine with its on switch, mixes dry and
    wet and applies an output gain. A reset is requested from outside and carried out at the start
    of the next process call, on the audio thread.

    Whether the engine runs is decided once per 32-sample cell of the instance's grid, at the
    cell's start, and silence is counted cell by cell (a cell that met sound counts none), so the
    engine stops on the same sample however the host's blocks cut the cells; a stopped engine
    that meets sound within a cell starts there, its clocks first moved over the cell's silent
    start. */
class FxHolder
{
public:
    /** A linear ramp without a jump flag: with no ramp length a new target is taken at once. */
    struct Ramp : ParamSmoother
    {
        Ramp()
        {
            jump = false;
            ramp_time = 0.0f;
        }
    };

    struct HolderParams
    {
        float gain_db = 0.0f;
        float wet = 0.0f;
        float on = 1.0f;
        bool skip_silence = false;
        double tail_seconds = 2.0;
        int silent_in = 100000;
        int silent_out = 100000;
        int tail_samples = 100000;
        bool flush = false;
        float flush_threshold = 1.0e-7f;
        Ramp on_ramp;
        Ramp gain_ramp;
        Ramp wet_ramp;
    };

    explicit FxHolder (std::shared_ptr<IFx> engine);

    /** Writes the mix of `in` and the engine's output into `out`, which may be `in`.
        `grid_phase`: where the call starts in its grid cell; without one the holder counts on
        from its last call. */
    void process (const StereoBuffer& in, StereoBuffer& out, int n, int grid_phase = -1) noexcept;
    void process_replacing (StereoBuffer& buffer, int n, int grid_phase = -1) noexcept
    {
        process (buffer, buffer, n, grid_phase);
    }
    void prepare (double rate);
    void request_reset() noexcept { reset_requested = true; }
    /** With a reset, when the whole sound changes while silent: the on, wet and gain ramps
        start at their targets in the next process call instead of coming in from silence. */
    void request_settle() noexcept { settle_requested = true; }
    /** The instance rested through `samples` samples of silence (audio thread): the holder goes
        on as if it had processed them, from where its last call ended in the grid, with silent
        input and silent engine output. Its ramps move on; its engine moves its clocks on for as long as it would still
        have run before its silence skip stopped it, and is reset where that skip would have
        reset it. */
    void skip (std::int64_t samples) noexcept;
    void set_silence_tail (double seconds);
    void set_output_flush (float threshold);
    void update_tail_samples();

    std::shared_ptr<IFx> engine;
    std::shared_ptr<ConnectionGroup> connections;
    double sample_rate = -1.0;
    std::shared_ptr<StereoBuffer> scratch;
    std::atomic<bool> reset_requested { false };
    std::atomic<bool> settle_requested { false };
    bool idle = true;
    std::shared_ptr<HolderParams> params;

    /** Whether the engine may still play sound (audio thread): it ran in the last sub-block and
        its input or its own output rose to the floor (-120 dB) within the silence tail. */
    bool holds_sound() const noexcept
    {
        return ! idle && ! reset_requested.load (std::memory_order_relaxed)
            && (quiet_in < params->tail_samples || quiet_out < params->tail_samples);
    }

    static constexpr float held_floor = 1.0e-6f;

private:
    // Samples since the input, or the engine's output, last reached the floor.
    int quiet_in = 0, quiet_out = 0;

    // The grid: where the next call starts in its cell, whether the engine runs in this cell,
    // and what the cell has met so far (input or engine output above the silence test, input
    // or output at the floor).
    int cell_phase = 0;
    bool cell_runs = false, cell_open = false;
    bool met_in = false, met_out = false, reached_in = false, reached_out = false;

    void process_sub_block (const StereoBuffer& in, StereoBuffer& out, int n) noexcept;
    void open_cell() noexcept;
    bool switched_off() const noexcept;
    bool silence_stops_engine() const noexcept;
};

} // namespace tessaron
