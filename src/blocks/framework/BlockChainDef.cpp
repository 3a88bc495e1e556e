/*
 * Describes each chain before a model exists and later builds its blocks from that description.
 * Registering a block type expands it into numbered instances, and each instance adds parameter
 * specs, one factory and one category entry. Once a chain's types are in, add_chain_def registers
 * its specs as host parameters and lists the definition for find. create_block_chain can then run
 * the stored factories against a model, so the ids given to the blocks match the registered ones.
 */
#include "blocks/framework/BlockChainDef.h"

#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/FxCatalogue.h"
#include "blocks/modsys/ModSysAmtBlock.h"
#include "blocks/modsys/ModSysCurveBlock.h"
#include "params/ParamDef.h"
#include "params/ParamRegistry.h"

namespace tessaron
{

// For example, an empty first, chain "fx1", instance "x_2" and last "IsOn" give "fx1_x_2_IsOn"; an
// empty first adds no leading underscore.
juce::String make_block_param_id (const juce::String& first, const juce::String& chain_id, const juce::String& instance_id,
                                  const juce::String& last)
{
    if (last.isEmpty())
        return {};

    juce::String id;

    if (first.isNotEmpty())
        id << first << "_";

    id << chain_id << "_" << instance_id << "_" << last;
    return id;
}

//==============================================================================
BlockChainDef::BlockChainDef (juce::String group_, juce::String id_, juce::String name_, bool on_by_default,
                              juce::String on_param_id_, juce::String on_param_name_)
    : id (std::move (id_)),
      name (std::move (name_)),
      on_param_id (on_param_id_.isNotEmpty() ? on_param_id_ : id + "_on"),
      on_param_name (on_param_name_.isNotEmpty() ? on_param_name_ : name + " on"),
      group (std::move (group_))
{
    // The default switch id and name are built from the members id and name, because the arguments
    // have been moved from by then; those members must stay declared before on_param_id. The
    // switch is the first spec, so it is registered ahead of the chain's block parameters.
    param_specs.push_back (ParamSpec (on_param_id, "ON", on_param_name).with_default (on_by_default ? 1.0f : 0.0f));
}

juce::String BlockChainDef::make_param_display_name (const juce::String& instance_name, const juce::String& param_name) const
{
    auto text = name + " " + instance_name + " " + param_name;

    // "Fx 1 Abc 1 On" has 13 characters and becomes "Fx1Abc1On". Only blanks go, so a long name
    // can still exceed 12.
    if (text.length() > 12)
        text = text.removeCharacters (" ");

    return text;
}

// Types must be registered before add_chain_def, which registers the specs present at that moment.
// The category is whichever add_category set last.
void BlockChainDef::register_block_type (const BlockTypeEntry& entry)
{
    const juce::String prefix_of_type; // no registered type carries an id prefix
    // A type without a param_defs function still gets its on switch below.
    const auto table = entry.param_defs != nullptr ? entry.param_defs() : ParamSpecList();
    const bool single = entry.instances == 1;

    for (int k = 1; k <= entry.instances; ++k)
    {
        // A fresh copy for each instance, since the parameter loop strikes out the ids it has
        // matched.
        auto switches = entry.switch_list;
        // Runs parallel to factories, one entry per instance; create_block_chain reads both with
        // the same index.
        categories.add (current_category);

        // A type with one instance keeps its bare name and id, while two instances of "x" become
        // "x_1" and "x_2". The module id carries the number in both cases, so a single "x" in
        // "fx1" is "fx1_x_1".
        const auto instance_name = single ? entry.short_name : entry.short_name + " " + juce::String (k);
        const auto instance_id = single ? entry.type_id : entry.type_id + "_" + juce::String (k);
        const auto module_id = id + "_" + entry.type_id + "_" + juce::String (k);

        juce::StringArray smoothed_ids, switch_ids;

        for (const auto& t : table)
        {
            auto prefix = prefix_of_type;

            if (t.extra_text.isNotEmpty() && (prefix.isEmpty() || t.extra_text > prefix))
                prefix = t.extra_text;

            const auto sid = make_block_param_id (prefix, id, instance_id, t.id);

            // The table's own id is matched, not the full host id. Each parameter lands in exactly
            // one of the two lists handed to the block.
            if (switches.contains (t.id))
            {
                switch_ids.add (sid);
                switches.removeString (t.id);
            }
            else
            {
                smoothed_ids.add (sid);
            }

            // The copy keeps the range, default and other settings of the table's spec; only what
            // ties it to this instance is replaced.
            auto spec = t;
            spec.owner = instance_name;
            spec.group = group;
            spec.id = sid;
            spec.name = make_param_display_name (instance_name, t.name);
            param_specs.push_back (spec);
        }

        // The on switch is in neither id list; the block gets it separately as on_param_id. It
        // defaults to on.
        const auto on_sid = make_block_param_id (prefix_of_type, id, instance_id, entry.on_switch_id);
        auto on_spec = ParamSpec (on_sid, "ON", make_param_display_name (instance_name, "On")).with_default (1.0f);
        on_spec.owner = instance_name;
        on_spec.group = group;
        param_specs.push_back (on_spec);

        BlockTypeEntry::Args args;
        args.module_id = module_id;
        args.instance_id = instance_id;
        args.type_id = entry.type_id;
        args.name = entry.display_name;
        args.short_name = entry.short_name;
        // 0 marks the only instance of its type; otherwise numbers start at 1.
        args.instance = single ? 0 : k;
        args.sort_order = 0;
        args.description = entry.description;
        args.on_param_id = on_sid;
        args.smoothed_ids = smoothed_ids;
        args.switch_ids = switch_ids;

        // The args are captured by value and copied on each call, so one factory can build blocks
        // for several models without one call's voice or context leaking into the next.
        // param_prefix is set after construction, so a block's constructor can't read it.
        factories.push_back ([args, make = entry.make, prefix_of_type] (int voice, std::shared_ptr<BlockContext> model) {
            auto a = args;
            a.voice = voice;
            a.context = std::move (model);
            auto block = make (a);
            block->param_prefix = prefix_of_type;
            return block;
        });
    }
}

void BlockChainDef::register_host_params() const
{
    for (const auto& spec : param_specs)
        register_param (spec);
}

std::shared_ptr<BlockChain> BlockChainDef::create_block_chain (BlockStripState* strip, std::shared_ptr<BlockContext> model) const
{
    // Stays null without a model or registry, and the chain then has no switch of its own.
    std::shared_ptr<PluginParam> on;

    if (model != nullptr && model->param_registry != nullptr)
        on = model->param_registry->get_param (on_param_id);

    auto chain = std::make_shared<BlockChain> (strip, on);

    // Each block is built with voice -1, in registration order.
    for (size_t i = 0; i < factories.size(); ++i)
        chain->add_block_instance (factories[i](-1, model), categories[(int) i]);

    // The first chain built for a strip stays attached; a later one is returned without replacing
    // it.
    if (strip != nullptr && strip->chain == nullptr)
        strip->chain = chain;

    return chain;
}

//==============================================================================
BlockChainDefs::BlockChainDefs()
    : fx1 (std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1")),
      exp1 (std::make_shared<BlockChainDef> ("MOD", "exp1", "Exp 1")),
      exp2 (std::make_shared<BlockChainDef> ("MOD", "exp2", "Exp 2")),
      exp3 (std::make_shared<BlockChainDef> ("MOD", "exp3", "Exp 3"))
{
    // The order here is the order in which host parameters are registered: the effects chain, then
    // exp1 to exp3.
    register_fx_blocks (*fx1);

    for (auto* d : { exp1.get(), exp2.get(), exp3.get() })
        register_mod_blocks (*d);
}

void BlockChainDefs::register_fx_blocks (BlockChainDef& d)
{
    for (const auto* category : fx_categories)
    {
        d.add_category (category);

        for (const auto& entry : fx_catalogue_entries (category))
            d.register_block_type (entry);
    }

    add_chain_def (d);
}

void BlockChainDefs::register_mod_blocks (BlockChainDef& d)
{
    d.add_category ("-");
    d.register_block_type (ModSysCurveBlock::catalogue_entry());
    d.register_block_type (ModSysAmtBlock::catalogue_entry());
    add_chain_def (d);
}

void BlockChainDefs::add_chain_def (BlockChainDef& d)
{
    // Registers straight away, so a definition passes through here once, when complete. The list
    // keeps a plain pointer, so the definition must outlive this object.
    d.register_host_params();
    registered.push_back (&d);
}

// Matches the exact id and returns null for an unknown one.
const BlockChainDef* BlockChainDefs::find (const juce::String& chain_id) const
{
    for (auto* d : registered)
        if (d->id == chain_id)
            return d;

    return nullptr;
}

} // namespace tessaron
