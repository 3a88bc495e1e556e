#include "presets/FileObserver.h"

namespace tessaron
{

FileObserver::FileObserver (juce::File file_, int interval_ms)
    : file (std::move (file_)), last_time (modification_time (file))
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

} // namespace tessaron
