#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The names of MIDI controllers 1..127 as the menus show them (entry k - 1 names controller k):
    "Modwheel", "CC 2 (Breath)" and a few more named ones, "CC " + k for the rest. Built once;
    safe to call from any thread after that. */
const juce::StringArray& midi_controller_names();

} // namespace tessaron
