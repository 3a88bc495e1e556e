#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** Moves a file into the user's trash (the XDG trash under the data home, its folders made when
    missing, with the record of where the file came from). True when the file is gone from its
    place or was not there. */
bool move_file_to_trash (const juce::File& file);

} // namespace tessaron
