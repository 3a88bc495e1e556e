#pragma once

namespace tessaron
{

// One PipelinedHilbert's block for hilbert_pipelines_in_lanes: its pipeline (the layout
// hilbert_pipeline_wide keeps), its input, the pair's outputs, and PipelinedHilbert::process_block's
// `bounded` and `optional` (the outputs not written where both hold after the block).
struct HilbertPipelineLane
{
    float (*state)[8];
    const float* x;
    float* a;
    float* b;
    bool* bounded;
    bool optional;
};

// Up to eight PipelinedHilberts over the same n samples (at most 32), each in a lane of the
// eight-lane registers, where the machine has them: every section of every lane computes what the
// plain form computes, in its order, and each pipeline is left as hilbert_pipeline_wide leaves
// it, so the outputs and states are each pipeline's own run bit for bit. Returns false, touching
// nothing, without such registers (then the pipelines keep another layout and run alone).
bool hilbert_pipelines_in_lanes (const HilbertPipelineLane* lanes, int count, int n) noexcept;

} // namespace tessaron
