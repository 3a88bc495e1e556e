#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tessaron
{

/** The named groups of tags the preset browser filters by, each without duplicate tags. */
struct TagGroups
{
    struct Group
    {
        juce::String name;
        juce::StringArray tags;
    };

    void add_group (const juce::String& name, const juce::StringArray& tags)
    {
        Group group { name, {} };
        for (const auto& tag : tags)
            group.tags.addIfNotAlreadyThere (tag);
        groups.push_back (std::move (group));
    }

    const Group* find (const juce::String& name) const
    {
        for (const auto& g : groups)
            if (g.name == name)
                return &g;
        return nullptr;
    }

    std::vector<Group> groups;
};

} // namespace tessaron
