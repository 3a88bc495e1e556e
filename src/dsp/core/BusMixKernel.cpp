// A voice's block added into the buses, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/core/BusMixKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/BusMixKernel.h"

#ifndef TESSARON_BUS_MIX_SCALAR
#define TESSARON_BUS_MIX_SCALAR
namespace tessaron::bus_mix_detail
{
// Effect sends of exactly 0 (the strip switched off) leave the effect bus as it is.
inline bool sends_to_fx (const BusSends& s) noexcept
{
    return s.fx_left != 0.0f || s.fx_right != 0.0f;
}

inline void mix_one (const BusSends& s, const float* e, const float* l, const float* r, const BusTargets& o, int i) noexcept
{
    const float g = e[i] * s.amount;
    const float L = g * l[i] * s.scale;
    const float R = g * r[i] * s.scale;
    o.main_l[i] += s.main_left * L;
    o.main_r[i] += s.main_right * R;
    if (sends_to_fx (s))
    {
        o.fx_l[i] += s.fx_left * L;
        o.fx_r[i] += s.fx_right * R;
    }
}
} // namespace tessaron::bus_mix_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
// UnitMain: both main sends are exactly 1, so that 1 x L is L (NaN included). Fx: the effect
// sends are not both 0.
template <bool UnitMain, bool Fx>
void mix_lanes (const BusSends& s, const float* e, const float* l, const float* r, const BusTargets& o, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    const auto amount = hn::Set (d, s.amount), scale = hn::Set (d, s.scale);
    const auto ml = hn::Set (d, s.main_left), mr = hn::Set (d, s.main_right);
    const auto fl = hn::Set (d, s.fx_left), fr = hn::Set (d, s.fx_right);
    // The targets as locals: the stores through them cannot then move them.
    float* const mainL = o.main_l;
    float* const mainR = o.main_r;
    float* const fxL = o.fx_l;
    float* const fxR = o.fx_r;
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto g = hn::Mul (hn::LoadU (d, e + i), amount);
        const auto L = hn::Mul (hn::Mul (g, hn::LoadU (d, l + i)), scale);
        const auto R = hn::Mul (hn::Mul (g, hn::LoadU (d, r + i)), scale);
        hn::StoreU (hn::Add (hn::LoadU (d, mainL + i), UnitMain ? L : hn::Mul (ml, L)), d, mainL + i);
        hn::StoreU (hn::Add (hn::LoadU (d, mainR + i), UnitMain ? R : hn::Mul (mr, R)), d, mainR + i);
        if constexpr (Fx)
        {
            hn::StoreU (hn::Add (hn::LoadU (d, fxL + i), hn::Mul (fl, L)), d, fxL + i);
            hn::StoreU (hn::Add (hn::LoadU (d, fxR + i), hn::Mul (fr, R)), d, fxR + i);
        }
    }
    for (; i < n; ++i)
        bus_mix_detail::mix_one (s, e, l, r, o, i);
}
} // namespace

void MixIntoBuses (const BusSends& s, const float* e, const float* l, const float* r, const BusTargets& o, int n)
{
    const bool unitMain = s.main_left == 1.0f && s.main_right == 1.0f, fx = bus_mix_detail::sends_to_fx (s);
    if (unitMain)
        fx ? mix_lanes<true, true> (s, e, l, r, o, n) : mix_lanes<true, false> (s, e, l, r, o, n);
    else
        fx ? mix_lanes<false, true> (s, e, l, r, o, n) : mix_lanes<false, false> (s, e, l, r, o, n);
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
const auto mix_block = TESSARON_VECTOR_CHOICE (MixIntoBuses);
} // namespace

void mix_into_buses (const BusSends& s, const float* envelope, const float* left, const float* right, const BusTargets& out,
                     int n) noexcept
{
    mix_block (s, envelope, left, right, out, n);
}

void mix_into_buses_scalar (const BusSends& s, const float* envelope, const float* left, const float* right,
                            const BusTargets& out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        bus_mix_detail::mix_one (s, envelope, left, right, out, i);
}
} // namespace tessaron
#endif
