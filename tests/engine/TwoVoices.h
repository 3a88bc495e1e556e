#pragma once

#include "dsp/core/Buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessaron::test
{

// V voices' stages run together (two: process_two on the first, with the second; four: the
// stage's process_four) and V more run each alone (process), in blocks of 32 over the same inputs
// ([voice][channel]); before_block (i) runs before the block that starts at sample i. Every sample
// of each voice and channel must be the same, together as alone.
template <typename Stage, int V>
void expect_group_as_alone (Stage (&together)[V], Stage (&alone)[V], const std::vector<float> (&input)[V][2],
                            const std::string& name, const std::function<void (int)>& before_block = {})
{
    static_assert (V == 2 || V == 4, "pairs or groups of four");
    std::vector<float> out[V][2], ref[V][2];
    for (int v = 0; v < V; ++v)
        for (int ch = 0; ch < 2; ++ch)
            out[v][ch] = ref[v][ch] = input[v][ch];
    const int length = (int) input[0][0].size();

    for (int i = 0; i + 32 <= length; i += 32)
    {
        if (before_block)
            before_block (i);
        StereoBuffer views[V];
        for (int v = 0; v < V; ++v)
            views[v] = StereoBuffer::view (out[v][0].data() + i, out[v][1].data() + i, 32);
        if constexpr (V == 2)
            together[0].process_two (together[1], views[0], views[1], 32);
        else
        {
            Stage* const stages[4] = { &together[0], &together[1], &together[2], &together[3] };
            StereoBuffer* const io[4] = { &views[0], &views[1], &views[2], &views[3] };
            Stage::process_four (stages, io, 32);
        }
        for (int v = 0; v < V; ++v)
        {
            auto r = StereoBuffer::view (ref[v][0].data() + i, ref[v][1].data() + i, 32);
            alone[v].process (r, 32);
        }
    }
    for (int v = 0; v < V; ++v)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out[v][ch][(size_t) i], ref[v][ch][(size_t) i])
                    << name << ": voice " << v << " channel " << ch << " sample " << i;
}

template <typename Stage>
void expect_two_as_alone (Stage (&together)[2], Stage (&alone)[2], const std::vector<float> (&input)[2][2],
                          const std::string& name, const std::function<void (int)>& before_block = {})
{
    expect_group_as_alone<Stage, 2> (together, alone, input, name, before_block);
}

} // namespace tessaron::test
