// The message-thread operations of a block behind module presets, defaults and strip properties.

#include "blocks/framework/BlockBase.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockStripState.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

namespace tessaron
{

namespace
{
juce::String id_details (const juce::String& generic_id, const juce::String& specific_id)
{
    return to_string (to_string_concat ("generic_param_id", "=", generic_id),
                      to_string_concat ("specific_param_id", "=", specific_id));
}
} // namespace

// Both maps are keyed by names that carry no strip or instance, so a preset taken from one
// instance can be applied to another; the missing parts of each id are added when a value is read
// or written.
BlockPreset BlockWithParams::make_block_preset (const juce::String& preset_name) const
{
    return BlockPreset (preset_name, get_param_values(), collect_properties());
}

void BlockWithParams::apply_block_preset (const BlockPreset& preset)
{
    set_param_values (preset._named_params);
    restore_properties (preset._properties);
}

juce::String BlockWithParams::to_specific_id (const juce::String& generic_id) const
{
    // Without a chain there is no strip name to build from, so the generic id comes back unchanged
    // after the error is logged. An id that get_param_defs() does not list still gets a specific
    // id, just with no extra text in front.
    if (chain == nullptr)
    {
        log_static_error (to_string ("Cant make specific param id as block is not part of block chain", generic_id, instance_id));
        return generic_id;
    }

    juce::String extra;

    for (const auto& spec : get_param_defs())
        if (spec.id == generic_id)
        {
            extra = spec.extra_text;
            break;
        }

    const auto id = make_block_param_id (param_prefix, chain->get_strip_name(), instance_id, generic_id);
    return extra.isNotEmpty() ? extra + "_" + id : id;
}

juce::NamedValueSet BlockWithParams::get_param_values() const
{
    juce::NamedValueSet values;

    for (const auto& spec : get_param_defs())
    {
        const auto specific_id = to_specific_id (spec.id);
        const auto param = find_param (specific_id);

        if (param == nullptr)
        {
            // A parameter that is not found is left out of the result, so applying the preset
            // later leaves that parameter as it is.
            log_static (to_string ("Cant find specific param", id_details (spec.id, specific_id)));
            continue;
        }

        values.set (spec.id, (double) param->value->get_value());
    }

    return values;
}

void BlockWithParams::set_param_values (const juce::NamedValueSet& values)
{
    // The loop follows the given values and not the block's definitions: an id the block lacks is
    // logged and skipped, and a parameter with no entry keeps its value.
    for (const auto& entry : values)
    {
        const auto generic_id = entry.name.toString();
        const auto plain = (float) entry.value;
        const auto specific_id = to_specific_id (generic_id);
        const auto param = find_param (specific_id);

        if (param == nullptr)
        {
            log_static (to_string ("ignore non existing param", id_details (generic_id, specific_id)));
            continue;
        }

        auto& value = *param->value;
        // The stored number is a plain value, so it is mapped to the 0 to 1 range first; each
        // entry gets a gesture of its own.
        value.begin_gesture();
        value.set_value01_now (value.plain_to_value01 (plain));
        value.end_gesture();
    }
}

//==============================================================================
void BlockWithParams::set_property (const juce::String& property_name, const juce::var& value)
{
    if (strip == nullptr)
    {
        log_static (to_string ("bss is not set for block", module_id, "when setting property", property_name));
        return;
    }

    // The key lies in the strip's tree under module_id, not instance_id: module "m" with property
    // "p" gives "m_p", and blocks with the same module_id on one strip share that value.
    const juce::Identifier key (module_id + "_" + property_name);

    if (! strip->tree.hasProperty (key))
    {
        log_static_error ("the value tree for the blockstrip cant set unknown property " + key.toString());
        return;
    }

    strip->tree.setProperty (key, value, undo_manager);
}

juce::var BlockWithParams::get_property (const juce::String& property_name) const
{
    if (strip == nullptr)
    {
        log_static (to_string ("bss is not set for block", module_id, "when reading property", property_name));
        return {};
    }

    const juce::Identifier key (module_id + "_" + property_name);

    if (! strip->tree.hasProperty (key))
    {
        log_static_error ("the value tree for the blockstrip does not know the property " + key.toString());
        return {};
    }

    return strip->tree.getProperty (key);
}

juce::NamedValueSet BlockWithParams::collect_properties() const
{
    juce::NamedValueSet values;

    for (const auto& [property_name, default_value] : get_extra_properties())
        values.set (property_name, get_property (property_name));

    return values;
}

void BlockWithParams::restore_properties (const juce::NamedValueSet& values)
{
    // The block's own list drives the loop: preset entries it does not name are ignored, and a
    // listed property missing from the preset keeps its present value.
    for (const auto& [property_name, default_value] : get_extra_properties())
        if (const auto* value = values.getVarPointer (property_name))
            set_property (property_name, *value);
}

} // namespace tessaron
