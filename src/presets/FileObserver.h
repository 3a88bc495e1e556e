#pragma once

#include "foundation/signals/Signal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>

namespace tessaron
{

/** Watches one file's modification time from a message-thread timer and announces every change.
    A missing file counts as time 0, so its appearance and its removal are changes too. */
class FileObserver : private juce::Timer
{
public:
    /** A second between looks: quick enough for a user saving a file elsewhere, cheap enough to
        leave running for the life of an instance. */
    static constexpr int default_interval_ms = 1000;

    explicit FileObserver (juce::File file, int interval_ms = default_interval_ms);
    ~FileObserver() override;

    const juce::File& get_file() const noexcept { return file; }

    Signal<> _on_change { "FileObserver::_on_change" };

private:
    static juce::int64 modification_time (const juce::File& f);
    void timerCallback() override;

    juce::File file;
    juce::int64 last_time;
};

/** Watches folder trees from a background thread of its own: it remembers the modification time
    of every non-hidden file and folder below the watched folders, looks again after every pause,
    and reports what was added, changed and removed on the message thread. Symbolic links are
    followed unless they lead back into a folder being walked. */
class FolderObserver : private juce::Thread
{
public:
    /** The owner sets the flag before it lets the observer go; the flag must outlive it. */
    explicit FolderObserver (const std::atomic<bool>* closing_flag, int pause_ms = default_pause_ms);
    ~FolderObserver() override;

    static constexpr int default_pause_ms = 2500;

    /** Remembers what lies below an existing folder now and watches it from the next pass on.
        A missing path or a file does nothing. */
    void add_folder (const juce::File& folder);

    /** One pass over the watched folders (run by the background thread). */
    void scan();

    Signal<juce::File> _on_file_added { "FolderObserver::_on_file_added" };
    Signal<juce::File> _on_file_removed { "FolderObserver::_on_file_removed" };
    Signal<juce::File> _on_file_changed { "FolderObserver::_on_file_changed" };
    Signal<juce::File> _on_folder_changed { "FolderObserver::_on_folder_changed" };
    /** After the file signals of a pass that found anything, so that a listener can act once
        per pass rather than once per file. */
    Signal<> _on_pass_end { "FolderObserver::_on_pass_end" };

private:
    void run() override;
    bool stopping() const noexcept { return is_closing() || threadShouldExit(); }
    bool is_closing() const noexcept { return closing_flag != nullptr && closing_flag->load(); }

    juce::Array<juce::File> folders;
    std::map<juce::File, juce::int64> mod_times;
    const std::atomic<bool>* closing_flag;
    const int pause_ms;
    /** Ends the pause between passes at once when the observer goes: the thread sleeps
        through it otherwise, with no wake of its own. */
    juce::WaitableEvent wake;
    juce::CriticalSection lock;
};

} // namespace tessaron
