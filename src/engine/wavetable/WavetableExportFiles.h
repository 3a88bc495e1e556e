#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** Starts the platform's drag of one written file out of the editor; true when it began. The
    interface gives the exporters its drag (ui/framework/FileDrag.h); without one nothing is
    dragged. */
using ExportDragFunction = std::function<bool (const juce::File&)>;

/** A file for an export in the folder (made when missing, never by deleting what stands there):
    the name up to its last ".", made fit for a file name, plus the suffix, with a number in
    brackets when taken. An empty file when the folder cannot be made or the name would leave it. */
juce::File choose_export_file (const juce::File& folder, const juce::String& name, const juce::String& suffix);

/** Logs and hands the written file to the drag, or logs why there is nothing to drag. */
bool drag_exported_file (const juce::File& file, const ExportDragFunction& drag);

} // namespace tessaron
