#pragma once

#include "dsp/core/Buffer.h"

#include <cstdint>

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
    /** Moves the engine's own clocks (LFO phases, counters) on by `samples` samples of silent
        input, as processing them would have, without processing them; what its lines hold is
        below the floor and stays as it is. An engine without clocks does nothing. */
    virtual void skip (std::int64_t /*samples*/) {}

    /** Where the next process call starts in the instance's 32-sample grid cell; the holder
        sets it before each call, for an engine whose clocks move once per cell. */
    int grid_phase = 0;
};

} // namespace tessaron
