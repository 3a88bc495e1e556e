// The modal banks' updates for a block, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time. Each lane does one mode's operations in the order of
// the banks' own loop, with no fused multiply-add, so every machine gives the same products.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/ModalKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filter/ModalKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

template <int Lanes>
HWY_INLINE void updates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    using V = hn::Vec<decltype (d)>;
    using M = hn::Mask<decltype (d)>;
    constexpr int N = (int) hn::MaxLanes (d);
    static_assert (Lanes % N == 0, "whole vectors");
    constexpr int Vectors = Lanes / N;

    // Lane p belongs to the right bank where bit 2 of p is set (chunks of four, left first).
    M right_lanes[Vectors];
    V S1[Vectors], S2[Vectors];
    for (int k = 0; k < Vectors; ++k)
    {
        const auto position = hn::Add (hn::Iota (di, 0), hn::Set (di, k * N));
        right_lanes[k] = hn::RebindMask (d, hn::Ne (hn::And (position, hn::Set (di, 4)), hn::Zero (di)));
        S1[k] = hn::Load (d, pair.s1 + k * N);
        S2[k] = hn::Load (d, pair.s2 + k * N);
    }
    const V one = hn::Set (d, 1.0f), minusOne = hn::Set (d, -1.0f);

    for (int s = 0; s < n; ++s)
    {
        const V xl = hn::Set (d, left[s]), xr = hn::Set (d, right[s]);
        float* out = products + s * Lanes;
        HWY_UNROLL (8)
        for (int k = 0; k < Vectors; ++k)
        {
            const V x = hn::IfThenElse (right_lanes[k], xr, xl);
            const V v = hn::Add (hn::Mul (hn::Load (d, pair.b0 + k * N), x), S1[k]);
            // max (-1, v) is "-1 > v ? -1 : v", min (1, t) is "1 < t ? 1 : t", NaN included.
            const V y = hn::Min (one, hn::Max (minusOne, v));
            S1[k] = hn::Sub (S2[k], hn::Mul (hn::Load (d, pair.a1 + k * N), y));
            S2[k] = hn::Sub (hn::Mul (hn::Load (d, pair.nb0 + k * N), x), hn::Mul (hn::Load (d, pair.a2 + k * N), y));
            hn::Store (hn::Mul (hn::Load (d, pair.g + k * N), y), d, out + k * N);
        }
    }

    for (int k = 0; k < Vectors; ++k)
    {
        hn::Store (S1[k], d, pair.s1 + k * N);
        hn::Store (S2[k], d, pair.s2 + k * N);
    }
}

void ModalPairUpdates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n, int lanes)
{
    if (lanes > 32)
        updates<64> (pair, left, right, products, n);
    else
        updates<32> (pair, left, right, products, n);
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto pair_updates = TESSARON_VECTOR_CHOICE (ModalPairUpdates);
} // namespace

void modal_pair_updates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n,
                         int lanes) noexcept
{
    pair_updates (pair, left, right, products, n, lanes);
}

} // namespace tessaron
#endif
