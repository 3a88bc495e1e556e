#pragma once

namespace tessaron
{

// One envelope's segment over a block: v = v * coef + base at every sample, while it stays below
// `end` (rising) or above it (falling).
struct EnvelopeLane
{
    double value = 0.0; // in: before the block; out: after it, when the segment held throughout
    double coef = 0.0, base = 0.0, end = 0.0;
    bool rising = false;
    float* out = nullptr; // the block's values, narrowed to float
    bool held = false;    // out: the segment held at every sample (otherwise value and out are not
                          // the envelope's, and it runs the block itself)
};

// Steps `count` envelopes' segments side by side over n samples (at most 32), each in a vector
// lane, with the one-envelope loop's operations in its order. Returns false, touching nothing,
// where the machine has no four-lane double register.
bool step_envelope_segments (EnvelopeLane* const* lanes, int count, int n) noexcept;

} // namespace tessaron
