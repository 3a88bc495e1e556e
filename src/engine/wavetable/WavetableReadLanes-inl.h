// The wavetable's trilinear read a vector of points at a time (TrilinearRead-inl.h over vector
// lanes): include after <hwy/highway.h> in a file built with foreach_target. Each lane does the
// scalar read's operations in their order (reader_detail::read_one), so a kernel that reads the
// table inside a larger pass gives read_wavetable_points_at_level's samples.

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

// The trilinear read's lanes, a vector of floats wide: the scalar lanes' operations one for one,
// with no fused multiply-add.
template <class DF>
struct VectorLanes
{
    using DI = hn::RebindToSigned<DF>;
    using F = hn::Vec<DF>;
    using I = hn::Vec<DI>;

    DF df {};
    DI di {};
    F zero, one;

    HWY_INLINE VectorLanes()
        : zero (hn::Zero (df)),
          one (hn::Set (df, 1.0f))
    {
    }

    HWY_INLINE F value (float v) const { return hn::Set (df, v); }
    HWY_INLINE I index (int i) const { return hn::Set (di, i); }
    HWY_INLINE F sanitize (F v) const { return hn::IfThenElse (hn::Ge (v, zero), v, zero); }
    HWY_INLINE F clamp (F x, F last) const
    {
        return hn::IfThenElse (hn::Lt (x, zero), zero, hn::IfThenElse (hn::Lt (last, x), last, x));
    }
    HWY_INLINE I truncate (F x) const { return truncate_in_range (di, x); }
    HWY_INLINE I min (I a, I b) const { return hn::Min (a, b); }
    HWY_INLINE I add (I a, I b) const { return hn::Add (a, b); }
    HWY_INLINE I mul (I a, I b) const { return hn::Mul (a, b); }
    HWY_INLINE F sub (F a, F b) const { return hn::Sub (a, b); }
    HWY_INLINE F mul (F a, F b) const { return hn::Mul (a, b); }
    HWY_INLINE F to_float (I i) const { return hn::ConvertTo (df, i); }
    HWY_INLINE F gather (const float* HWY_RESTRICT data, I i) const { return hn::GatherIndex (df, data, i); }
    HWY_INLINE F blend (F a, F b, F t) const { return hn::Add (hn::Mul (a, hn::Sub (one, t)), hn::Mul (b, t)); }
    // Both levels are read, and each lane takes the one its weight gives.
    template <class Lower, class Upper>
    HWY_INLINE F pick_level (F fraction, Lower lower, Upper upper) const
    {
        const F a = lower(), b = upper(), both = blend (a, b, fraction);
        return hn::IfThenElse (hn::Eq (fraction, zero), a, hn::IfThenElse (hn::Eq (fraction, one), b, both));
    }
};

#include "engine/wavetable/TrilinearRead-inl.h"

// The table's constants for a read at one settled level, set once for a block.
template <class DF>
struct LevelReadLanes
{
    using Lanes = VectorLanes<DF>;
    using VF = typename Lanes::F;
    using VI = typename Lanes::I;

    Lanes k;
    const float* HWY_RESTRICT data;
    int frame_length, frames;
    VF phase_scale, frame_scale;
    VI fl;
    SettledLevel<Lanes> level;

    HWY_INLINE LevelReadLanes (const WavetableLevelRead& t)
        : data (t.data),
          frame_length (t.frame_length),
          frames (t.frames),
          phase_scale (k.value ((float) (t.frame_length - 1))),
          frame_scale (k.value ((float) (t.frames - 1))),
          fl (k.index (t.frame_length)),
          level (settle_level (k, t.level, t.frame_length, t.frames, t.levels))
    {
    }

    // The points' reads (read_table_at_level, whose Inside and Several these are).
    template <bool Inside = false, bool Several = false>
    HWY_INLINE VF read (VF phase, VF frame_position) const
    {
        return read_table_at_level<Inside, Several> (k, data, frame_length, frames, phase_scale, frame_scale, fl, level, phase,
                                                     frame_position);
    }
};

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
