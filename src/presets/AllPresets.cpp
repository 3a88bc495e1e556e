#include "presets/AllPresets.h"

#include <utility>

namespace tessaron
{

AllPresets::AllPresets (const std::atomic<bool>* closing_flag_, int pause_ms)
    : closing_flag (closing_flag_)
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

    // A pass may bring thousands of files: the list follows each, its listeners hear once.
    observer->_on_file_added.connect (this, [this] (juce::File f) { changed_in_pass = take (f) || changed_in_pass; });
    observer->_on_file_changed.connect (this, [this] (juce::File f) { changed_in_pass = take (f) || changed_in_pass; });
    observer->_on_file_removed.connect (this, [this] (juce::File f) { changed_in_pass = drop (f) || changed_in_pass; });
    observer->_on_pass_end.connect (this, [this] {
        if (std::exchange (changed_in_pass, false))
            on_change.emit();
    });
}

void AllPresets::scan_all()
{
    juce::Array<PresetInfo> found;

    for (const auto& root : roots)
    {
        if (! root.folder.isDirectory())
            continue;

        for (const auto& entry :
             juce::RangedDirectoryIterator (root.folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles,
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
// A listed file that no longer reads is no valid preset any more and leaves the list.
bool AllPresets::take (const juce::File& file)
{
    if (! is_preset_file (file))
        return false;

    const auto info = read_preset_info (file);
    const int index = index_of (file);

    if (! info.is_valid())
        return index >= 0 && drop (file);

    if (index >= 0)
        presets.set (index, info);
    else
        presets.add (info);

    return true;
}

bool AllPresets::drop (const juce::File& file)
{
    const int index = index_of (file);

    if (index < 0)
        return false;

    presets.remove (index);
    return true;
}

void AllPresets::on_file_added (const juce::File& file)
{
    if (take (file))
        on_change.emit();
}

void AllPresets::on_file_changed (const juce::File& file)
{
    if (take (file))
        on_change.emit();
}

void AllPresets::on_file_removed (const juce::File& file)
{
    if (drop (file))
        on_change.emit();
}

} // namespace tessaron
