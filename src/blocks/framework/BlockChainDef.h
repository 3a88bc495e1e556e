#pragma once

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/VoiceBlock.h"
#include "params/ParamSpec.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

class BlockStripState;

/** The specific (host) id of one block parameter: [first_] chain_ instance_ last; empty when
    last is empty. */
juce::String make_block_param_id (const juce::String& first, const juce::String& chain_id, const juce::String& instance_id,
                                  const juce::String& last);

/** Everything one block type's registration needs; made by the type's catalogue entry. */
struct BlockTypeEntry
{
    /** What a type's constructor gets from its registration. */
    struct Args
    {
        juce::String module_id, instance_id, type_id, name, short_name;
        int instance = 0;
        int sort_order = 0;
        juce::String description;
        int voice = -1;
        juce::String on_param_id;
        juce::StringArray smoothed_ids, switch_ids;
        std::shared_ptr<BlockContext> context;
    };

    using Maker = std::function<std::shared_ptr<VoiceBlock> (const Args&)>;

    juce::String display_name, short_name, type_id;
    juce::String on_switch_id { "IsOn" };
    juce::String description;
    std::function<ParamSpecList()> param_defs;
    juce::StringArray switch_list;
    int instances = 2;
    Maker make;

    /** An entry for a block class whose constructor takes the registration's Args. */
    template <typename Block>
    static Maker maker_of()
    {
        return [] (const Args& a) -> std::shared_ptr<VoiceBlock> { return std::make_shared<Block> (a); };
    }
};

/** One chain (strip) as the processor describes it before any model exists: the block types it
    may hold, the host-parameter definitions of every instance, and one factory per instance. */
class BlockChainDef
{
public:
    using Factory = std::function<std::shared_ptr<VoiceBlock> (int voice, std::shared_ptr<BlockContext> model)>;

    BlockChainDef (juce::String group, juce::String id, juce::String name, bool on_by_default = false,
                   juce::String on_param_id = {}, juce::String on_param_name = {});

    void add_category (const juce::String& category) { current_category = category; }
    void register_block_type (const BlockTypeEntry& entry);
    void register_host_params() const;

    /** The model's chain for the strip, holding one object of every registered instance. */
    std::shared_ptr<BlockChain> create_block_chain (BlockStripState* strip, std::shared_ptr<BlockContext> model) const;

    /** name + " " + instance name + " " + parameter name; without blanks when that is longer
        than 12 characters. */
    juce::String make_param_display_name (const juce::String& instance_name, const juce::String& param_name) const;

    juce::String id;
    juce::String name;
    juce::String on_param_id;
    juce::String on_param_name;
    std::vector<ParamSpec> param_specs;
    std::vector<Factory> factories;
    juce::String current_category;
    juce::StringArray categories;
    juce::String group;
};

/** The processor's four chain definitions: "fx1" for the effects and "exp1" .. "exp3" for the
    modulation shaping. Building them registers every block parameter as a host parameter, before
    the processor's other parameters. */
class BlockChainDefs
{
public:
    BlockChainDefs();

    /** The effect catalogue, by category. */
    void register_fx_blocks (BlockChainDef& definition);
    /** CURVE and AMT, once per modulation-shaping chain. */
    void register_mod_blocks (BlockChainDef& definition);
    void add_chain_def (BlockChainDef& definition);

    const BlockChainDef* find (const juce::String& chain_id) const;

    std::shared_ptr<BlockChainDef> fx1, exp1, exp2, exp3;
    std::vector<const BlockChainDef*> registered;
};

} // namespace tessaron
