#include "foundation/threads/BackgroundJob.h"

#include <juce_events/juce_events.h>

namespace tessaron
{

struct BackgroundJob::Shared
{
    std::atomic<bool> running { false };
    std::atomic<bool> cancelled { false };
    std::atomic<double> progress { 0.0 };
    juce::CriticalSection name_lock;
    juce::String name;
};

class BackgroundJob::Worker : public juce::Thread
{
public:
    explicit Worker (std::weak_ptr<Shared> s)
        : juce::Thread ("Tessaron background job"),
          shared (std::move (s))
    {
    }

    Work work;

    void run() override
    {
        auto state = shared.lock();
        if (state == nullptr)
            return;

        const KeepGoing keep_going = [this, raw = state.get()] (double done) {
            raw->progress = juce::jlimit (0.0, 1.0, done);
            return ! raw->cancelled.load() && ! threadShouldExit();
        };

        std::function<void()> answer;
        if (work != nullptr)
            answer = work (keep_going);
        work = nullptr;

        // The answer is carried to the message thread; it finds the job's state only while the
        // job object lives, and runs only when nobody cancelled meanwhile.
        std::weak_ptr<Shared> weak = shared;
        const bool posted = juce::MessageManager::callAsync ([weak, answer = std::move (answer)] {
            auto alive = weak.lock();
            if (alive == nullptr)
                return;
            const bool run_answer = ! alive->cancelled.load();
            {
                const juce::ScopedLock lock (alive->name_lock);
                alive->name.clear();
            }
            alive->running = false;
            if (run_answer && answer != nullptr)
                answer();
        });

        if (! posted)
            state->running = false;
    }

private:
    std::weak_ptr<Shared> shared;
};

BackgroundJob::BackgroundJob()
    : shared (std::make_shared<Shared>()),
      worker (std::make_unique<Worker> (shared))
{
}

BackgroundJob::~BackgroundJob()
{
    shared->cancelled = true;
    // The work asks keep_going between its steps, so this waits for one step at most.
    worker->stopThread (-1);
    shared.reset();
}

bool BackgroundJob::start (const juce::String& name, Work work)
{
    if (shared->running.load())
        return false;
    // The last job's answer has run; its thread is at most returning from its work.
    if (! worker->waitForThreadToExit (1000))
        return false;

    shared->running = true;
    shared->cancelled = false;
    shared->progress = 0.0;
    {
        const juce::ScopedLock lock (shared->name_lock);
        shared->name = name;
    }
    worker->work = std::move (work);
    if (! worker->startThread())
    {
        worker->work = nullptr;
        shared->running = false;
        return false;
    }
    return true;
}

bool BackgroundJob::is_running() const noexcept
{
    return shared->running.load();
}

juce::String BackgroundJob::get_name() const
{
    const juce::ScopedLock lock (shared->name_lock);
    return shared->name;
}

double BackgroundJob::get_progress() const noexcept
{
    return shared->progress.load();
}

void BackgroundJob::cancel()
{
    shared->cancelled = true;
}

} // namespace tessaron
