/*
 * Hands the file's full path to JUCE's external drag as a list of one.
 */
#include "ui/framework/FileDrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

bool start_external_file_drag (const juce::File& file)
{
    return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, true, nullptr, nullptr);
}

} // namespace tessaron
