#pragma once

#include "foundation/Signal.h"

#include <juce_events/juce_events.h>

namespace tessaron
{

/** Watches one file's modification time from a message-thread timer and announces every change.
    A missing file counts as time 0, so its appearance and its removal are changes too. */
class FileObserver : private juce::Timer
{
public:
    explicit FileObserver (juce::File file, int interval_ms = 2);
    ~FileObserver() override;

    const juce::File& get_file() const noexcept { return file; }

    Signal<> _on_change { "FileObserver::_on_change" };

private:
    static juce::int64 modification_time (const juce::File& f);
    void timerCallback() override;

    juce::File file;
    juce::int64 last_time;
};

} // namespace tessaron
