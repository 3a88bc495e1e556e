// The wavetable's trilinear read over a block of points, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time. The arithmetic is the scalar read's, lane
// by lane, with no fused multiply-add, so every vector unit gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/wavetable/WavetableReadKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/wavetable/WavetableReadKernel.h"

#include <algorithm>

#ifndef TESSARON_WAVETABLE_READER_SCALAR
#define TESSARON_WAVETABLE_READER_SCALAR
namespace tessaron::reader_detail
{
struct Axis
{
    int lower = 0, upper = 0;
    float fraction = 0.0f;
};

inline Axis locate (float scaled, int count) noexcept
{
    if (count <= 1)
        return {};
    const float x = scaled < 0.0f ? 0.0f : ((float) (count - 1) < scaled ? (float) (count - 1) : scaled);
    int i = (int) x;
    if (i >= count - 1)
        i = count - 2;
    return { i, i + 1, x - (float) i };
}

inline float blend (float a, float b, float t) noexcept { return a * (1.0f - t) + b * t; }

inline float read_one (const float* data, int frame_length, int frames, int levels, float phase, float frame_position,
                       float level) noexcept
{
    if (! (phase >= 0.0f)) phase = 0.0f;
    if (! (frame_position >= 0.0f)) frame_position = 0.0f;
    if (! (level >= 0.0f)) level = 0.0f;

    const auto p = locate (phase * (float) (frame_length - 1), frame_length);
    const auto f = locate (frame_position * (float) (frames - 1), frames);
    const auto l = locate (level, levels);
    const auto at = [&] (int ph, int fr, int lv) { return data[ph + frame_length * (fr + frames * lv)]; };
    const auto level_value = [&] (int lv) {
        const float lower = blend (at (p.lower, f.lower, lv), at (p.upper, f.lower, lv), p.fraction);
        const float upper = blend (at (p.lower, f.upper, lv), at (p.upper, f.upper, lv), p.fraction);
        return blend (lower, upper, f.fraction);
    };
    return blend (level_value (l.lower), level_value (l.upper), l.fraction);
}
} // namespace tessaron::reader_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Truncation of values known to lie in 0..2^31 (the index positions below): the conversion
// instruction alone, without the fix-up ConvertTo adds for values past the int range.
template <class DI, class VF>
HWY_INLINE hn::Vec<DI> truncate_in_range (DI di, VF v)
{
#if HWY_TARGET == HWY_AVX2
    (void) di;
    return hn::Vec<DI> { _mm256_cvttps_epi32 (v.raw) };
#elif HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    (void) di;
    return hn::Vec<DI> { _mm_cvttps_epi32 (v.raw) };
#else
    return hn::ConvertTo (di, v);
#endif
}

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
        hn::StoreU (blend (level_value (l.lower), level_value (l.upper), l.fraction), df, out + i);
    }

    for (; i < n; ++i)
        out[i] = reader_detail::read_one (data, frame_length, frames, levels, phase[i], frame_position[i], level[i]);
}

void ReadPointsAtLevel (const float* HWY_RESTRICT data, int frame_length, int frames, int levels, const float* phase,
                        const float* frame_position, float level, float* out, int n)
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
    auto locate = [&] (VF scaled, int count)
    {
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

    // The level's two entries and their weight, as each point's read finds them; a level's rows
    // begin frame_length x frames x level entries in.
    const auto l = reader_detail::locate (level >= 0.0f ? level : 0.0f, levels);
    const VI fl = hn::Set (di, frame_length);
    const VI levelLower = hn::Set (di, frame_length * frames * l.lower),
             levelUpper = hn::Set (di, frame_length * frames * l.upper);
    const VF levelFraction = hn::Set (df, l.fraction);

    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const AxisV p =
                locate (hn::Mul (sanitize (hn::LoadU (df, phase + i)), hn::Set (df, (float) (frame_length - 1))), frame_length);
        const AxisV f =
                locate (hn::Mul (sanitize (hn::LoadU (df, frame_position + i)), hn::Set (df, (float) (frames - 1))), frames);
        const VI frameLower = hn::Mul (fl, f.lower), frameUpper = hn::Mul (fl, f.upper);

        auto level_value = [&] (VI levelRow)
        {
            const VI rowLower = hn::Add (frameLower, levelRow);
            const VI rowUpper = hn::Add (frameUpper, levelRow);
            const VF a = hn::GatherIndex (df, data, hn::Add (p.lower, rowLower));
            const VF b = hn::GatherIndex (df, data, hn::Add (p.upper, rowLower));
            const VF c = hn::GatherIndex (df, data, hn::Add (p.lower, rowUpper));
            const VF d = hn::GatherIndex (df, data, hn::Add (p.upper, rowUpper));
            return blend (blend (a, b, p.fraction), blend (c, d, p.fraction), f.fraction);
        };
        hn::StoreU (blend (level_value (levelLower), level_value (levelUpper), levelFraction), df, out + i);
    }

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
