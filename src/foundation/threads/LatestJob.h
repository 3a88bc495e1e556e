#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaron
{

/** Runs the newest of the jobs handed to it, one at a time, on a thread of its own. A job handed
    over while another runs supersedes it: the running one is told to stop (its keep-going test
    turns false) and one still waiting is dropped unrun. The thread ends once no job waits and
    starts again for the next, so an idle object holds no thread; stop() (and the destructor)
    waits for a running job to return, so none outlives the object. Any thread may hand jobs over
    and stop them; none of it is for the audio thread. */
class LatestJob
{
public:
    /** False once a newer job came or stop() was called: the job should return soon. */
    using KeepGoing = std::function<bool()>;
    using Job = std::function<void (const KeepGoing&)>;

    explicit LatestJob (juce::String thread_name);
    ~LatestJob();

    /** Hands a job over; false (and the job is dropped) after stop(). */
    bool run (Job job);

    /** No job runs after it returns: a waiting one is dropped, a running one asked to stop and
        waited for. */
    void stop();

    LatestJob (const LatestJob&) = delete;
    LatestJob& operator= (const LatestJob&) = delete;

private:
    void loop();

    const juce::String name;
    mutable std::mutex mutex;
    Job waiting;
    bool running = false, stopping = false;
    std::atomic<juce::uint64> newest { 0 };
    std::thread thread;
};

} // namespace tessaron
