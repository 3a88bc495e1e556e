#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>

namespace tessaron
{

/** Runs the jobs given to it one after another on a thread of its own. Going, it drops the jobs
    still waiting and waits for the running one however long it takes: the thread is never
    stopped by force. (The framework's thread pool gives its threads half a second to stop and
    then kills them; on a busy machine a thread not yet scheduled misses that, and a thread
    killed inside a library call can leave its locks held or abort the process.) A job that may
    run long looks at a flag of its owner's to end early. */
class SerialJobs : private juce::Thread
{
public:
    explicit SerialJobs (const juce::String& name);
    ~SerialJobs() override;

    void add (std::function<void()> job);

    /** The jobs waiting or running. */
    int pending() const noexcept { return count.load(); }

    /** Drops the waiting jobs and waits for the running one to return. */
    void clear_and_wait();

    SerialJobs (const SerialJobs&) = delete;
    SerialJobs& operator= (const SerialJobs&) = delete;

private:
    void run() override;
    void drop_waiting();

    juce::CriticalSection lock;
    std::deque<std::function<void()>> queue;
    std::atomic<int> count { 0 };
    juce::WaitableEvent work;
    juce::WaitableEvent idle { true };
};

} // namespace tessaron
