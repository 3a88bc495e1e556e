#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tessaron
{

/** One long job at a time (an import, a training, reading a folder's thumbnails) on a thread of
    its own, so that the message thread never waits for it. The work runs on the job's thread and
    answers with what is to be done with its result; that answer runs later on the message thread,
    unless the job was cancelled or this object is gone by then. A second job asked for while one
    runs (or while its answer waits) is refused. Start, cancel and destroy on the message thread. */
class BackgroundJob
{
public:
    /** Told the fraction done (0..1); false when the job should stop at once. */
    using KeepGoing = std::function<bool (double)>;
    using Work = std::function<std::function<void()> (const KeepGoing& keep_going)>;

    BackgroundJob();
    /** Cancels a running job and waits for its work to return; its answer never runs. */
    ~BackgroundJob();

    /** False, and nothing starts, while a job is running. */
    bool start (const juce::String& name, Work work);

    bool is_running() const noexcept;
    /** The running job's name; empty when none runs. */
    juce::String get_name() const;
    /** How far the running job says it is, 0..1. */
    double get_progress() const noexcept;

    /** Asks the running job to stop; its answer will not run. The job counts as running until
        its work has returned. */
    void cancel();

    BackgroundJob (const BackgroundJob&) = delete;
    BackgroundJob& operator= (const BackgroundJob&) = delete;

private:
    struct Shared;
    class Worker;

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Worker> worker;
};

} // namespace tessaron
