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

// Plays one grid cell of `in` through `whole` in one call (into `out`) and through `cut` in place,
// in the pieces given, each piece told where it starts in the cell.
template <typename Fx>
void play_cell_whole_and_cut (Fx& whole, Fx& cut, const StereoBuffer& in, StereoBuffer& out, float* cut_left, float* cut_right,
                              const std::vector<int>& pieces)
{
    whole.grid_phase = 0;
    whole.process (in, out, kSubBlockSize);
    int phase = 0;
    for (int n : pieces)
    {
        cut.grid_phase = phase;
        auto piece = StereoBuffer::view (cut_left + phase, cut_right + phase, n);
        cut.process (piece, piece, n);
        phase += n;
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
