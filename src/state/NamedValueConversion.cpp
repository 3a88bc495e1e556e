/*
 * Turns a named value set into a flat array of alternating names and values, and back. The way
 * back tests the shape of the array first and then each name, so a bad shape gives nothing while a
 * bad name costs only its own pair.
 */
#include "state/NamedValueConversion.h"

#include "foundation/text/StringUtils.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

namespace tessaron
{

juce::var named_value_set_to_var (const juce::NamedValueSet& set)
{
    juce::Array<juce::var> elements;
    elements.ensureStorageAllocated (set.size() * 2);

    for (const auto& entry : set)
    {
        elements.add (entry.name.toString());
        elements.add (entry.value);
    }

    return elements;
}

juce::NamedValueSet var_to_named_value_set (const juce::var& value, bool& ok)
{
    ok = false;
    // A lambda, so the text of the value is built only when something is logged.
    const auto nvs_detail = [&value] { return to_string_concat ("nvs", "=", debug_string_of_var (value)); };

    const auto* elements = value.getArray();

    if (elements == nullptr)
    {
        log_static_error_detail ("Cant create NamedValueSet from var - is no array", nvs_detail());
        return {};
    }

    if (elements->size() % 2 != 0)
    {
        log_static_error_detail ("Cant create NamedValueSet from var - invalid size", nvs_detail());
        return {};
    }

    juce::NamedValueSet set;

    for (int i = 0; i < elements->size(); i += 2)
    {
        const auto& name = elements->getReference (i);

        // An empty text cannot name an identifier; it is as unusable as a number here.
        if (! name.isString() || name.toString().isEmpty())
        {
            log_static_error (to_string ("Invalid entry while creating NamedValueSet from var - not a string",
                                         to_string_concat ("name", "=", debug_string_of_var (name)), nvs_detail()));
            continue;
        }

        // A repeated name overwrites: a, 1, a, 2 gives a = 2.
        set.set (juce::Identifier (name.toString()), elements->getReference (i + 1));
    }

    // Reached also when pairs were skipped, so ok speaks for the shape, not for every pair.
    ok = true;
    return set;
}

void log_static_error_detail (const juce::String& message, const juce::String& detail)
{
    log_static_error (to_string (message, detail));
}

} // namespace tessaron
