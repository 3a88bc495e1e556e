// The secondary oscillator's table reads, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/Osc2ReadKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/osc/Osc2ReadKernel.h"

#include <algorithm>

#ifndef TESSARON_OSC2_READ_ONE
#define TESSARON_OSC2_READ_ONE
namespace tessaron::osc2_read_detail
{
// The table's own read, from its points: index = scaler x x + offset, linear between the two
// points the index falls between.
inline float read_one (const float* points, float scaler, float offset, float x) noexcept
{
    const float index = scaler * x + offset;
    const auto i = (unsigned int) index;
    const float f = index - (float) i;
    const float x0 = points[i], x1 = points[i + 1];
    return x0 + f * (x1 - x0);
}
} // namespace tessaron::osc2_read_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
// The table read of a vector of phases in 0..1 (the index lies in 0..points - 1, so the plain
// truncation is the unsigned one of the scalar read).
template <class DF, class VF = hn::Vec<DF>>
HWY_INLINE VF read_points (DF df, const float* HWY_RESTRICT points, VF scaler, VF offset, VF x)
{
    const hn::RebindToSigned<DF> di;
    const VF index = hn::Add (hn::Mul (scaler, x), offset);
    const auto i = hn::ConvertTo (di, index);
    const VF f = hn::Sub (index, hn::ConvertTo (df, i));
    const VF x0 = hn::GatherIndex (df, points, i);
    const VF x1 = hn::GatherIndex (df, points, hn::Add (i, hn::Set (di, 1)));
    return hn::Add (x0, hn::Mul (f, hn::Sub (x1, x0)));
}
} // namespace

void ReadWaveAdd (const float* HWY_RESTRICT points, float scaler, float offset, const float* HWY_RESTRICT phase, bool stretched,
                  float stretch, float gain, float* HWY_RESTRICT out, float* HWY_RESTRICT out2, float gain2, int n)
{
    const hn::CappedTag<float, 8> df;
    const int lanes = (int) hn::Lanes (df);
    const auto vs = hn::Set (df, scaler), vo = hn::Set (df, offset), vg = hn::Set (df, gain), vg2 = hn::Set (df, gain2);
    const auto st = hn::Set (df, stretch), one = hn::Set (df, 1.0f);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        auto x = hn::LoadU (df, phase + i);
        if (stretched)
            x = hn::Min (hn::Mul (st, x), one);
        const auto y = read_points (df, points, vs, vo, x);
        hn::StoreU (hn::Add (hn::LoadU (df, out + i), hn::Mul (y, vg)), df, out + i);
        if (out2 != nullptr)
            hn::StoreU (hn::Add (hn::LoadU (df, out2 + i), hn::Mul (y, vg2)), df, out2 + i);
    }
    for (; i < n; ++i)
    {
        // 1 first, as the vector minimum takes it: a stretch that is not a number reads the end.
        const float x = stretched ? std::min (1.0f, stretch * phase[i]) : phase[i];
        const float y = osc2_read_detail::read_one (points, scaler, offset, x);
        out[i] += y * gain;
        if (out2 != nullptr)
            out2[i] += y * gain2;
    }
}

void ReadPulseAdd (const float* HWY_RESTRICT rising, const float* HWY_RESTRICT falling, float scaler, float offset,
                   const float* HWY_RESTRICT phase, float half, float gain, float* HWY_RESTRICT out, float* HWY_RESTRICT out2,
                   float gain2, int n)
{
    const hn::CappedTag<float, 8> df;
    const int lanes = (int) hn::Lanes (df);
    const auto vs = hn::Set (df, scaler), vo = hn::Set (df, offset), vg = hn::Set (df, gain), vg2 = hn::Set (df, gain2);
    const auto vh = hn::Set (df, half), one = hn::Set (df, 1.0f), zero = hn::Zero (df);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto p = hn::LoadU (df, phase + i);
        auto a = hn::Add (p, vh);
        a = hn::IfThenElse (hn::Gt (a, one), hn::Sub (a, one), a);
        auto b = hn::Sub (p, vh);
        b = hn::IfThenElse (hn::Lt (b, zero), hn::Add (b, one), b);
        const auto y = hn::Add (read_points (df, rising, vs, vo, a), read_points (df, falling, vs, vo, b));
        hn::StoreU (hn::Add (hn::LoadU (df, out + i), hn::Mul (y, vg)), df, out + i);
        if (out2 != nullptr)
            hn::StoreU (hn::Add (hn::LoadU (df, out2 + i), hn::Mul (y, vg2)), df, out2 + i);
    }
    for (; i < n; ++i)
    {
        float a = phase[i] + half;
        if (a > 1.0f)
            a -= 1.0f;
        float b = phase[i] - half;
        if (b < 0.0f)
            b += 1.0f;
        const float y = osc2_read_detail::read_one (rising, scaler, offset, a)
                      + osc2_read_detail::read_one (falling, scaler, offset, b);
        out[i] += y * gain;
        if (out2 != nullptr)
            out2[i] += y * gain2;
    }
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
const auto wave_add = TESSARON_VECTOR_CHOICE (ReadWaveAdd);
const auto pulse_add = TESSARON_VECTOR_CHOICE (ReadPulseAdd);
} // namespace

void read_wave_add (const BandlimitedWaveLookupTables::Table& table, const float* phase, bool stretched, float stretch,
                    float gain, float* out, float* out2, float gain2, int n) noexcept
{
    (wave_add != nullptr ? wave_add : &TESSARON_BASE_NS::ReadWaveAdd) (table.points(), table.index_scaler(), table.index_offset(),
                                                                       phase, stretched, stretch, gain, out, out2, gain2, n);
}

void read_pulse_add (const BandlimitedWaveLookupTables::Table& rising, const BandlimitedWaveLookupTables::Table& falling,
                     const float* phase, float half, float gain, float* out, float* out2, float gain2, int n) noexcept
{
    // The two saws of one band share their mapping from phase to index.
    (pulse_add != nullptr ? pulse_add : &TESSARON_BASE_NS::ReadPulseAdd) (rising.points(), falling.points(),
                                                                          rising.index_scaler(), rising.index_offset(), phase,
                                                                          half, gain, out, out2, gain2, n);
}
} // namespace tessaron
#endif
