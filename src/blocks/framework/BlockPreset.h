#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** One module preset: a block's parameter values (generic id to plain value) and its extra
    properties. The name is set last by decoding, so an empty name marks an invalid preset. */
struct BlockPreset
{
    static constexpr int magic = 11278379;
    /** Larger value lists come from no block: a preset that holds more is refused. */
    static constexpr int max_values = 4096;

    BlockPreset() = default;
    BlockPreset (juce::String name, juce::NamedValueSet named_params, juce::NamedValueSet properties);

    bool is_valid() const { return _preset_name.isNotEmpty(); }

    /** The stored form: magic, name, then the parameters and the properties as pair arrays. */
    juce::var to_var() const;

    /** Equal content; names are not compared. */
    bool equals (const BlockPreset& other) const;

    juce::String _preset_name;
    juce::NamedValueSet _named_params;
    juce::NamedValueSet _properties;
    int _magic_id = magic;
};

/** The decoded preset; invalid (empty name) after any failure, each logged. Outside data: a
    parameter value that is no finite number, or more than max_values entries, is refused. */
BlockPreset block_preset_from_var (const juce::var& value);

/** The tolerance test of two parameter values, in single precision. */
bool approximately_equal (double a, double b);

} // namespace tessaron
