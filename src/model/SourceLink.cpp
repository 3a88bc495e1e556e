#include "model/SourceLink.h"

namespace tessaron
{

SourceLink::SourceLink (juce::UndoManager* undo_manager_)
    : undo_manager (undo_manager_)
{
}

SourceLink::~SourceLink()
{
    Receiver::disconnect();
    observer.reset();
}

juce::String SourceLink::get_file() const
{
    return tree.getProperty (file_property).toString();
}

bool SourceLink::has_file() const
{
    return tree.hasProperty (file_property);
}

bool SourceLink::set_file (const juce::String& path)
{
    tree.setProperty (file_property, path, undo_manager);

    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (path.isEmpty() || file == juce::File() || file.isDirectory())
    {
        observer.reset();
    }
    else
    {
        observer = std::make_shared<FileObserver> (file);
        observer->_on_change.connect (this, [this] { _on_file_changed.emit(); });
    }

    return _on_link_changed.emit();
}

void SourceLink::clear_file()
{
    observer.reset();

    // The removal is no change of a part: it must not be taken for one by whoever emits around it.
    const OutsideEmitScope outside;
    tree.removeProperty (file_property, undo_manager);
    _on_link_changed.emit();
}

} // namespace tessaron
