#pragma once

#include "dsp/core/Buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessaron::test
{

// Two voices' stages run together (process_two on the first, with the second) and two more run
// each alone (process), in blocks of 32 over the same inputs ([voice][channel]); before_block (i)
// runs before the block that starts at sample i. Every sample of each voice and channel must be
// the same, together as alone.
template <typename Stage>
void expect_two_as_alone (Stage (&together)[2], Stage (&alone)[2], const std::vector<float> (&input)[2][2],
                          const std::string& name, const std::function<void (int)>& before_block = {})
{
    std::vector<float> out[2][2], ref[2][2];
    for (int v = 0; v < 2; ++v)
        for (int ch = 0; ch < 2; ++ch)
            out[v][ch] = ref[v][ch] = input[v][ch];
    const int length = (int) input[0][0].size();

    for (int i = 0; i + 32 <= length; i += 32)
    {
        if (before_block)
            before_block (i);
        auto a = StereoBuffer::view (out[0][0].data() + i, out[0][1].data() + i, 32);
        auto b = StereoBuffer::view (out[1][0].data() + i, out[1][1].data() + i, 32);
        together[0].process_two (together[1], a, b, 32);
        for (int v = 0; v < 2; ++v)
        {
            auto r = StereoBuffer::view (ref[v][0].data() + i, ref[v][1].data() + i, 32);
            alone[v].process (r, 32);
        }
    }
    for (int v = 0; v < 2; ++v)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out[v][ch][(size_t) i], ref[v][ch][(size_t) i])
                    << name << ": voice " << v << " channel " << ch << " sample " << i;
}

} // namespace tessaron::test
