/*
 * Converts a block preset to and from a four-element array and compares presets by content.
 * Reading checks the array's shape, marker, name, list sizes and parameter values in turn, and the
 * first failure is logged and yields a default preset, so a caller never receives a half-read one.
 */
#include "blocks/framework/BlockPreset.h"

#include "foundation/text/StringUtils.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"
#include "state/NamedValueConversion.h"

#include <cmath>

namespace tessaron
{

BlockPreset::BlockPreset (juce::String name, juce::NamedValueSet named_params, juce::NamedValueSet properties)
    : _preset_name (std::move (name)),
      _named_params (std::move (named_params)),
      _properties (std::move (properties))
{
}

juce::var BlockPreset::to_var() const
{
    // The order is a contract with block_preset_from_var, which reads by position: marker, name,
    // parameters, properties.
    juce::Array<juce::var> elements;
    elements.add (_magic_id);
    elements.add (_preset_name);
    elements.add (named_value_set_to_var (_named_params));
    elements.add (named_value_set_to_var (_properties));
    return elements;
}

// Compares at float precision, so doubles that round to the same float are equal. Near zero the
// absolute limit decides, further out the relative one: 1000 and 1000.002 match, 1 and 1.00001 do
// not.
bool approximately_equal (double a_, double b_)
{
    const auto a = (float) a_;
    const auto b = (float) b_;

    // Also settles equal infinities, whose difference would be NaN and fail both tests below.
    if (a == b)
        return true;

    const auto diff = std::abs (a - b);
    return diff < 3e-6f || diff < std::max (std::abs (a), std::abs (b)) * 3e-6f;
}

// The preset name takes no part. Equal sizes plus every name found on the other side mean the same
// set of names, whatever their order.
bool BlockPreset::equals (const BlockPreset& other) const
{
    if (_properties.size() != other._properties.size())
        return false;

    for (const auto& entry : _properties)
    {
        const auto* theirs = other._properties.getVarPointer (entry.name);

        if (theirs == nullptr || ! (entry.value == *theirs))
            return false;
    }

    if (_named_params.size() != other._named_params.size())
        return false;

    for (const auto& entry : _named_params)
    {
        const auto* theirs = other._named_params.getVarPointer (entry.name);

        if (theirs == nullptr)
            return false;

        // The tolerance applies only when both sides are doubles; other pairs, and all properties,
        // use plain var equality.
        if (entry.value.isDouble() && theirs->isDouble())
        {
            if (! approximately_equal ((double) entry.value, (double) *theirs))
                return false;
        }
        else if (! (entry.value == *theirs))
        {
            return false;
        }
    }

    return true;
}

namespace
{
// Booleans and numeric strings are refused, as are NaN and infinities.
bool is_finite_number (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return true;

    return v.isDouble() && std::isfinite ((double) v);
}

// Counts array elements, two for each value. Something that isn't an array passes here and is left
// to the conversion.
bool has_too_many_values (const juce::var& pairs)
{
    const auto* arr = pairs.getArray();
    return arr != nullptr && arr->size() > 2 * BlockPreset::max_values;
}
} // namespace

BlockPreset block_preset_from_var (const juce::var& value)
{
    const auto fail = [] (const juce::String& message, const juce::String& name, const juce::String& detail) {
        log_static_error (to_string ("cant create BlockPreset from var - " + message, to_string_concat (name, "=", detail)));
        return BlockPreset();
    };

    const auto* arr = value.getArray();

    if (arr == nullptr)
        return fail ("var is not an array", "block_preset", debug_string_of_var (value));

    if (arr->size() != 4)
        return fail ("size is not correct", "arr->size()", juce::String (arr->size()));

    const int mid = (int) arr->getReference (0);

    if (mid != BlockPreset::magic)
        return fail ("wrong magic_id", "mid", juce::String (mid));

    const auto& name = arr->getReference (1);

    if (! name.isString())
        return fail ("expected name", "preset_name_var", debug_string_of_var (name));

    BlockPreset preset;
    bool ok = false;

    for (auto [index, detail] : { std::pair<int, const char*> { 2, "named_params" }, { 3, "properties" } })
    {
        const auto& pairs = arr->getReference (index);

        // Tested before the conversion, so an oversized list is refused without being converted.
        if (has_too_many_values (pairs))
            return fail ("too many values", detail, juce::String (pairs.size()));

        auto set = var_to_named_value_set (pairs, ok);

        if (! ok)
            return fail ("not a NamedValeuSet", detail, debug_string_of_var (pairs));

        (index == 2 ? preset._named_params : preset._properties) = std::move (set);
    }

    // Only parameters must be finite numbers; properties may hold other types.
    for (const auto& entry : preset._named_params)
        if (! is_finite_number (entry.value))
            return fail ("value is not a number", entry.name.toString(), debug_string_of_var (entry.value));

    preset._preset_name = name.toString();
    return preset;
}

} // namespace tessaron
