#pragma once

#include "dsp/filters/HilbertTransformer.h"

namespace tessaron
{

// The pipelines' memories in the layout hilbert_pipeline_wide keeps, for the lanes.
struct HilbertLanesAccess
{
#if defined(__SSE2__)
    static float (*state (PipelinedHilbert& h) noexcept)[8]
    {
        return h.state;
    }
#endif
};

// Up to eight PipelinedHilberts over the same n samples (at most 32), each in a lane of the
// eight-lane registers, where the machine has them: every section of every lane computes what the
// plain form computes, in its order, and each pipeline is left as hilbert_pipeline_wide leaves
// it, so the outputs, states and flags are each pipeline's own run's (PipelinedHilbert::
// process_block, its `bounded` and `optional` too) bit for bit. Returns false, touching nothing,
// without such registers (then the pipelines keep another layout and run alone).
bool hilbert_pipelines_in_lanes (const PipelinedHilbert::Block* lanes, int count, int n) noexcept;

} // namespace tessaron
