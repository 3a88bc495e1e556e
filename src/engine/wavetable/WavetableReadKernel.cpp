// The wavetable's trilinear read over a block of points, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time. The arithmetic is the scalar read's, lane
// by lane, with no fused multiply-add, so every vector unit gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/wavetable/WavetableReadKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/wavetable/WavetableReadKernel.h"
#include "engine/wavetable/WavetableReadLanes-inl.h"

#include <algorithm>


HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void ReadPoints (const float* HWY_RESTRICT data, int frame_length, int frames, int levels, const float* phase,
                 const float* frame_position, const float* level, float* out, int n)
{
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype (df)> di;
    using VF = hn::Vec<decltype (df)>;
    using VI = hn::Vec<decltype (di)>;
    const int lanes = (int) hn::Lanes (df);
    const VF zero = hn::Zero (df), one = hn::Set (df, 1.0f);

    struct AxisV
    {
        VI lower, upper;
        VF fraction;
    };

    // As the scalar locate: clamp into 0..count-1, the lower index kept below the last entry.
    auto locate = [&] (VF scaled, int count) {
        if (count <= 1)
            return AxisV { hn::Zero (di), hn::Zero (di), zero };
        const VF last = hn::Set (df, (float) (count - 1));
        const VF x = hn::IfThenElse (hn::Lt (scaled, zero), zero, hn::IfThenElse (hn::Lt (last, scaled), last, scaled));
        VI i = truncate_in_range (di, x);
        i = hn::Min (i, hn::Set (di, count - 2));
        return AxisV { i, hn::Add (i, hn::Set (di, 1)), hn::Sub (x, hn::ConvertTo (df, i)) };
    };
    auto sanitize = [&] (VF v) { return hn::IfThenElse (hn::Ge (v, zero), v, zero); };
    auto blend = [&] (VF a, VF b, VF t) { return hn::Add (hn::Mul (a, hn::Sub (one, t)), hn::Mul (b, t)); };

    const VI fl = hn::Set (di, frame_length), fs = hn::Set (di, frames);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const AxisV p = locate (hn::Mul (sanitize (hn::LoadU (df, phase + i)), hn::Set (df, (float) (frame_length - 1))), frame_length);
        const AxisV f = locate (hn::Mul (sanitize (hn::LoadU (df, frame_position + i)), hn::Set (df, (float) (frames - 1))), frames);
        const AxisV l = locate (sanitize (hn::LoadU (df, level + i)), levels);

        auto level_value = [&] (VI lv) {
            const VI rowLower = hn::Mul (fl, hn::Add (f.lower, hn::Mul (fs, lv)));
            const VI rowUpper = hn::Mul (fl, hn::Add (f.upper, hn::Mul (fs, lv)));
            const VF a = hn::GatherIndex (df, data, hn::Add (p.lower, rowLower));
            const VF b = hn::GatherIndex (df, data, hn::Add (p.upper, rowLower));
            const VF c = hn::GatherIndex (df, data, hn::Add (p.lower, rowUpper));
            const VF d = hn::GatherIndex (df, data, hn::Add (p.upper, rowUpper));
            return blend (blend (a, b, p.fraction), blend (c, d, p.fraction), f.fraction);
        };
        // A weight of exactly 0 or 1 takes that level's value alone, as the one-point read does.
        const VF lower = level_value (l.lower), upper = level_value (l.upper);
        const VF both = blend (lower, upper, l.fraction);
        hn::StoreU (hn::IfThenElse (hn::Eq (l.fraction, zero), lower, hn::IfThenElse (hn::Eq (l.fraction, one), upper, both)), df,
                    out + i);
    }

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
