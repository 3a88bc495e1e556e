#pragma once

#include "params/ParamRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron::test
{

// One step of a shared-reading check: changes to the parameters between (or inside) sub-blocks.
struct ShareStep
{
    const char* what;
    std::function<void()> before_sub_block;  // runs before the share hears of the sub-block
    std::function<void()> after_first_voice; // runs once voice 0 has read in the sub-block
};

constexpr int shared_reading_voices = 4;

// Per step, every voice reads through the share, and `reference (voice)` gives at the same moment
// the values that voice must read; the two must match. Returns the blocks that read through the share.
template <class Block, class Share, class Values, class Reference>
std::vector<std::unique_ptr<Block>> compare_shared_readings_with (ParamRegistry& registry, Share& share,
                                                                  const std::vector<ShareStep>& steps, Values values,
                                                                  Reference reference)
{
    std::vector<std::unique_ptr<Block>> shared;
    for (int v = 0; v < shared_reading_voices; ++v)
    {
        shared.push_back (std::make_unique<Block> (&registry, v));
        shared.back()->set_share (&share);
    }
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.before_sub_block)
            step.before_sub_block();
        share.next_sub_block();
        for (int v = 0; v < shared_reading_voices; ++v)
        {
            if (v == 1 && step.after_first_voice)
                step.after_first_voice();
            shared[(size_t) v]->read_parameters();
            EXPECT_EQ (values (shared[(size_t) v]->settings), reference (v)) << "voice " << v;
        }
    }
    return shared;
}

// The same, each voice's reference a block of its own that reads alone.
template <class Block, class Share, class Values>
std::vector<std::unique_ptr<Block>> compare_shared_readings (ParamRegistry& registry, Share& share,
                                                             const std::vector<ShareStep>& steps, Values values)
{
    std::vector<std::unique_ptr<Block>> own;
    for (int v = 0; v < shared_reading_voices; ++v)
        own.push_back (std::make_unique<Block> (&registry, v));
    return compare_shared_readings_with<Block> (registry, share, steps, values, [&] (int v) {
        own[(size_t) v]->read_parameters();
        return values (own[(size_t) v]->settings);
    });
}

} // namespace tessaron::test
