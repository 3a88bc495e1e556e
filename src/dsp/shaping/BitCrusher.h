#pragma once

#include <cmath>

namespace tessaron
{

// Quantises a channel to `levels` steps per unit (the voice's 8-bit colour).
struct BitCrusher
{
    int levels = 128;

    void process (float* x, int n) const noexcept
    {
        const float scale = (float) levels, inverse = 1.0f / (float) levels;
        for (int i = 0; i < n; ++i)
            x[i] = std::floor (x[i] * scale) * inverse;
    }
};

} // namespace tessaron
