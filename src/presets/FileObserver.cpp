#include "presets/FileObserver.h"

namespace tessaron
{

namespace
{
juce::int64 time_of (const juce::File& f)
{
    return f.getLastModificationTime().toMilliseconds();
}

// Every non-hidden file and folder below the folder; links that lead back into a folder
// already on the way are not walked again.
juce::RangedDirectoryIterator walk (const juce::File& folder)
{
    return juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                          juce::File::FollowSymlinks::noCycles);
}
} // namespace

FileObserver::FileObserver (juce::File file_, int interval_ms)
    : file (std::move (file_)),
      last_time (modification_time (file))
{
    startTimer (juce::jmax (1, interval_ms));
}

FileObserver::~FileObserver()
{
    stopTimer();
}

juce::int64 FileObserver::modification_time (const juce::File& f)
{
    return f.exists() ? f.getLastModificationTime().toMilliseconds() : 0;
}

void FileObserver::timerCallback()
{
    const auto now = modification_time (file);
    if (now == last_time)
        return;

    last_time = now;
    _on_change.emit();
}

//==============================================================================
FolderObserver::FolderObserver (const std::atomic<bool>* closing_flag_, int pause_ms_)
    : juce::Thread ("folder observer"),
      closing_flag (closing_flag_),
      pause_ms (juce::jmax (0, pause_ms_))
{
    startThread();
}

FolderObserver::~FolderObserver()
{
    // The owner has set the closing flag: a running pass ends at its next look at it. The thread
    // is asked to stop too, so a forgotten flag costs one step of a pass, not a hang. It is never
    // stopped by force (a thread pool's stop gives up after half a second on a busy machine and
    // kills it), since a thread killed inside a file or allocator call can leave its locks held.
    signalThreadShouldExit();
    wake.signal();
    stopThread (-1);
}

void FolderObserver::add_folder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    const juce::ScopedLock sl (lock);

    for (const auto& entry : walk (folder))
        mod_times[entry.getFile()] = time_of (entry.getFile());

    folders.addIfNotAlreadyThere (folder);
}

void FolderObserver::run()
{
    while (! stopping())
    {
        scan();

        if (stopping())
            return;

        wake.wait (pause_ms);
    }
}

void FolderObserver::scan()
{
    juce::Array<juce::File> watched;
    {
        const juce::ScopedLock sl (lock);
        watched = folders;
    }

    juce::Array<juce::File> added, changed, removed, changed_folders;
    const auto stop = [this] { return stopping(); };

    for (const auto& folder : watched)
    {
        const int before = added.size() + changed.size() + removed.size();

        for (const auto& entry : walk (folder))
        {
            const auto path = entry.getFile();
            const auto time = time_of (path);
            {
                const juce::ScopedLock sl (lock);
                const auto it = mod_times.find (path);

                if (it == mod_times.end())
                {
                    mod_times.emplace (path, time);
                    added.add (path);
                }
                else if (it->second != time)
                {
                    it->second = time;
                    changed.add (path);
                }
            }

            if (stop())
                return;
        }

        {
            const juce::ScopedLock sl (lock);

            for (auto it = mod_times.begin(); it != mod_times.end();)
            {
                if (it->first.isAChildOf (folder) && ! it->first.exists())
                {
                    _on_file_removed.emit_on_message_thread (it->first);
                    removed.add (it->first);
                    it = mod_times.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        if (added.size() + changed.size() + removed.size() > before)
            changed_folders.addIfNotAlreadyThere (folder);

        if (stop())
            return;
    }

    const auto emit_all = [&] (Signal<juce::File>& signal, const juce::Array<juce::File>& paths) {
        for (const auto& path : paths)
        {
            if (stop())
                return;

            signal.emit_on_message_thread (path);
        }
    };

    emit_all (_on_file_added, added);
    emit_all (_on_file_changed, changed);
    emit_all (_on_file_removed, removed);
    emit_all (_on_folder_changed, changed_folders);

    if (! changed_folders.isEmpty() && ! stop())
        _on_pass_end.emit_on_message_thread();
}

} // namespace tessaron
