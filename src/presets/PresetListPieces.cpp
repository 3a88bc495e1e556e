/*
 * Decides whether two lists match by checking their sizes and then comparing records position by
 * position, so the same presets in another order count as different.
 */
#include "presets/PresetListPieces.h"

namespace tessaron
{

namespace
{
bool same_preset (const PresetInfo::Info& a, const PresetInfo::Info& b)
{
    return a.name == b.name && a.author == b.author && a.pack == b.pack && a.subdir == b.subdir && a.notes == b.notes
        && a.file.getFullPathName().equalsIgnoreCase (b.file.getFullPathName()) && a.location_key == b.location_key
        && a.tags == b.tags;
}
} // namespace

bool preset_lists_equal (const juce::Array<PresetInfo>& list, const juce::Array<PresetInfo>& other)
{
    // Equal sizes make each index of the loop valid in both lists.
    if (list.size() != other.size())
        return false;

    for (int i = 0; i < list.size(); ++i)
        if (! same_preset (*list.getReference (i), *other.getReference (i)))
            return false;

    return true;
}

} // namespace tessaron
