#pragma once

#include <utility>

namespace tessaron
{

// A 90-degree phase-difference network: two chains of four second-order allpass sections.
// The magnitude of the output pair follows the envelope of the input.
class HilbertTransformer
{
public:
    HilbertTransformer() { reset(); }

    // (chain 1 output delayed by one sample, chain 2 output)
    std::pair<float, float> process (float x) noexcept
    {
        const float a = run_chain (chain1, x);
        const float b = run_chain (chain2, x);
        const float delayedA = delayed;
        delayed = a;
        return { delayedA, b };
    }

    void reset() noexcept;
    // Flushes tiny histories to zero, so a decaying tail never turns into denormals.
    void snap_to_zero() noexcept;

private:
    struct Section
    {
        float c;
        float x1, x2, y1, y2;
    };

    using Chain = Section[4];

    static float run_chain (Chain& chain, float x) noexcept
    {
        for (auto& s : chain)
        {
            const float y = s.c * (x + s.y2) - s.x2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = y;
        }
        return x;
    }

    Chain chain1 { { 0.4794009f, 0, 0, 0, 0 }, { 0.8762185f, 0, 0, 0, 0 }, { 0.9765975f, 0, 0, 0, 0 }, { 0.9974992f, 0, 0, 0, 0 } };
    Chain chain2 { { 0.1617585f, 0, 0, 0, 0 }, { 0.7330289f, 0, 0, 0, 0 }, { 0.9453496f, 0, 0, 0, 0 }, { 0.9905992f, 0, 0, 0, 0 } };
    float delayed = 0.0f;
};

} // namespace tessaron
