#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

struct LastSoundRecording;

/** The framework's external drag of one file out of the editor (files movable, no source
    component); true when it began. Message thread. */
bool start_external_file_drag (const juce::File& file);

/** Writes the recording (write_wave_drag_file) and starts dragging the file out of the
    interface. Message thread. */
void start_wave_drag (const LastSoundRecording& recording, const juce::String& patch_name);

} // namespace tessaron
