// The wavetable's trilinear read at one settled level, a vector of points at a time: include after
// <hwy/highway.h> in a file built with foreach_target. Each lane does the scalar read's operations
// in their order (reader_detail::read_one), so a kernel that reads the table inside a larger pass
// gives read_wavetable_points_at_level's samples.

#if defined(TESSARON_ENGINE_WAVETABLE_READ_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TESSARON_ENGINE_WAVETABLE_READ_LANES_INL_H_
#undef TESSARON_ENGINE_WAVETABLE_READ_LANES_INL_H_
#else
#define TESSARON_ENGINE_WAVETABLE_READ_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include "engine/wavetable/WavetableReadKernel.h"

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

// The table's constants for a read at one level: the level's two entries and their weight, as each
// point's read finds them (a level's rows begin frame_length x frames x level entries in); at a
// weight of 0 or 1, as there, only the level taken is read.
template <class DF>
struct LevelReadLanes
{
    using DI = hn::RebindToSigned<DF>;
    using VF = hn::Vec<DF>;
    using VI = hn::Vec<DI>;

    struct AxisV
    {
        VI lower, upper;
        VF fraction;
    };

    DF df;
    DI di;
    const float* HWY_RESTRICT data;
    int frame_length, frames;
    VF zero, one, phase_scale, frame_scale, level_fraction;
    VI fl, level_lower, level_upper, level_alone;
    bool one_level = false; // the level's weight is 0 or 1: level_alone's rows are the read

    HWY_INLINE LevelReadLanes (const WavetableLevelRead& t)
        : data (t.data),
          frame_length (t.frame_length),
          frames (t.frames),
          zero (hn::Zero (df)),
          one (hn::Set (df, 1.0f)),
          phase_scale (hn::Set (df, (float) (t.frame_length - 1))),
          frame_scale (hn::Set (df, (float) (t.frames - 1))),
          fl (hn::Set (di, t.frame_length))
    {
        const auto l = reader_detail::locate (t.level >= 0.0f ? t.level : 0.0f, t.levels);
        level_lower = hn::Set (di, t.frame_length * t.frames * l.lower);
        level_upper = hn::Set (di, t.frame_length * t.frames * l.upper);
        level_fraction = hn::Set (df, l.fraction);
        const auto taken = reader_detail::level_taken (l.fraction);
        one_level = taken != reader_detail::LevelTaken::both;
        level_alone = taken == reader_detail::LevelTaken::upper ? level_upper : level_lower;
    }

    // As the scalar locate: clamp into 0..count-1, the lower index kept below the last entry.
    // Inside: the position is known to lie in 0..count-1 already, where the clamp keeps it as it is.
    // Several: the axis is known to have two entries or more.
    template <bool Inside = false, bool Several = false>
    HWY_INLINE AxisV locate (VF scaled, int count) const
    {
        if (! Several && count <= 1)
            return AxisV { hn::Zero (di), hn::Zero (di), zero };
        VF x = scaled;
        if constexpr (! Inside)
        {
            const VF last = hn::Set (df, (float) (count - 1));
            x = hn::IfThenElse (hn::Lt (scaled, zero), zero, hn::IfThenElse (hn::Lt (last, scaled), last, scaled));
        }
        VI i = truncate_in_range (di, x);
        i = hn::Min (i, hn::Set (di, count - 2));
        return AxisV { i, hn::Add (i, hn::Set (di, 1)), hn::Sub (x, hn::ConvertTo (df, i)) };
    }
    HWY_INLINE VF sanitize (VF v) const { return hn::IfThenElse (hn::Ge (v, zero), v, zero); }
    HWY_INLINE VF blend (VF a, VF b, VF t) const { return hn::Add (hn::Mul (a, hn::Sub (one, t)), hn::Mul (b, t)); }

    // The points' reads. Inside: every position lies in 0..1 or is NaN (as held there by a clamp
    // that lets NaN through): NaN reads as 0 and the rest, scaled, in the table already. Several:
    // the table has two points a frame or more and two frames or more (the caller has seen to it).
    template <bool Inside = false, bool Several = false>
    HWY_INLINE VF read (VF phase, VF frame_position) const
    {
        const AxisV p = locate<Inside, Several> (hn::Mul (sanitize (phase), phase_scale), frame_length);
        const AxisV f = locate<Inside, Several> (hn::Mul (sanitize (frame_position), frame_scale), frames);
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
        if (one_level)
            return level_value (level_alone);
        return blend (level_value (level_lower), level_value (level_upper), level_fraction);
    }
};

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
