#pragma once

#include "dsp/core/ParamSmoother.h"
#include "fx/IFx.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tessaron
{

/** One grain: an enveloped, reversed read of the recording. */
struct Grain
{
    float rise_step = 1.0f;
    float fall_step = 1.0f;
    float phase = -1.0f;
    float envelope = 0.0f;
    float left_gain = 0.0f;
    float right_gain = 0.0f;
    float rate = 0.0f;
    float offset = 0.0f;
};

/** Records the stereo input into a ring and plays many short, overlapping grains of it, each
    read backwards at a pitch of its own, with random detune, octave jumps, start positions and
    stereo placement. Writes the wet signal only. Each engine draws from a generator of its own,
    so that no other user of random numbers changes its sound. */
class GrainFxImpl
{
public:
    GrainFxImpl (int max_grains, float ring_seconds);

    void prepare (double rate);
    /** `grid_phase`: where the call starts in its 32-sample grid cell (0 opens a cell, a call
        that reaches the cell's end closes it; below 0 the call is a cell of its own). */
    void process (const float* in_l, const float* in_r, float* out_l, float* out_r, int n, int grid_phase = -1) noexcept;
    void clear_rings() noexcept;
    void spawn_grain() noexcept;
    /** n samples of silent input, in blocks of 32 as the holder runs them: the writes, the
        grains' phases and the spawns (with their draws) move on as processing would move them,
        without reading the rings; sample by sample, so a caller bounds n. */
    void skip (std::int64_t n) noexcept;
    /** Each finished grain gives its place to the last active one. */
    void drop_finished_grains() noexcept;

    // Settings, written by GrainFx::set_params.
    float overlap = 0.8f;
    float pitch = 0.0f;
    float density = 1.0f;
    float position_jitter = 0.1f;
    float pan_spread = 0.0f;
    float detune = 0.0f;
    float octave_probability = 0.0f;
    float start_delay = 0.0f;

    bool alternate = false;
    double sample_rate = -1.0;
    int samples_to_next = 0;
    float ring_seconds;
    std::vector<float> ring_left, ring_right;
    int ring_mask = -1;
    int write_index = 0;
    int max_grains;
    int active = 0;
    std::vector<Grain> grains;
    // A grain finished in a piece of the cell that has not ended yet: it leaves at the cell's end.
    bool finished_in_cell = false;
    ParamSmoother normaliser { 0.002f };
    /** The engine's own generator, seeded alike in every engine so that renders repeat. */
    juce::Random random { 20231 };
};

/** The engine behind the grain block, run by its holder. */
class GrainFx final : public IFx
{
public:
    GrainFx (int max_grains, float ring_seconds);

    void set_params (float overlap, float grain_seconds, float jitter_seconds, float pitch, float octave_probability,
                     float detune, float pan_spread, float start_delay) noexcept;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;
    void skip (std::int64_t samples) override { impl->skip (samples); }

    std::shared_ptr<GrainFxImpl> impl;
    double sample_rate = -1.0;
};

} // namespace tessaron
