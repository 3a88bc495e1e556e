// The wavetable's trilinear read over a block of points, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time. The arithmetic is the scalar read's, lane
// by lane, with no fused multiply-add, so every vector unit gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/wavetable/WavetableReadKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/wavetable/WavetableReadKernel.h"
#include "engine/wavetable/WavetableReadLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void ReadPoints (const float* HWY_RESTRICT data, int frame_length, int frames, int levels, const float* phase,
                 const float* frame_position, const float* level, float* out, int n)
{
    const VectorLanes<hn::ScalableTag<float>> k {};
    const int lanes = (int) hn::Lanes (k.df);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (read_table (k, data, frame_length, frames, levels, hn::LoadU (k.df, phase + i),
                                hn::LoadU (k.df, frame_position + i), hn::LoadU (k.df, level + i)),
                    k.df, out + i);
    for (; i < n; ++i)
        out[i] = reader_detail::read_one (data, frame_length, frames, levels, phase[i], frame_position[i], level[i]);
}

void ReadPointsAtLevel (const float* HWY_RESTRICT data, int frame_length, int frames, int levels, const float* phase,
                        const float* frame_position, float level, float* out, int n)
{
    const hn::ScalableTag<float> df;
    const int lanes = (int) hn::Lanes (df);
    const LevelReadLanes<decltype (df)> table ({ data, frame_length, frames, levels, level });
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (table.read (hn::LoadU (df, phase + i), hn::LoadU (df, frame_position + i)), df, out + i);
    for (; i < n; ++i)
        out[i] = reader_detail::read_one (data, frame_length, frames, levels, phase[i], frame_position[i], level);
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto read_points = TESSARON_VECTOR_CHOICE (ReadPoints);
const auto read_points_at_level = TESSARON_VECTOR_CHOICE (ReadPointsAtLevel);
} // namespace

void read_wavetable_points_at_level (const float* data, int frame_length, int frames, int levels, const float* phase,
                                     const float* frame_position, float level, float* out, int n) noexcept
{
    read_points_at_level (data, frame_length, frames, levels, phase, frame_position, level, out, n);
}

void read_wavetable_points (const float* data, int frame_length, int frames, int levels, const float* phase,
                            const float* frame_position, const float* level, float* out, int n) noexcept
{
    read_points (data, frame_length, frames, levels, phase, frame_position, level, out, n);
}

const char* wavetable_reader_target() noexcept
{
    return vector_level_name();
}
} // namespace tessaron
#endif
