#pragma once

#include "dsp/core/Buffer.h"

namespace tessaron
{

/** An effect engine. process reads n samples of `in` and writes n samples of `out`; the two may
    be the same buffer (an engine that works in place copies `in` into `out` first). */
class IFx
{
public:
    virtual ~IFx() = default;
    virtual void process (const StereoBuffer& in, StereoBuffer& out, int n) = 0;
    virtual void prepare (double sample_rate) = 0;
    /** Clears delay lines, filter states and feedback. */
    virtual void reset() = 0;
};

} // namespace tessaron
