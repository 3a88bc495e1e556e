/*
 * Hands queued jobs to one worker thread under a lock; count covers the queued jobs plus the
 * running one, and idle stays signalled while it is 0.
 */
#include "foundation/threads/SerialJobs.h"

namespace tessaron
{

SerialJobs::SerialJobs (const juce::String& name)
    : juce::Thread (name)
{
    idle.signal();
    startThread();
}

SerialJobs::~SerialJobs()
{
    drop_waiting();
    signalThreadShouldExit();
    work.signal();
    stopThread (-1);
}

void SerialJobs::add (std::function<void()> job)
{
    if (job == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        queue.push_back (std::move (job));
        ++count;
        idle.reset();
    }
    work.signal();
}

void SerialJobs::drop_waiting()
{
    const juce::ScopedLock sl (lock);
    count -= (int) queue.size();
    queue.clear();
    if (count.load() == 0)
        idle.signal();
}

void SerialJobs::clear_and_wait()
{
    drop_waiting();
    idle.wait (-1);
}

void SerialJobs::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> job;
        {
            const juce::ScopedLock sl (lock);
            if (! queue.empty())
            {
                job = std::move (queue.front());
                queue.pop_front();
            }
        }

        if (job == nullptr)
        {
            // An add that comes after the queue check leaves work signalled, so this wait returns
            // at once and the job is not missed.
            work.wait (-1);
            continue;
        }

        job();
        // Destroys the job's captures before the count falls, so clear_and_wait returns only once
        // they are gone.
        job = nullptr;

        const juce::ScopedLock sl (lock);
        if (--count == 0)
            idle.signal();
    }
}

} // namespace tessaron
