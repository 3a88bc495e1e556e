#include "dsp/HilbertTransformer.h"

#include <cmath>

namespace tessaron
{

void HilbertTransformer::reset() noexcept
{
    for (auto* chain : { &chain1, &chain2 })
        for (auto& s : *chain)
            s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
    delayed = 0.0f;
}

void HilbertTransformer::snap_to_zero() noexcept
{
    auto snap = [] (float& v) { if (std::abs (v) < 1.0e-15f) v = 0.0f; };
    for (auto* chain : { &chain1, &chain2 })
        for (auto& s : *chain)
        {
            snap (s.x1);
            snap (s.x2);
            snap (s.y1);
            snap (s.y2);
        }
    snap (delayed);
}

} // namespace tessaron
