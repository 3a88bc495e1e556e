#include "foundation/threads/SerialJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tessaron::test
{
namespace
{

using namespace std::chrono_literals;

/** A job that holds its thread until the test lets it go. */
struct Gate
{
    std::atomic<bool> entered { false };
    std::atomic<bool> open { false };

    std::function<void()> job (std::atomic<int>& done)
    {
        return [this, &done] {
            entered = true;
            while (! open.load())
                std::this_thread::sleep_for (1ms);
            ++done;
        };
    }

    bool wait_entered() const
    {
        for (int i = 0; i < 10000 && ! entered.load(); ++i)
            std::this_thread::sleep_for (1ms);
        return entered.load();
    }
};

TEST (SerialJobs, RunsItsJobsOneAfterAnotherInTheOrderGiven)
{
    SerialJobs jobs ("test jobs");
    std::vector<int> order;
    std::atomic<int> running { 0 }, most { 0 };

    for (int i = 0; i < 20; ++i)
        jobs.add ([&, i] {
            const int now = ++running;
            most = std::max (most.load(), now);
            std::this_thread::sleep_for (1ms);
            order.push_back (i);
            --running;
        });

    jobs.clear_and_wait();
    // What was dropped never ran; what ran, ran alone and in order.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ (order[i], order[i - 1] + 1);
    EXPECT_LE (most.load(), 1);

    order.clear();
    for (int i = 0; i < 5; ++i)
        jobs.add ([&, i] { order.push_back (i); });
    for (int i = 0; i < 10000 && jobs.pending() > 0; ++i)
        std::this_thread::sleep_for (1ms);
    EXPECT_EQ (jobs.pending(), 0);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

// Cleared while a job runs: the jobs behind it are dropped and the call returns only once the
// running one has.
TEST (SerialJobs, ClearingDropsTheWaitingJobsAndWaitsForTheRunningOne)
{
    SerialJobs jobs ("test jobs");
    Gate gate;
    std::atomic<int> done { 0 }, behind { 0 };
    jobs.add (gate.job (done));
    for (int i = 0; i < 3; ++i)
        jobs.add ([&] { ++behind; });
    ASSERT_TRUE (gate.wait_entered()) << "waited 10 s for the first job to start";
    EXPECT_EQ (jobs.pending(), 4);

    std::thread opener ([&] {
        std::this_thread::sleep_for (50ms);
        gate.open = true;
    });
    jobs.clear_and_wait();
    opener.join();

    EXPECT_EQ (done.load(), 1) << "returned before the running job ended";
    EXPECT_EQ (jobs.pending(), 0);
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (behind.load(), 0) << "a dropped job ran";
}

// Going while a job runs for longer than a thread pool would wait (half a second): it waits for
// the job to end rather than killing its thread.
TEST (SerialJobs, GoingWhileAJobRunsLongWaitsForItInsteadOfKillingTheThread)
{
    Gate gate;
    std::atomic<int> done { 0 };
    auto jobs = std::make_unique<SerialJobs> ("test jobs");
    jobs->add (gate.job (done));
    ASSERT_TRUE (gate.wait_entered()) << "waited 10 s for the job to start";

    std::thread opener ([&] {
        std::this_thread::sleep_for (1200ms);
        gate.open = true;
    });
    jobs.reset();
    opener.join();

    EXPECT_EQ (done.load(), 1) << "the job's thread did not run it to its end";
}

} // namespace
} // namespace tessaron::test
