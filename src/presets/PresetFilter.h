#pragma once

#include "presets/PresetInfo.h"
#include "presets/TagGroups.h"

#include <functional>
#include <memory>

namespace tessaron
{

/** One facet of the preset browser: the key values of each preset (its pack, sub-folder, author
    or tags of one group), the values present among the presets that reach it as choices, and the
    presets carrying at least one selected value as its result. */
struct PresetFilter
{
    using KeysFunction = std::function<juce::StringArray (const PresetInfo&)>;
    using OrderFunction = std::function<juce::StringArray (const juce::StringArray&)>;

    /** Recomputes the choices and the result. Nothing selected, or a selection that none of the
        input carries, passes the whole input on. */
    void apply (const juce::Array<PresetInfo>& input);

    void clear_selection() { selected.clear(); }
    /** The value alone becomes the selection; soloing the only selected value clears it. */
    void solo (const juce::String& value);
    /** Removes every occurrence of a selected value, appends one that is not selected. */
    void toggle (const juce::String& value);

    juce::String name;
    juce::StringArray choices;
    juce::StringArray selected;
    juce::Array<PresetInfo> result;
    KeysFunction get_keys;
    OrderFunction order_choices;
};

std::shared_ptr<PresetFilter> make_preset_filter();
std::shared_ptr<PresetFilter> make_pack_filter (const juce::String& name);
std::shared_ptr<PresetFilter> make_subdir_filter (const juce::String& name);
std::shared_ptr<PresetFilter> make_author_filter (const juce::String& name);
/** Takes a copy of the group's tags: later changes of the group do not reach the filter. */
std::shared_ptr<PresetFilter> make_tag_group_filter (const TagGroup& group);

/** Ascending, letter case ignored. */
juce::StringArray sort_choices (const juce::StringArray& list);
/** The "VERSION..." folders first (the later found first), then "<NO SUBDIRS>", then the rest
    sorted. */
juce::StringArray order_subdir_choices (const juce::StringArray& list);
/** The group's tags that the preset carries, in the group's order. */
juce::StringArray tag_group_keys (const TagGroup& group, const PresetInfo& preset);
/** The group's tags that the list holds, in the group's order. */
juce::StringArray tag_group_choices (const TagGroup& group, const juce::StringArray& list);

} // namespace tessaron
