// Four channels side by side ("frames": sample s of channel c at frames[4 s + c]) for the vector
// kernels, per instruction set: include after <hwy/highway.h> in a file built with foreach_target.

#if defined(TESSARON_DSP_FRAME_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TESSARON_DSP_FRAME_LANES_INL_H_
#undef TESSARON_DSP_FRAME_LANES_INL_H_
#else
#define TESSARON_DSP_FRAME_LANES_INL_H_
#endif

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

// n samples of four channels (in[c][s]) into frames, and back. (Templates so that only the width's
// own branch is compiled.)
template <class DD = hwy::HWY_NAMESPACE::CappedTag<float, 4>, class Channel>
HWY_INLINE void to_frames (Channel const (&in)[4], float* frames, int n) noexcept
{
    namespace hn = hwy::HWY_NAMESPACE;
    const DD d;
    int i = 0;
    if constexpr (hn::MaxLanes (DD()) == 4)
        for (; i + 4 <= n; i += 4)
            hn::StoreInterleaved4 (hn::LoadU (d, in[0] + i), hn::LoadU (d, in[1] + i), hn::LoadU (d, in[2] + i),
                                   hn::LoadU (d, in[3] + i), d, frames + 4 * i);
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            frames[4 * i + c] = in[c][i];
}

template <class DD = hwy::HWY_NAMESPACE::CappedTag<float, 4>>
HWY_INLINE void from_frames (const float* frames, float* const (&out)[4], int n) noexcept
{
    namespace hn = hwy::HWY_NAMESPACE;
    const DD d;
    int i = 0;
    if constexpr (hn::MaxLanes (DD()) == 4)
        for (; i + 4 <= n; i += 4)
        {
            hn::Vec<DD> c0, c1, c2, c3;
            hn::LoadInterleaved4 (d, frames + 4 * i, c0, c1, c2, c3);
            hn::StoreU (c0, d, out[0] + i);
            hn::StoreU (c1, d, out[1] + i);
            hn::StoreU (c2, d, out[2] + i);
            hn::StoreU (c3, d, out[3] + i);
        }
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            out[c][i] = frames[4 * i + c];
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
