#pragma once

#include "dsp/core/Buffer.h"

#include <algorithm>
#include <vector>

namespace tessaron::test
{

// Runs a stereo signal through an in-place process in sub-blocks of `block` frames.
template <typename Process>
void run_stereo (std::vector<float>& l, std::vector<float>& r, Process&& process, int block = kSubBlockSize)
{
    const int total = (int) std::min (l.size(), r.size());
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        auto io = StereoBuffer::view (l.data() + pos, r.data() + pos, n);
        process (io, n);
    }
}

inline float peak_of (const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, x[i] < 0.0f ? -x[i] : x[i]);
    return p;
}

} // namespace tessaron::test
