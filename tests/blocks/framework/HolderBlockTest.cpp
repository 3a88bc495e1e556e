#include "blocks/BlockFixture.h"

#include "fx/FxHolder.h"

namespace tessaron::test
{
namespace
{

/** Doubles its input; counts resets. */
struct DoublerEngine final : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            out.l[i] = 2.0f * in.l[i];
            out.r[i] = 2.0f * in.r[i];
        }
    }
    void prepare (double rate) override { prepared_rate = rate; }
    void reset() override { ++resets; }

    double prepared_rate = -1.0;
    int resets = 0;
};

/** A block that runs its engine in a holder, the way the catalogue's reverbs and delays do. */
struct HolderTestBlock final : VoiceBlock
{
    explicit HolderTestBlock (const BlockTypeEntry::Args& a)
        : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description,
                      a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
    {
    }
    ~HolderTestBlock() override { Receiver::disconnect(); }

    ParamSpecList get_param_defs() const override { return {}; }
    ExtraProperties get_extra_properties() const override { return {}; }

    void create_engine() override
    {
        engine = std::make_shared<DoublerEngine>();
        holder = std::make_shared<FxHolder> (engine);
        // The pass block's "Wet" stands in for a wet parameter of the block's own.
        holder->connections->bind_param (&holder->params->wet, wet_param);
        holder->connections->bind_param (&holder->params->on, on_param);
        holder->set_silence_tail (2.0);
        holder->set_output_flush (1.0e-7f);
    }
    void prepare (double rate) override { holder->prepare (rate); }
    void reset() override { holder->request_reset(); }
    void process (StereoBuffer& buffer, int n) override { holder->process_replacing (buffer, n); }
    void on_inserted() override { holder->request_reset(); }
    void on_removed() override { holder->request_reset(); }

    std::shared_ptr<PluginParam> wet_param;
    std::shared_ptr<DoublerEngine> engine;
    std::shared_ptr<FxHolder> holder;
};

class HolderBlock : public BlockFixture
{
protected:
    HolderBlock()
    {
        set01 ("fx1_on", 1.0f);

        BlockTypeEntry::Args args;
        args.module_id = "fx1_Holder_1";
        args.instance_id = "Holder_1";
        args.type_id = "Holder";
        args.on_param_id = "fx1_PassThru_2_IsOn";
        args.context = context;
        block = std::make_shared<HolderTestBlock> (args);
        block->wet_param = param ("z10_01_fx1_PassThru_2_Wet");
        fx_chain->add_block_instance (block, "REVERB");
    }

    std::shared_ptr<HolderTestBlock> block;
};

TEST_F (HolderBlock, BindingsFeedTheHolderAndTheChainPreparesIt)
{
    EXPECT_EQ (block->holder->connections->size(), 2);
    EXPECT_EQ (block->holder->sample_rate, -1.0);

    set01 ("z10_01_fx1_PassThru_2_Wet", 0.25f);
    block->holder->connections->update_all();
    EXPECT_FLOAT_EQ (block->holder->params->wet, 0.25f);
    EXPECT_FLOAT_EQ (block->holder->params->on, 1.0f);

    fx_chain->prepare (44100.0);
    EXPECT_EQ (block->engine->prepared_rate, -1.0) << "a block sizes its buffers once it is placed";
    fx_chain->insert_block ("Holder_1", 0);
    EXPECT_EQ (block->engine->prepared_rate, 44100.0);
    EXPECT_EQ (block->holder->params->tail_samples, 88200);
}

TEST_F (HolderBlock, InsertingRequestsAResetThatTheNextSubBlockCarriesOut)
{
    fx_chain->prepare (48000.0);
    fx_chain->insert_block ("Holder_1", 0);
    EXPECT_TRUE (block->holder->reset_requested.load());
    EXPECT_EQ (block->engine->resets, 0);

    run (32);
    EXPECT_EQ (block->engine->resets, 1);
    EXPECT_FALSE (block->holder->reset_requested.load());

    for (int i = 0; i < 3000; ++i)
        run (32, 0.1f);
    EXPECT_NEAR (run (32, 0.1f), 0.2f, 1.0e-6f);

    set01 ("fx1_PassThru_2_IsOn", 0.0f); // the block's and the holder's on switch
    for (int i = 0; i < 1600; ++i)
        run (32, 0.1f);
    EXPECT_FLOAT_EQ (run (32, 0.1f), 0.1f);
}

} // namespace
} // namespace tessaron::test
