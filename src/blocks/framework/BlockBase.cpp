/*
 * Gives blocks their identity and access to their parameters. Identity travels to and from a value
 * tree, while position is looked up in the owning chain. Parameters sit in one vector, smoothed
 * ones first and switches after them, so switch access adds num_smoothed to the index, and lookups
 * by name compare id strings instead. Two process-wide counters record lookups and table rows that
 * contradict a block's own table.
 */
#include "blocks/framework/BlockBase.h"

#include "blocks/framework/BlockChain.h"
#include "state/StateIds.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tessaron
{

juce::String BlockBase::get_panel_title() const
{
    auto title = short_name;

    if (instance > 1)
        title << " " << instance;

    return title.toUpperCase();
}

juce::String BlockBase::get_strip_title() const
{
    auto title = name;

    if (instance > 1)
        title << " " << instance;

    return title;
}

// The chain answers from its newest published sequence, which can be ahead of the one the audio
// thread still plays during an edit fade.
int BlockBase::get_chain_index() const
{
    return chain != nullptr ? chain->find_block_index (instance_id) : -1;
}

juce::ValueTree BlockBase::to_tree() const
{
    juce::ValueTree tree (ids::BLOCK_VT);
    tree.setProperty (ids::BLOCK_IID, instance_id, nullptr);
    tree.setProperty (ids::BLOCK_TID, type_id, nullptr);
    tree.setProperty (ids::BLOCK_NAME, name, nullptr);
    tree.setProperty (ids::SHORT_NAME, short_name, nullptr);
    tree.setProperty (ids::INSTANCE, instance, nullptr);
    return tree;
}

// Missing properties fall back in a chain: a tree holding only the instance id "x1" yields "x1" as
// type, name and short name, and instance 0. The context, chain and strip pointers stay null.
BlockBase BlockBase::from_tree (const juce::ValueTree& tree)
{
    BlockBase b;
    b.instance_id = tree.getProperty (ids::BLOCK_IID, "INVALID").toString();
    b.type_id = tree.getProperty (ids::BLOCK_TID, b.instance_id).toString();
    b.name = tree.getProperty (ids::BLOCK_NAME, b.instance_id).toString();
    b.short_name = tree.getProperty (ids::SHORT_NAME, b.name).toString();
    b.instance = (int) tree.getProperty (ids::INSTANCE, 0);
    return b;
}

//==============================================================================
std::shared_ptr<PluginParam> BlockWithParams::get_switch_param (int i) const
{
    const int index = num_smoothed + i;

    if (i < 0 || i >= num_switches || index >= (int) params.size())
        return {};

    return params[(size_t) index];
}

juce::String BlockWithParams::get_switch_param_id (int i) const
{
    return params[(size_t) (num_smoothed + i)]->def.id;
}

// Unlike get_switch_param, this checks neither the index nor the entry, so the caller must know
// that both exist. The cast drops any fraction.
int BlockWithParams::get_switch_value (int i) const
{
    return (int) params[(size_t) (num_smoothed + i)]->value->get_value();
}

std::shared_ptr<PluginParam> BlockWithParams::find_param (const juce::String& specific_id) const
{
    for (auto& p : params)
        if (p != nullptr && p->def.id == specific_id)
            return p;

    return {};
}

namespace
{
std::atomic<int> misnamed { 0 };
} // namespace

std::shared_ptr<PluginParam> BlockWithParams::param_named (const juce::String& generic_id) const
{
    // Every specific id ends in "_<instance id>_<generic id>" (make_block_param_id).
    const auto tail = "_" + instance_id + "_" + generic_id;

    for (auto& p : params)
        if (p != nullptr && p->def.id.endsWith (tail))
            return p;

    // A miss counts as an error only if the table lacks the name too; a parameter that is merely
    // unregistered returns null quietly.
    const auto table = get_param_defs();
    if (std::none_of (table.begin(), table.end(), [&] (const ParamSpec& spec) { return spec.id == generic_id; }))
    {
        misnamed.fetch_add (1, std::memory_order_relaxed);
        jassertfalse;
    }
    return {};
}

int BlockWithParams::misnamed_lookups() noexcept
{
    return misnamed.load (std::memory_order_relaxed);
}

namespace
{
std::atomic<int> misplaced { 0 };
} // namespace

// Checks the order but does not sort: the rows come back as given. Parameter places 0, 2, 1 are
// compared with 0, 1, 2 and count as two misplaced rows.
ParamSpecList in_enum_order (const std::vector<PlacedParamSpec>& rows)
{
    ParamSpecList table;
    table.reserve (rows.size());
    int next_param = 0, next_switch = 0;
    for (const auto& row : rows)
    {
        auto& next = row.is_switch ? next_switch : next_param;
        if (row.place != next)
        {
            misplaced.fetch_add (1, std::memory_order_relaxed);
            jassertfalse;
        }
        ++next;
        table.push_back (row.spec);
    }
    return table;
}

int misplaced_table_rows() noexcept
{
    return misplaced.load (std::memory_order_relaxed);
}

// A block without an on parameter counts as on; a value of exactly 0.5 is off.
bool BlockWithParams::is_on_param_on() const
{
    return on_param == nullptr || on_param->get_value01() > 0.5f;
}

float BlockWithParams::get_modulated_param (int i, int for_voice) const
{
    return params[(size_t) i]->get_voice_modulated_value (for_voice);
}

void BlockWithParams::reset_to_defaults()
{
    auto to_default = [] (const std::shared_ptr<PluginParam>& p) {
        if (p == nullptr)
            return;

        p->value->begin_gesture();
        p->value->set_value01_now (p->def.default01);
        p->value->end_gesture();
    };

    for (auto& p : params)
        to_default (p);

    // The on switch is held outside params, so the loop above does not reach it.
    to_default (on_param);

    for (const auto& [property_name, default_value] : get_extra_properties())
        set_property (property_name, default_value);
}

} // namespace tessaron
