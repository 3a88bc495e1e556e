/*
 * Collects named tag groups in the order they are added and supplies two ready-made ones, both
 * built through add_group.
 */
#include "presets/TagGroups.h"

namespace tessaron
{

void TagGroups::add_group (const juce::String& name, const juce::StringArray& tags)
{
    TagGroup group { name, {} };

    for (const auto& tag : tags)
        if (! group.tags.contains (tag, false))
            group.tags.add (tag);

    // Groups of the same name are not merged: adding the type group twice gives two of them.
    groups.add (std::move (group));
}

void TagGroups::add_type_group()
{
    add_group ("TYPE", { "BASS", "LEAD", "PAD", "KEYS", "ARP/SEQ", "PERC", "FX", "DRONE" });
}

void TagGroups::add_timbre_group()
{
    add_group ("TIMBRE", { "SUSTAINED", "PLUCKY", "EVOLVING", "COMPLEX", "SYNTHETIC", "ATMOSPHERIC", "PURE", "WARM", "COLD",
                           "BRIGHT", "DARK", "INHARMONIC", "NOISY" });
}

} // namespace tessaron
