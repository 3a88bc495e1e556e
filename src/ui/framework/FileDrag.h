#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The framework's external drag of one file out of the editor (files movable, no source
    component); true when it began. Message thread. */
bool start_external_file_drag (const juce::File& file);

} // namespace tessaron
