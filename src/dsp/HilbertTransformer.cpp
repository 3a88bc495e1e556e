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
    delayed = 0.0f;
}

void HilbertTransformer::snap_to_zero() noexcept
{
    auto snap = [] (float& v) { if (std::abs (v) < 1.0e-15f) v = 0.0f; };
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { &x1s[s], &x2s[s], &y1s[s], &y2s[s] })
            for (auto& v : lanes->v)
                snap (v);
    snap (delayed);
}

} // namespace tessaron
