#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

struct TagGroup
{
    juce::String name;
    juce::StringArray tags;

    int get_num_tags() const noexcept { return tags.size(); }
    /** The tag at the index, or an empty text outside the list. */
    juce::String tag (int index) const { return tags[index]; }
};

/** The named groups of tags the preset browser filters by, in the order added. */
struct TagGroups
{
    /** Appends a group; repeated tags keep their first place only (letter case counts). */
    void add_group (const juce::String& name, const juce::StringArray& tags);
    void add_type_group();
    void add_timbre_group();

    int get_num_groups() const noexcept { return groups.size(); }
    /** The caller keeps the index within range. */
    const TagGroup& group (int index) const { return groups.getReference (index); }

    juce::Array<TagGroup> groups;
};

} // namespace tessaron
