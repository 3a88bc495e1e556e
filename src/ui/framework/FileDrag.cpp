#include "ui/framework/FileDrag.h"

#include "engine/LastSoundRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

bool start_external_file_drag (const juce::File& file)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, true, nullptr, nullptr);
}

void start_wave_drag (const LastSoundRecording& recording, const juce::String& patch_name)
{
    const auto file = write_wave_drag_file (recording, patch_name);

    if (file != juce::File())
        start_external_file_drag (file);
}

} // namespace tessaron
