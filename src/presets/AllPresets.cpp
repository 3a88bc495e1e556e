#include "presets/AllPresets.h"

namespace tessaron
{

AllPresets::AllPresets (const std::atomic<bool>* closing_flag_, int pause_ms) : closing_flag (closing_flag_)
{
    start_observing (pause_ms);
}

AllPresets::~AllPresets()
{
    disconnect();
    observer.reset();
}

void AllPresets::start_observing (int pause_ms)
{
    observer = std::make_shared<FolderObserver> (closing_flag, pause_ms);
    roots = preset_roots();

    for (const auto& root : roots)
        if (root.folder.isDirectory())
            observer->add_folder (root.folder);

    scan_all();

    observer->_on_file_added.connect (this, [this] (juce::File f) { on_file_added (f); });
    observer->_on_file_removed.connect (this, [this] (juce::File f) { on_file_removed (f); });
    observer->_on_file_changed.connect (this, [this] (juce::File f) { on_file_changed (f); });
}

void AllPresets::scan_all()
{
    juce::Array<PresetInfo> found;

    for (const auto& root : roots)
    {
        if (! root.folder.isDirectory())
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (root.folder, true, "*",
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto file = entry.getFile();

            if (! is_preset_file (file))
                continue;

            const auto info = read_preset_info (file);

            if (info.is_valid())
                found.add (info);
        }
    }

    presets.swapWith (found);
}

int AllPresets::index_of (const juce::File& file) const
{
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i)->file == file)
            return i;

    return -1;
}

// An added file that is listed already, and a changed file that is not listed yet (it was
// unreadable when first seen), both come down to: the list holds the file's current info once.
void AllPresets::take (const juce::File& file)
{
    if (! is_preset_file (file))
        return;

    const auto info = read_preset_info (file);

    if (! info.is_valid())
        return;

    const int index = index_of (file);

    if (index >= 0)
        presets.set (index, info);
    else
        presets.add (info);

    on_change.emit();
}

void AllPresets::on_file_added (const juce::File& file)
{
    take (file);
}

void AllPresets::on_file_changed (const juce::File& file)
{
    take (file);
}

void AllPresets::on_file_removed (const juce::File& file)
{
    const int index = index_of (file);

    if (index < 0)
        return;

    presets.remove (index);
    on_change.emit();
}

} // namespace tessaron
