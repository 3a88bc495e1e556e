#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The host parameter id of a numbered modulation source's setting: prefix, index (two digits
    up to 9) and suffix joined with "_", as the sources' parameter definitions spell them
    ("z01_ADSR", 2, "A" gives "z01_ADSR_02_A"). */
juce::String make_mod_src_param_id (const juce::String& prefix, int index, const juce::String& suffix);

} // namespace tessaron
