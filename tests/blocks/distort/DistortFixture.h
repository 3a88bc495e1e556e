#pragma once

#include "blocks/BlockFixture.h"
#include "support/DspTestSignals.h"

#include "blocks/distort/AsymDriveBlock.h"
#include "blocks/distort/MalSyncBlock.h"
#include "blocks/distort/NoisifyBlock.h"
#include "blocks/distort/OrbModBlock.h"
#include "blocks/distort/SaturationBlockOS.h"

#include <vector>

namespace tessaron::test
{

/** The real effect chain "fx1" of one instance over the real host parameters, for the
    distortion blocks. */
class DistortFixture : public ModulationFixture
{
protected:
    static void SetUpTestSuite()
    {
        ModulationFixture::SetUpTestSuite();
        test_chain_defs();
    }

    DistortFixture()
    {
        context->param_registry = params.get();
        context->undo_manager = &undo;
        context->state_lock = lock;
        context->modulation_registry = mods.get();
        strip_state = std::make_shared<BlockStripState> ("fx1", lock, &undo, context);
        state->add_part (strip_state.get());
        chain = test_chain_defs().fx1->create_block_chain (strip_state.get(), context);
    }

    ~DistortFixture() override
    {
        chain.reset();
        strip_state->chain.reset();
        strip_state.reset();
        pool->drop_unused();
    }

    template <typename Block>
    Block& block (const juce::String& instance_id) const
    {
        auto* typed = dynamic_cast<Block*> (chain->get_block_by_instance_id (instance_id).get());
        jassert (typed != nullptr);
        return *typed;
    }

    /** Sets a parameter of the first instance of a type by its generic id (plain value). */
    void set (const juce::String& type_id, const juce::String& generic_id, float plain, int instance = 1)
    {
        auto& b = *chain->get_block_by_instance_id (type_id + "_" + juce::String (instance));
        auto p = b.find_param (b.to_specific_id (generic_id));
        jassert (p != nullptr);
        p->set_value (plain);
    }

    /** Prepares the whole chain for the rate and makes the block run fully on from a reset. */
    void ready (VoiceBlock& b, double rate)
    {
        chain->prepare (rate);
        // The chain sizes a block's buffers when it is placed; these blocks run outside it.
        if (b.prepared_rate != rate)
        {
            b.prepare (rate);
            b.prepared_rate = rate;
        }
        b.fade.settle_at (1.0f);
        b.reset();
    }

    /** Runs the block as the chain does: the dry copy first, then process, in sub-blocks. */
    static void run (VoiceBlock& b, std::vector<float>& l, std::vector<float>& r)
    {
        render_blocks (l, r, kSubBlockSize, [&b] (float* left, float* right, int n) {
            Buffer::copy_from (b.dry->l, left, n);
            Buffer::copy_from (b.dry->r, right, n);
            auto buffer = StereoBuffer::view (left, right, n);
            b.process (buffer, n);
        });
    }

    /** The same signal on both channels through the block; the left channel comes back. */
    static std::vector<float> run_mono (VoiceBlock& b, std::vector<float> x)
    {
        auto r = x;
        run (b, x, r);
        return x;
    }

    std::shared_ptr<BlockContext> context = std::make_shared<BlockContext>();
    std::shared_ptr<BlockStripState> strip_state;
    std::shared_ptr<BlockChain> chain;
};

} // namespace tessaron::test
