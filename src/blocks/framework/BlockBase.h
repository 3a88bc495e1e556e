#pragma once

#include "blocks/framework/BlockContext.h"
#include "blocks/framework/BlockPreset.h"
#include "params/ParamSpec.h"
#include "params/PluginParam.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

class BlockChain;
class BlockStripState;

/** A block's identity; also the value the strip state reads from and writes to a module tree. */
struct BlockBase
{
    juce::String module_id;
    juce::String instance_id;
    juce::String type_id;
    juce::String name;
    juce::String short_name;
    juce::String param_prefix;
    bool in_use = false;
    int instance = 0;
    int sort_order = 0;
    juce::String description;
    /** What the instance hands the block (registries, undo, callbacks); outside a model, null. */
    std::shared_ptr<BlockContext> context;
    BlockChain* chain = nullptr;
    BlockStripState* strip = nullptr;

    /** SHIMMER for the first instance, SHIMMER 2 for the second. */
    juce::String get_panel_title() const;
    /** The display name, with the instance number from the second instance on. */
    juce::String get_strip_title() const;
    juce::String get_name() const { return name; }

    /** Position in the chain's sequence; -1 outside a chain or the sequence. */
    int get_chain_index() const;

    /** A new module tree with the five identity properties. */
    juce::ValueTree to_tree() const;
    static BlockBase from_tree (const juce::ValueTree& tree);
};

using ParamSpecList = std::vector<ParamSpec>;
using ExtraProperties = std::vector<std::pair<juce::String, juce::var>>;

/** A block's parameters: the smoothed ones in table order, then the switch ones. An entry is
    empty when the registry knows no parameter of that id. */
class BlockWithParams : public BlockBase
{
public:
    BlockWithParams() = default;
    virtual ~BlockWithParams() = default;

    virtual juce::String get_widget_name() const { return {}; }
    /** The type's parameter table, built anew on each call. */
    virtual ParamSpecList get_param_defs() const = 0;
    virtual ExtraProperties get_extra_properties() const = 0;

    PluginParam& get_param (int i) const { return *params[(size_t) i]; }
    /** The parameter at i; nullptr when the block has no such parameter (no engine binds it). */
    std::shared_ptr<PluginParam> get_param_shared (int i) const
    {
        return i >= 0 && i < (int) params.size() ? params[(size_t) i] : nullptr;
    }
    /** This instance's parameter of the table's id ("Rate"), smoothed or switch; nullptr when the
        registry knows none (no engine binds it). Engines bind by this name rather than by a
        position, so that reordering a table cannot hand one parameter's value to another's field.
        A name the type's table lacks is a programming error (message thread). */
    std::shared_ptr<PluginParam> param_named (const juce::String& generic_id) const;
    /** How many times param_named was asked, in this process, for a name its type's table lacks
        (in every build type: the tests hold it at 0). */
    static int misnamed_lookups() noexcept;
    std::shared_ptr<PluginParam> get_switch_param (int i) const;
    juce::String get_switch_param_id (int i) const;
    int get_switch_value (int i) const;
    std::shared_ptr<PluginParam> find_param (const juce::String& specific_id) const;
    bool is_on_param_on() const;

    /** The plain value with the voice's modulation, or the global one for voice < 0. */
    float get_modulated_param (int i, int for_voice) const;
    float get_modulated_param (int i) const { return get_modulated_param (i, voice); }

    /** Every parameter, then the on switch, back to its default, each in its own gesture; then
        every extra property back to its default. */
    void reset_to_defaults();

    // Module presets (message thread).
    BlockPreset make_block_preset (const juce::String& preset_name) const;
    void apply_block_preset (const BlockPreset& preset);
    /** Generic id to plain value, in table order; parameters the registry lacks are skipped. */
    juce::NamedValueSet get_param_values() const;
    /** Each value snapped to its parameter's range and set in a gesture of its own. */
    void set_param_values (const juce::NamedValueSet& values);
    /** The id this instance's parameter of the generic id has; the generic id outside a chain. */
    juce::String to_specific_id (const juce::String& generic_id) const;

    // Extra properties, kept in the strip tree as module_id + "_" + name (message thread).
    void set_property (const juce::String& property_name, const juce::var& value);
    juce::var get_property (const juce::String& property_name) const;
    juce::NamedValueSet collect_properties() const;
    void restore_properties (const juce::NamedValueSet& values);

    std::vector<std::shared_ptr<PluginParam>> params;
    int num_smoothed = 0;
    int num_switches = 0;
    /** Owner voice index; -1 (none) for every block the chain definitions create. */
    int voice = -1;
    std::shared_ptr<PluginParam> on_param;
    VoskUndoManager* undo_manager = nullptr;
};

} // namespace tessaron
