#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/Smoother.h"

#include <functional>

namespace tessaron
{

// A processing step that can be switched on and off with a linear crossfade between the dry
// and the processed signal. Once faded out it costs nothing.
class SwitchableStage
{
public:
    using Step = std::function<void (StereoBuffer&, int)>;

    explicit SwitchableStage (Step step);

    void set_on (bool on) noexcept { fade.set_target (on ? 1.0f : 0.0f); }
    // The next set_on is taken at once (a reset must not fade in from silence).
    void set_jump() noexcept { fade.set_jump(); }
    void prepare (double rate);
    // Faded fully out, the block is left as it is (the test inlined where the stage runs).
    void process (StereoBuffer& io, int n) noexcept
    {
        if (fade.current == 0.0f && fade.target == 0.0f)
            return;
        run (io, n);
    }

    // Whether process runs the step alone (faded fully in, no fade running).
    bool is_fully_on() const noexcept { return fade.current == 1.0f && fade.target == 1.0f; }

private:
    void run (StereoBuffer& io, int n) noexcept;

    Smoother fade { 0.02f };
    Step step;
    Buffer dry_left { kSubBlockSize }, dry_right { kSubBlockSize };
    float* dl = dry_left.data;
    float* dr = dry_right.data;
    double sample_rate = -1.0;
};

} // namespace tessaron
