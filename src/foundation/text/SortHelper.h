#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::SortHelper
{

/** Natural order of patch names: "Syn" < "Syn 1" < "Syn 2" < "Syn 11"; letter case, blanks at the
    ends and parentheses do not count. Not transitive for every set of names. */
bool patch_name_less (const juce::String& a, const juce::String& b);

/** Sorts by the names without extension in the order above. Ends and keeps every file whatever
    the names; files whose names compare equal end in no particular order. */
void sort_files_by_name (juce::Array<juce::File>& files);

} // namespace tessaron::SortHelper
