/*
 * Narrows a list of presets by facet. The factory functions fill in how a preset yields its key
 * values and, for some filters, how the choices are ordered; solo and toggle edit the selection,
 * which takes effect only at the next apply. One pass of apply then gathers the choices from the
 * whole input and the result from the selected values.
 */
#include "presets/PresetFilter.h"

#include <unordered_set>

namespace tessaron
{

void PresetFilter::apply (const juce::Array<PresetInfo>& input)
{
    choices.clear();
    juce::Array<PresetInfo> passed;

    // Choices are gathered in order of first appearance and ordered once at the end: ordering the
    // growing list after every preset cost a sort per preset (seconds for a large library), and
    // an ordering that is not idempotent made the final order depend on the number of presets.
    std::unordered_set<juce::String> seen;
    const std::unordered_set<juce::String> wanted (selected.begin(), selected.end());

    for (const auto& preset : input)
    {
        const auto keys = get_keys (preset);
        bool matches = false;

        // The loop runs on after a match, because the remaining keys must still reach the choices.
        for (const auto& key : keys)
        {
            if (seen.insert (key).second)
                choices.add (key);

            matches = matches || wanted.count (key) > 0;
        }

        if (matches)
            passed.add (preset);
    }

    if (order_choices != nullptr && ! choices.isEmpty())
        choices = order_choices (choices);

    // With packs A, A and B, selecting B passes one preset while the choices stay A and B.
    // Selecting only C matches nothing, so all three presets pass.
    if (passed.isEmpty())
        result = input;
    else
        result.swapWith (passed);
}

void PresetFilter::solo (const juce::String& value)
{
    // From the selection A, B, soloing A leaves A; soloing A again leaves nothing selected.
    if (selected.size() == 1 && selected[0] == value)
        selected.clear();
    else
        selected = juce::StringArray (value);
}

void PresetFilter::toggle (const juce::String& value)
{
    if (selected.contains (value))
        selected.removeString (value);
    else
        selected.add (value);
}

//==============================================================================
std::shared_ptr<PresetFilter> make_preset_filter()
{
    // The key function is still unset here and must be assigned before apply, which calls it
    // unchecked: an empty std::function throws.
    return std::make_shared<PresetFilter>();
}

std::shared_ptr<PresetFilter> make_pack_filter (const juce::String& name)
{
    auto filter = make_preset_filter();
    filter->name = name;
    // No ordering function is set, so packs stay in order of first appearance in the input.
    filter->get_keys = [] (const PresetInfo& preset) { return juce::StringArray (preset->pack); };
    return filter;
}

std::shared_ptr<PresetFilter> make_subdir_filter (const juce::String& name)
{
    auto filter = make_preset_filter();
    filter->name = name;
    filter->get_keys = [] (const PresetInfo& preset) { return juce::StringArray (preset->subdir); };
    filter->order_choices = order_subdir_choices;
    return filter;
}

std::shared_ptr<PresetFilter> make_author_filter (const juce::String& name)
{
    auto filter = make_preset_filter();
    filter->name = name;
    filter->get_keys = [] (const PresetInfo& preset) { return juce::StringArray (preset->author); };
    filter->order_choices = sort_choices;
    return filter;
}

std::shared_ptr<PresetFilter> make_tag_group_filter (const TagGroup& group)
{
    auto filter = make_preset_filter();
    filter->name = group.name;
    // Both lambdas hold the group by value, since the filter outlives this call's reference.
    filter->get_keys = [group] (const PresetInfo& preset) { return tag_group_keys (group, preset); };
    filter->order_choices = [group] (const juce::StringArray& list) { return tag_group_choices (group, list); };
    return filter;
}

//==============================================================================
juce::StringArray sort_choices (const juce::StringArray& list)
{
    auto sorted = list;
    sorted.sort (true);
    return sorted;
}

juce::StringArray order_subdir_choices (const juce::StringArray& list)
{
    auto ordered = sort_choices (list);

    // Sorting alone would not do: a folder starting with a digit compares lower than "<".
    if (list.contains (no_subdirs_text()))
    {
        ordered.removeString (no_subdirs_text());
        ordered.insert (0, no_subdirs_text());
    }

    // Each hit goes to the very front, so B, VERSION 1, VERSION 2 becomes VERSION 2, VERSION 1, B.
    // Ordering that output again would swap the two versions.
    for (const auto& entry : list)
    {
        if (entry.startsWith ("VERSION"))
        {
            ordered.removeString (entry);
            ordered.insert (0, entry);
        }
    }

    return ordered;
}

juce::StringArray tag_group_keys (const TagGroup& group, const PresetInfo& preset)
{
    juce::StringArray keys;

    for (const auto& tag : group.tags)
    {
        if (preset->tags.contains (tag))
            keys.add (tag);

        if (keys.size() >= group.tags.size())
            break;
    }

    return keys;
}

juce::StringArray tag_group_choices (const TagGroup& group, const juce::StringArray& list)
{
    juce::StringArray ordered;

    for (const auto& tag : group.tags)
        if (list.contains (tag))
            ordered.add (tag);

    return ordered;
}

} // namespace tessaron
