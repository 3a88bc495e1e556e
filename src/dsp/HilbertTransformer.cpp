/*
 * Clears or cleans the state the allpass chains carry between calls: each section's last two
 * inputs and outputs, and chain 1's one-sample delay.
 */
#include "dsp/HilbertTransformer.h"

#include <cmath>

namespace tessaron
{

void HilbertTransformer::reset() noexcept
{
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { &x1s[s], &x2s[s], &y1s[s], &y2s[s] })
            for (auto& v : lanes->v)
                v = 0.0f;
    // The last chain 1 output is still due as the next call's first value, so left alone it would
    // carry one old sample past the reset.
    delayed = 0.0f;
}

void HilbertTransformer::snap_to_zero() noexcept
{
#if defined(__SSE2__)
    // |v| < 1e-15 becomes 0, four lanes at a time (NaN compares false and stays).
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), limit = _mm_set1_ps (1.0e-15f);
    auto snap4 = [&] (Lanes& lanes) {
        // The aligned load and store rely on the 16-byte alignment that Lanes declares.
        const __m128 v = _mm_load_ps (lanes.v);
        const __m128 tiny = _mm_cmplt_ps (_mm_and_ps (v, magnitude), limit);
        _mm_store_ps (lanes.v, _mm_andnot_ps (tiny, v));
    };
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { &x1s[s], &x2s[s], &y1s[s], &y2s[s] })
            snap4 (*lanes);
    if (std::abs (delayed) < 1.0e-15f)
        delayed = 0.0f;
#else
    auto snap = [] (float& v) { if (std::abs (v) < 1.0e-15f) v = 0.0f; };
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { &x1s[s], &x2s[s], &y1s[s], &y2s[s] })
            for (auto& v : lanes->v)
                snap (v);
    snap (delayed);
#endif
}

} // namespace tessaron
