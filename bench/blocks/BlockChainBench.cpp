// The block framework's own cost on one 32-sample sub-block: the chain's fades and dry mixes
// around blocks that do almost nothing, and the effect holder around a trivial engine.
#include "blocks/framework/BlockChain.h"
#include "foundation/threads/ReleasePool.h"
#include "fx/FxHolder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{

using namespace tessaron;

// Shared by both benchmarks, so the chain and the holder are prepared at the same rate.
constexpr double kRate = 48000.0;

// The gain is 0.999, so a sample of 0.25 leaves as 0.24975. With one multiply per channel and
// frame, the time measured is mostly the chain's own.
struct HalfBlock final : VoiceBlock
{
    explicit HalfBlock (const juce::String& id)
        : VoiceBlock ("fx1_" + id, id, "Half", "HALF", "Half", 1, 0, {}, -1, {}, {}, {}, nullptr)
    {
    }
    // Disconnects while the object is still a whole HalfBlock, before the VoiceBlock destructor
    // runs.
    ~HalfBlock() override { Receiver::disconnect(); }

    ParamSpecList get_param_defs() const override { return {}; }
    ExtraProperties get_extra_properties() const override { return {}; }
    void process (StereoBuffer& b, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            b.l[i] *= 0.999f;
            b.r[i] *= 0.999f;
        }
    }
};

struct PassEngine final : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        copy_samples (in.l, out.l, n);
        copy_samples (in.r, out.r, n);
    }
    void prepare (double) override {}
    void reset() override {}
};

void BM_BlockChainOfEightBlocks (benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the chain and the pool handle.
    const juce::ScopedJuceInitialiser_GUI juce_init;
    juce::SharedResourcePointer<ReleasePool> pool;
    {
        BlockChain chain (nullptr, nullptr);
        for (int i = 0; i < 8; ++i)
        {
            // The block and insert_block must be given the same id, since the chain is told which
            // block goes into slot i by that string.
            const auto id = "Half_" + juce::String (i);
            chain.add_block_instance (std::make_shared<HalfBlock> (id), "UTILS");
            chain.insert_block (id, i);
        }
        chain.prepare (kRate);

        StereoBuffer io (kSubBlockSize);
        for (auto _ : state)
        {
            // Refilled on each pass, so every iteration starts at 0.25 whatever the previous one
            // left in io.
            for (int i = 0; i < kSubBlockSize; ++i)
                io.l[i] = io.r[i] = 0.25f;
            chain.process (io, kSubBlockSize, 0.8f);
            benchmark::DoNotOptimize (io.l[7]);
        }
    }
    // Comes after the inner scope has closed: the chain and its references to the blocks are gone
    // by then, so the pool can let go of what only they held.
    pool->drop_unused();
}
BENCHMARK (BM_BlockChainOfEightBlocks);

void BM_FxHolderAroundAPassEngine (benchmark::State& state)
{
    FxHolder holder (std::make_shared<PassEngine>());
    holder.params->wet = 0.5f;
    holder.set_silence_tail (2.0);
    holder.set_output_flush (1.0e-7f);
    holder.prepare (kRate);

    StereoBuffer io (kSubBlockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < kSubBlockSize; ++i)
            io.l[i] = io.r[i] = 0.25f;
        holder.process_replacing (io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[7]);
    }
}
BENCHMARK (BM_FxHolderAroundAPassEngine);

} // namespace
