#include "foundation/threads/LatestJob.h"

namespace tessaron
{

LatestJob::LatestJob (juce::String thread_name)
    : name (std::move (thread_name))
{
}

LatestJob::~LatestJob()
{
    stop();
}

bool LatestJob::run (Job job)
{
    std::thread ended;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        if (stopping)
            return false;

        waiting = std::move (job);
        newest.fetch_add (1);
        if (running)
            return true;

        // The last thread has left its loop (it clears running under the lock as it goes): it
        // is joined below, outside the lock, and a new one takes the job.
        ended = std::move (thread);
        running = true;
        thread = std::thread ([this] { loop(); });
    }
    if (ended.joinable())
        ended.join();
    return true;
}

void LatestJob::loop()
{
    juce::Thread::setCurrentThreadName (name);
    for (;;)
    {
        Job job;
        juce::uint64 number = 0;
        {
            const std::lock_guard<std::mutex> guard (mutex);
            if (stopping || waiting == nullptr)
            {
                running = false;
                return;
            }
            job = std::move (waiting);
            waiting = nullptr;
            number = newest.load();
        }

        const KeepGoing keep_going = [this, number] { return newest.load() == number; };
        job (keep_going);
    }
}

void LatestJob::stop()
{
    std::thread last;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopping = true;
        waiting = nullptr;
        newest.fetch_add (1); // the running job's keep-going test turns false
        last = std::move (thread);
    }
    if (last.joinable())
        last.join();
}

} // namespace tessaron
