// The pitch shifter's grains, one vector step per sample, compiled once per vector instruction set
// (Highway's foreach_target) and chosen at run time. Every lane does the scalar code's operations
// in its order, with no fused multiply-add, so every machine gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fx/delay/GrainKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "fx/delay/GrainKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

float GrainSample (GrainLanes& g, const float* HWY_RESTRICT window, int length, const float* HWY_RESTRICT line, int mask,
                   unsigned& ended)
{
    const hn::CappedTag<float, GrainLanes::count> df;
    const hn::RebindToSigned<decltype (df)> di;
    const size_t lanes = hn::Lanes (df);
    const auto zero = hn::Zero (di), one = hn::Set (di, 1), before = hn::Set (di, -1);
    const auto end = hn::Set (di, length), last = hn::Set (di, length - 1), masks = hn::Set (di, mask);

    HWY_ALIGN float reads[GrainLanes::count];
    for (size_t j = 0; j < (size_t) GrainLanes::count; j += lanes)
    {
        const auto step = hn::Load (di, g.step + j);
        const auto inside = hn::And (hn::Gt (step, before), hn::Lt (step, end));
        const auto w = hn::IfThenElseZero (hn::RebindMask (df, inside),
                                           hn::GatherIndex (df, window, hn::Min (hn::Max (step, zero), last)));
        const auto p = hn::Load (df, g.position + j);
        const auto i = hn::ConvertTo (di, p);
        const auto f = hn::Sub (p, hn::ConvertTo (df, i));
        const auto a = hn::GatherIndex (df, line, hn::And (i, masks));
        const auto b = hn::GatherIndex (df, line, hn::And (hn::Add (i, one), masks));
        hn::Store (hn::Mul (hn::Add (a, hn::Mul (hn::Sub (b, a), f)), w), df, reads + j);
        hn::Store (hn::Add (step, one), di, g.step + j);
        hn::Store (hn::Add (p, hn::Load (df, g.increment + j)), df, g.position + j);
    }

    float sum = 0.0f;
    unsigned done = 0;
    for (int j = 0; j < GrainLanes::count; ++j)
    {
        sum += reads[j];
        done |= g.step[j] >= length ? 1u << j : 0u;
    }
    ended = done;
    return sum;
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
const auto grain_step = TESSARON_VECTOR_CHOICE (GrainSample);
} // namespace

float grain_sample (GrainLanes& grains, const float* window, int length, const float* line, int mask, unsigned& ended) noexcept
{
    return grain_step (grains, window, length, line, mask, ended);
}

} // namespace tessaron
#endif
