#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"
#include "dsp/shaping/SwitchableStage.h"
#include "engine/filter/FilterModels.h"
#include "engine/filter/SilentPartners.h"
#include "engine/filter/StageSelector.h"

#include <array>
#include <memory>

namespace tessaron
{

// Filters A (one of five models, switched with a warm-up and crossfade) and B (the ladder),
// serial or parallel, with key tracking and optionally linked cutoffs. Only the two filter models:
// the voice's whole chain (drives, cut filter, these two, resonator, inharm, chainsaw, DC
// blockers) is FilterSection, which owns one of these.
class FilterChain
{
public:
    static constexpr int num_models = 5;
    static constexpr int model_warm_up_samples = 5000;

    FilterChain();
    FilterChain (const FilterChain&) = delete;
    FilterChain& operator= (const FilterChain&) = delete;

    void prepare (double rate);
    void reset (float noteHz, bool trackingOn, float cutoffA, float resonanceA, float cutoffB, float resonanceB) noexcept;
    void process (StereoBuffer& io, int n) noexcept;
    // process on io and other.process on otherIo, with the two voices' filter models in one loop
    // where both play the same model alone; each voice's samples as process alone gives them.
    void process_two (FilterChain& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    // process of chains[v] on io[v], four voices: filter A's eight recursions in one loop where all
    // four play the first model alone (else as two pairs of process_two), filter B's eight ladders
    // in one loop where all four play it fully on and routed alike; each voice's samples as
    // process alone gives them.
    static void process_four (FilterChain* const (&chains)[4], StereoBuffer* const (&io)[4], int n) noexcept;
    int get_latency_samples() const noexcept;
    // The latency the chain has with filter A switched as `aOn` and playing `model`: what the
    // settings' next reading gives, known before a block has run with them.
    int get_latency_samples_for (bool aOn, int model) const noexcept;

    /** The silent partners a lone voice's first model runs beside (a set shared with other
        chains, prepared here with the chain); a chain prepared without a set makes its own. */
    void set_silent_partners (std::shared_ptr<SilentPartners> set);

    void set_a_on (bool on) noexcept { a_on = on; }
    void set_b_on (bool on) noexcept { b_on = on; }
    void set_serial (bool on) noexcept { serial = on; }
    void set_linked (bool on) noexcept { linked = on; }
    void set_tracking (bool on) noexcept { tracking = on; }
    void set_model_index (int index) noexcept { model_index = index; }
    void set_note_frequency (float hz) noexcept { note_frequency = hz; }
    /** The next process call's place in the grid of 32-sample cells: `continues_cell` when it
        renders a later piece of the cell the last call opened, which plays with the cutoffs and
        resonances that call took; else it opens a cell of `cell_length` samples (0: its own n),
        over which the smoothers move on at once. Holds for the next call only. `ends_cell`: the
        call ends its cell (the models' guards against denormals run then only). */
    void set_piece (bool continues_cell, int cell_length, bool ends_cell = true) noexcept
    {
        piece_continues = continues_cell;
        piece_cell_length = cell_length;
        for (auto& pair : models)
            for (auto& model : pair)
                model->set_ends_cell (ends_cell);
    }

    void set_cutoff_a (float hz) noexcept
    {
        moved = true;
        cutoff_a.set_target (hz);
    }
    void set_resonance_a (float r) noexcept
    {
        moved = true;
        resonance_a.set_target (r);
    }
    void set_cutoff_b (float hz) noexcept
    {
        moved = true;
        cutoff_b.set_target (hz);
    }
    void set_resonance_b (float r) noexcept
    {
        moved = true;
        resonance_b.set_target (r);
    }

    // Both channels switch models together: one selector serves both.
    const StageSelector& get_selector (int) const noexcept { return selector; }
    // The cutoff the A models were last given, after tracking and clamping.
    float get_tracked_cutoff_a() const noexcept { return last_cutoff_a; }

    // Key tracking around 260 Hz, clamped to the audible range.
    static float tracked (float cutoff, float factor) noexcept;

private:
    // What a reset sets the ladders, smoothers and selector from.
    struct ResetValues
    {
        float ladder_cutoff_a, resonance_a, ladder_cutoff_b, resonance_b, cutoff_a, cutoff_b;
        int model_index;
    };

    // process in its parts: up to filter A, and from A's output up to filter B.
    // prepare_b with `scale` off leaves A's output as A gave it, for scale_a_output or the
    // parallel mean to scale.
    void prepare_a (StereoBuffer& io, int n) noexcept;
    void prepare_b (StereoBuffer& io, int n, bool scale = true) noexcept;
    // process_two's filter A after both prepare_a, and its filter B after both prepare_b (unscaled).
    void run_a_two (FilterChain& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    void run_b_two (FilterChain& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    // A's output brought back to the chain's level (it ran on a quarter of its input).
    void scale_a_output (StereoBuffer& io, int n) noexcept;
    static constexpr float a_output_gain = 4.0f;
    bool plays_model_alone() const noexcept;
    // The parallel routing: the mean of A's output (io, first scaled by `gain`) and B's (the copies).
    void average_parallel (StereoBuffer& io, int n, float gain = 1.0f) noexcept;
    // Filter A playing the first model alone, as the first voice of the two-voice loop with a
    // silent pair as the second: its lanes cost less than the one-voice loop, the same samples.
    void process_first_model_in_lanes (StereoBuffer& io, int n) noexcept;

    bool a_on = true;
    std::array<std::array<std::shared_ptr<FilterModel>, 2>, num_models> models;
    StageSelector selector;
    SwitchableStage switch_a;
    Smoother cutoff_a { 0.02f }, resonance_a { 0.02f };
    std::shared_ptr<MoogFilter> filter_b[2];
    // The silent second voice of process_first_model_in_lanes: models never set, fed silence.
    std::shared_ptr<SilentPartners> partners;
    SwitchableStage switch_b;
    Buffer copy_left { kSubBlockSize }, copy_right { kSubBlockSize };
    bool b_on = false, serial = false;
    Smoother cutoff_b { 0.02f }, resonance_b { 0.02f };
    float note_frequency = 220.0f;
    bool tracking = false, linked = false;
    int model_index = 0;
    // Bit m: model m may have been run or given coefficients since its last reset. A model that
    // has not is as a reset leaves it, so the next reset passes it by.
    unsigned models_in_use = ~0u;
    double sample_rate = -1.0;
    float last_cutoff_a = 20.0f;
    float track = 1.0f; // the key tracking factor of the block
    // The grid cell of the call (set_piece), and the values its first piece took.
    bool piece_continues = false;
    int piece_cell_length = 0;
    float cell_cutoff_a = 0.0f, cell_resonance_a = 0.0f, cell_cutoff_b = 0.0f, cell_resonance_b = 0.0f;
    // Whether anything but a reset has changed the ladders, smoothers, switches or selector since
    // the last reset, which set them from last_reset.
    bool moved = true;
    ResetValues last_reset {};
};

} // namespace tessaron
