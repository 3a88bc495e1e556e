// Each effect block of the catalogue alone in the effect strip, at its default settings, fully
// on: the cost of one 32-sample sub-block of noise at 48 kHz, strip fades and dry mix included.
// A second of audio is 1500 sub-blocks: the time per iteration times 1500 is the cost per second.
#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockChainDef.h"
#include "foundation/threads/ReleasePool.h"
#include "params/IModSys.h"
#include "params/ParamTables.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"

#include "support/SilentProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

namespace
{

using namespace tessaron;

constexpr double kRate = 48000.0;

/** The effect strip's definitions over parameters of their own (the block parameters first, as
    the processor registers them). */
struct EffectRig
{
    EffectRig()
    {
        context->param_registry = registry.get();
        registry->get_param ("fx1_on")->value->set_value01_now (1.0f);
        chain = defs().fx1->create_block_chain (nullptr, context);
        chain->prepare (kRate);
    }

    ~EffectRig()
    {
        chain.reset();
        pool->drop_unused();
    }

    static BlockChainDefs& defs()
    {
        static BlockChainDefs d;
        static const bool defined = [] {
            define_all_params();
            return true;
        }();
        juce::ignoreUnused (defined);
        return d;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<ReleasePool> pool;
    test::SilentProcessor holder;
    BlockChainDefs& definitions = defs();
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (state, nullptr, 24, hub);
    std::shared_ptr<BlockContext> context = std::make_shared<BlockContext>();
    std::shared_ptr<BlockChain> chain;
};

void BM_EffectBlock (benchmark::State& state, const char* instance_id)
{
    EffectRig rig;
    auto block = rig.chain->get_block_by_instance_id (instance_id);
    if (block == nullptr)
    {
        state.SkipWithError ("no such block");
        return;
    }
    block->on_param->value->set_value01_now (1.0f);
    rig.chain->insert_block (instance_id, 0);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
    std::vector<float> source (4096);
    for (auto& x : source)
        x = noise (random);

    StereoBuffer io (kSubBlockSize);
    size_t at = 0;
    // Past the fades, so the block runs fully on.
    for (int i = 0; i < 1000; ++i)
        rig.chain->process (io, kSubBlockSize, 1.0f);

    state.counters["fully_on"] = block->is_fully_on() ? 1.0 : 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSubBlockSize; ++i)
        {
            io.l[i] = source[(at + (size_t) i) & 4095];
            io.r[i] = source[(at + (size_t) i + 1000) & 4095];
        }
        at += kSubBlockSize;
        rig.chain->process (io, kSubBlockSize, 1.0f);
        benchmark::DoNotOptimize (io.l[7]);
    }
}

#define EFFECT_BLOCK_BENCH(id) BENCHMARK_CAPTURE (BM_EffectBlock, id, #id "_1")
EFFECT_BLOCK_BENCH (ShimmerFx);
EFFECT_BLOCK_BENCH (CloudsFx);
EFFECT_BLOCK_BENCH (ReverbFx);
EFFECT_BLOCK_BENCH (GrainFx);
EFFECT_BLOCK_BENCH (DelayFx);
EFFECT_BLOCK_BENCH (DualDelayFx);
EFFECT_BLOCK_BENCH (Loophole);
EFFECT_BLOCK_BENCH (J60Chorus);
EFFECT_BLOCK_BENCH (Diffuser);
EFFECT_BLOCK_BENCH (PhaserFx);
EFFECT_BLOCK_BENCH (ChorusFx);
EFFECT_BLOCK_BENCH (AsymDrive);
EFFECT_BLOCK_BENCH (Saturate);
EFFECT_BLOCK_BENCH (Malsync);
EFFECT_BLOCK_BENCH (NoisifyBlk);
EFFECT_BLOCK_BENCH (OrbMod);
EFFECT_BLOCK_BENCH (CmprBlk);
EFFECT_BLOCK_BENCH (LimiterBlock);
EFFECT_BLOCK_BENCH (OttBlock);
EFFECT_BLOCK_BENCH (GainBlock);
EFFECT_BLOCK_BENCH (EQBlock);
EFFECT_BLOCK_BENCH (MagicEq);

} // namespace
