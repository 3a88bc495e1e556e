#include "foundation/threads/BackgroundJob.h"

#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

// A job that runs until the test lets it go (or it is told to stop), noting where it ran.
struct HeldWork
{
    std::atomic<bool> release { false };
    std::atomic<bool> started { false };
    std::atomic<bool> work_on_message_thread { true };
    std::atomic<bool> saw_stop { false };

    BackgroundJob::Work make (std::shared_ptr<int> answers, bool* answer_on_message_thread)
    {
        return [this, answers, answer_on_message_thread] (const BackgroundJob::KeepGoing& keep_going) {
            work_on_message_thread = juce::MessageManager::existsAndIsCurrentThread();
            started = true;
            for (int step = 0; ! release.load(); ++step)
            {
                if (! keep_going (0.5))
                {
                    saw_stop = true;
                    break;
                }
                juce::Thread::sleep (1);
            }
            return std::function<void()> ([answers, answer_on_message_thread] {
                ++*answers;
                if (answer_on_message_thread != nullptr)
                    *answer_on_message_thread = juce::MessageManager::existsAndIsCurrentThread();
            });
        };
    }
};

constexpr int wait_ms = 10000;

TEST (BackgroundJob, WorksOffTheMessageThreadAndAnswersOnIt)
{
    BackgroundJob job;
    HeldWork work;
    auto answers = std::make_shared<int> (0);
    bool answer_on_message_thread = false;

    ASSERT_TRUE (job.start ("import", work.make (answers, &answer_on_message_thread)));
    EXPECT_TRUE (job.is_running());
    EXPECT_EQ (job.get_name(), "import");
    ASSERT_TRUE (pump_until ([&] { return work.started.load(); }, wait_ms)) << "waited for the work to start";
    ASSERT_TRUE (pump_until ([&] { return job.get_progress() == 0.5; }, wait_ms)) << "waited for the work's progress";
    EXPECT_FALSE (work.work_on_message_thread.load());

    work.release = true;
    ASSERT_TRUE (pump_until ([&] { return *answers == 1; }, wait_ms)) << "waited for the answer";
    EXPECT_TRUE (answer_on_message_thread);
    EXPECT_FALSE (job.is_running());
    EXPECT_TRUE (job.get_name().isEmpty());
}

// A second request while one runs (its work, or its answer still on the way) is refused; once the
// answer has run, the next one starts.
TEST (BackgroundJob, ASecondJobIsRefusedUntilTheFirstHasAnswered)
{
    BackgroundJob job;
    HeldWork first, second;
    auto answers = std::make_shared<int> (0);

    ASSERT_TRUE (job.start ("first", first.make (answers, nullptr)));
    ASSERT_TRUE (pump_until ([&] { return first.started.load(); }, wait_ms)) << "waited for the first work to start";
    EXPECT_FALSE (job.start ("second", second.make (answers, nullptr)));
    EXPECT_EQ (job.get_name(), "first");

    // The work has returned but its answer has not been delivered: still refused.
    first.release = true;
    ASSERT_TRUE (job.is_running());
    juce::Thread::sleep (50);
    EXPECT_FALSE (job.start ("second", second.make (answers, nullptr)));
    EXPECT_FALSE (second.started.load());

    ASSERT_TRUE (pump_until ([&] { return *answers == 1; }, wait_ms)) << "waited for the first answer";
    second.release = true;
    ASSERT_TRUE (job.start ("second", second.make (answers, nullptr)));
    ASSERT_TRUE (pump_until ([&] { return *answers == 2; }, wait_ms)) << "waited for the second answer";
}

// Cancelling, or destroying the job's owner (an editor closing, a model going), while the work
// runs stops the work and drops its answer: nothing runs against what is gone.
TEST (BackgroundJob, CancelOrDestructionStopsTheWorkAndDropsTheAnswer)
{
    struct Case
    {
        const char* label;
        bool destroy;
    };
    for (const auto& c : { Case { "cancel", false }, Case { "destroy", true } })
    {
        SCOPED_TRACE (c.label);
        auto job = std::make_unique<BackgroundJob>();
        HeldWork work;
        auto answers = std::make_shared<int> (0);

        ASSERT_TRUE (job->start ("held", work.make (answers, nullptr)));
        ASSERT_TRUE (pump_until ([&] { return work.started.load(); }, wait_ms)) << "waited for the work to start";

        if (c.destroy)
        {
            job.reset();
            EXPECT_TRUE (work.saw_stop.load()) << "the destructor returned before the work stopped";
        }
        else
        {
            job->cancel();
            ASSERT_TRUE (pump_until ([&] { return ! job->is_running(); }, wait_ms)) << "waited for the cancelled job to end";
            EXPECT_TRUE (work.saw_stop.load());
        }

        ASSERT_TRUE (deliver_posted_messages()) << "waited for posted answers";
        EXPECT_EQ (*answers, 0);
    }
}

} // namespace
