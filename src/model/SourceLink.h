#pragma once

#include "foundation/signals/Signal.h"
#include "presets/FileObserver.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tessaron
{

/** The image file the current wavetable was converted from. The path is an undoable property of
    a tree of its own (not part of the plug-in state); while a real file is linked it is watched so
    that the wavetable can be converted again when the file changes. */
struct SourceLink : Receiver
{
    explicit SourceLink (juce::UndoManager* undo_manager);
    ~SourceLink() override;

    juce::String get_file() const;
    bool has_file() const;

    /** Links the path (undoable) and watches it unless it is empty or a folder. The result is
        that of the emission of _on_link_changed. */
    bool set_file (const juce::String& path);
    void clear_file();

    juce::ValueTree tree { "SourceLink" };
    juce::UndoManager* undo_manager;
    Signal<> _on_link_changed { "SourceLink::_on_link_changed" };
    Signal<> _on_file_changed { "SourceLink::_on_file_changed" };
    std::shared_ptr<FileObserver> observer;

    static inline const juce::Identifier file_property { "File" };
};

} // namespace tessaron
