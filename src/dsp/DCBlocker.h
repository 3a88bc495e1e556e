#pragma once

namespace tessaron
{

// One-pole DC blocker: y = x - x[n-1] + R y[n-1], state kept across blocks.
class DCBlocker
{
public:
    explicit DCBlocker (float pole = 0.995f) : R (pole) {}

    void process (const float* input, float* output, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = input[i];
            const float y = x - x1 + R * y1;
            x1 = x;
            y1 = y;
            output[i] = y;
        }
        // A decaying tail must not end in denormals.
        if (y1 < 1.0e-20f && y1 > -1.0e-20f)
            y1 = 0.0f;
    }

    void process_in_place (float* channel, int n) noexcept { process (channel, channel, n); }
    void reset() noexcept { x1 = y1 = 0.0f; }

    float R;
    float x1 = 0.0f, y1 = 0.0f;
};

} // namespace tessaron
