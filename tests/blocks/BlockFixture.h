/*
 * Provides two small effect blocks and a fixture that runs them in a real block chain. The fixture
 * fills a shared context with the host parameters, undo, lock and modulation registry, then builds
 * a state strip and a chain for "fx1" and for "exp1" on top of it. Tests set parameters by host
 * id, put blocks into the strip or straight into the chain, push samples through, and read back
 * the block order or the output. The chain definitions are function statics shared between tests,
 * while strips, chains and context belong to one fixture object.
 */
#pragma once

#include "modulation/ModulationFixture.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockStripState.h"
#include "params/ParamDef.h"

#include <cmath>

namespace tessaron::test
{

/** Passes audio unchanged; reports a fixed latency and counts what the chain calls. */
struct PassBlock final : VoiceBlock
{
    explicit PassBlock (const BlockTypeEntry::Args& a)
        : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description,
                      a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
    {
    }
    // Disconnects while the object is still a PassBlock; once this body ends, virtual calls
    // resolve to VoiceBlock's versions.
    ~PassBlock() override { Receiver::disconnect(); }

    static ParamSpecList table()
    {
        return { ParamSpec ("Mix", "MIX", "Mix").with_default (1.0f),
                 ParamSpec ("Wet", "WET", "Wet").with_default (1.0f).with_extra_text ("z10_01") };
    }

    ParamSpecList get_param_defs() const override { return table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    void reset() override { ++resets; }
    void prepare (double rate) override
    {
        ++prepares;
        prepared_rate = rate;
    }
    void process (StereoBuffer&, int n) override
    {
        // Calls and samples are counted apart: two calls of 32 samples give processes 2 and
        // processed 64.
        ++processes;
        processed += n;
    }
    int get_latency_samples() const override { return latency; }
    void create_engine() override { ++engines; }
    void on_inserted() override { events.add ("inserted"); }
    void on_removing() override { events.add ("removing"); }
    void on_removed() override { events.add ("removed"); }

    // The latency is non-zero so that a chain that leaves it out gives a different total.
    int resets = 0, prepares = 0, processes = 0, processed = 0, engines = 0, latency = 7;
    double prepared_rate = -1.0;
    juce::StringArray events;
};

/** Multiplies by its smoothed "Gain" (0 .. 2, default 1); "Mode" is a switch parameter. */
struct GainTestBlock final : VoiceBlock
{
    explicit GainTestBlock (const BlockTypeEntry::Args& a)
        : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description,
                      a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
    {
    }
    ~GainTestBlock() override { Receiver::disconnect(); }

    static ParamSpecList table()
    {
        return { ParamSpec ("Mode", "MODE", "Mode").with_choices ({ "A", "B", "C" }, 1),
                 ParamSpec ("Gain", "GAIN", "Gain").with_range (0.0f, 2.0f, 0.0f).with_default (0.5f) };
    }

    ParamSpecList get_param_defs() const override { return table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void process (StereoBuffer& buffer, int n) override
    {
        // Runs once per call, before the loop draws its per-sample values.
        update_param_smoothers();

        for (int i = 0; i < n; ++i)
        {
            // Index 0 is "Gain" although "Mode" comes first in the table: switches are numbered
            // apart from the smoothed parameters. One value is drawn per sample and used for both
            // channels, so left and right stay matched.
            const float g = next_smoothed (0);
            buffer.l[i] *= g;
            buffer.r[i] *= g;
        }
    }
};

/** The test effect chain: two PASS and two GAIN instances under the chain id "fx1". */
inline BlockChainDef& test_chain_def()
{
    // The lambda runs once, on the first call; later calls return the same definition.
    static BlockChainDef def = [] {
        BlockChainDef d ("FX1", "fx1", "Fx 1");
        d.add_category ("UTILS");

        BlockTypeEntry pass;
        pass.display_name = "PASS";
        pass.short_name = "Pass";
        pass.type_id = "PassThru";
        pass.description = "Passes the signal.";
        pass.param_defs = &PassBlock::table;
        pass.make = BlockTypeEntry::maker_of<PassBlock>();
        d.register_block_type (pass);

        BlockTypeEntry gain;
        gain.display_name = "GAIN";
        gain.short_name = "Gain";
        gain.type_id = "GainTest";
        gain.description = "Scales the signal.";
        gain.param_defs = &GainTestBlock::table;
        // Must match the table's id exactly. Without this entry "Mode" would count as smoothed,
        // take index 0 and push "Gain" to 1.
        gain.switch_list = { "Mode" };
        gain.make = BlockTypeEntry::maker_of<GainTestBlock>();
        d.register_block_type (gain);

        // Comes after both types are registered, so that the definition already holds them.
        d.register_host_params();
        return d;
    }();

    return def;
}

inline BlockChainDefs& test_chain_defs()
{
    static BlockChainDefs defs;
    return defs;
}

/** One instance's strips and chains over the real host parameters: the test "fx1" chain and
    the real "exp1" chain. */
class BlockFixture : public ModulationFixture
{
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest runs this before it constructs the suite's first fixture, so both definitions
        // exist by then.
        ModulationFixture::SetUpTestSuite();
        test_chain_defs();
        test_chain_def();
    }

    BlockFixture()
    {
        // The context is filled before the strips and chains below receive it.
        context->param_registry = params.get();
        context->undo_manager = &undo;
        context->state_lock = lock;
        context->modulation_registry = mods.get();
        // Captures this, so it must not be called once the fixture is gone. A second name for the
        // same id replaces the first.
        context->set_module_preset_name = [this] (const juce::String& id, const juce::String& name, bool) {
            preset_names.set (id, name);
        };

        fx_strip = std::make_shared<BlockStripState> ("fx1", lock, &undo, context);
        exp_strip = std::make_shared<BlockStripState> ("exp1", lock, &undo, context);
        state->add_part (fx_strip.get());
        state->add_part (exp_strip.get());

        fx_chain = test_chain_def().create_block_chain (fx_strip.get(), context);
        exp_chain = test_chain_defs().exp1->create_block_chain (exp_strip.get(), context);
    }

    ~BlockFixture() override
    {
        // Chains go before the strips they were created from, and the pool is swept last, when the
        // fixture has let go of its handles. The base fixture's members are still alive throughout
        // this body.
        fx_chain.reset();
        exp_chain.reset();
        fx_strip->chain.reset();
        exp_strip->chain.reset();
        fx_strip.reset();
        exp_strip.reset();
        pool->drop_unused();
    }

    template <typename Block = VoiceBlock>
    Block& block (const juce::String& instance_id) const
    {
        // The fx chain is searched first, so it wins if both hold the id. The id must name a block
        // of type Block; the reference lasts as long as the block does.
        auto b = fx_chain->get_block_by_instance_id (instance_id);
        if (b == nullptr)
            b = exp_chain->get_block_by_instance_id (instance_id);
        auto* typed = dynamic_cast<Block*> (b.get());
        jassert (typed != nullptr);
        return *typed;
    }

    // The lookup falls back to the exp1 chain, but the module always goes into the fx strip, so
    // pass an fx id.
    juce::ValueTree add (const juce::String& instance_id) { return fx_strip->add_module (block (instance_id)); }

    // Takes the full host id, such as "fx1_on", and a value on the 0..1 scale.
    void set01 (const juce::String& id, float v) { param (id)->value->set_value01_now (v); }

    /** The effect strip's own block `instance_id`, made by its factory, alone in fx_chain,
        prepared at `rate` and switched on; nullptr when the strip has no such block. */
    std::shared_ptr<VoiceBlock> insert_effect_block (const juce::String& instance_id, double rate)
    {
        set01 ("fx1_on", 1.0f);
        const auto& defs = *test_chain_defs().fx1;
        std::shared_ptr<VoiceBlock> made;
        for (size_t i = 0; i < defs.factories.size() && made == nullptr; ++i)
        {
            // An instance id is known only once the block is made, so blocks are built in turn and
            // dropped until one matches: a match at index 2 builds three. Factories and categories
            // share their index.
            auto b = defs.factories[i](-1, context);
            if (b->instance_id != instance_id)
                continue;
            fx_chain->add_block_instance (b, defs.categories[(int) i]);
            made = b;
        }
        if (made == nullptr)
            return nullptr;
        // The block is already in the chain here, so preparing the chain comes before it is
        // switched on and placed in the sequence.
        fx_chain->prepare (rate);
        // For "ShimmerFx_1" this is "fx1_ShimmerFx_1_IsOn".
        set01 ("fx1_" + instance_id + "_IsOn", 1.0f);
        fx_chain->insert_block (instance_id, 0);
        return made;
    }

    // The order the chain holds for processing; tree_ids gives the order saved in the strip's
    // state, so the two can be compared.
    juce::StringArray sequence_ids (const BlockChain& chain) const
    {
        juce::StringArray out;
        for (auto* b : chain.get_sequence()->blocks)
            out.add (b->instance_id);
        return out;
    }

    juce::StringArray tree_ids (const BlockStripState& strip) const
    {
        juce::StringArray out;
        // A child without the property adds an empty string, so the count still equals the number
        // of children.
        for (auto child : strip.tree)
            out.add (child.getProperty (ids::BLOCK_IID).toString());
        return out;
    }

    /** Runs n samples of a constant through the fx chain; returns the last left sample. */
    float run (int n, float in = 0.5f, float wet = 1.0f)
    {
        // n must be at least 1, since the last sample is returned. The buffer is a view, so the
        // chain writes its output over these vectors, and all n samples go in one call rather than
        // in sub-blocks.
        std::vector<float> l ((size_t) n, in), r ((size_t) n, in);
        auto buffer = StereoBuffer::view (l.data(), r.data(), n);
        fx_chain->process (buffer, n, wet);
        last_left = l;
        return l.back();
    }

    std::shared_ptr<BlockContext> context = std::make_shared<BlockContext>();
    std::shared_ptr<BlockStripState> fx_strip, exp_strip;
    std::shared_ptr<BlockChain> fx_chain, exp_chain;
    juce::HashMap<juce::String, juce::String> preset_names;
    std::vector<float> last_left;
};

} // namespace tessaron::test
