/*
 * Checks the life cycle of objects handed to a shared release pool: the pool keeps a reference to
 * what it is given, and a sweep frees the entries nobody else holds. Most tests act as users of
 * the pool, adding objects, letting go of their own references and then either pumping the message
 * loop until the timer sweeps or calling drop_unused() directly. Tracked objects report their
 * destruction into a Deaths counter, which also notes any destructor that ran off the message
 * thread. The last tests cover the life of the pool itself, including deletion on another thread
 * during a sweep.
 */
#include "foundation/threads/ReleasePool.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessaron;

namespace
{

// Atomic because destructors may run on one thread while a test reads the counts on another. A
// Deaths must outlive the Tracked objects that refer to it.
struct Deaths
{
    std::atomic<int> count { 0 };
    std::atomic<int> off_message_thread { 0 };
};

struct Tracked
{
    explicit Tracked (Deaths& d)
        : deaths (d)
    {
    }
    virtual ~Tracked()
    {
        ++deaths.count;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++deaths.off_message_thread;
    }
    Deaths& deaths;
};

struct OtherBase
{
    virtual ~OtherBase() = default;
    // Gives this base some data, so in TwoBases the Tracked part lies at a different address from
    // the OtherBase part.
    int padding = 0;
};

// Two bases: pointers to the same object differ by base, the pool must still see one object.
struct TwoBases : OtherBase, Tracked
{
    using Tracked::Tracked;
};

struct ReleasePoolTest : ::testing::Test
{
    juce::SharedResourcePointer<ReleasePool> pool;
    Deaths deaths;

    void SetUp() override { ASSERT_EQ (pool.getReferenceCount(), 1) << "the test must own a fresh pool"; }
};

} // namespace

TEST_F (ReleasePoolTest, ObjectLivesWhileHeldAndDiesOnTheMessageThreadAtTheNextTick)
{
    auto user = std::make_shared<Tracked> (deaths);
    ReleasePool::add (user);

    test::pump_messages (1200);
    EXPECT_EQ (deaths.count, 0) << "a tick passed while the user still held it";

    // The last user lets go on another thread (as the audio thread does): no destructor there.
    std::thread audio ([&] { user.reset(); });
    // After the join the user's reference is certainly gone, so a count still at 0 means the
    // pool's reference keeps the object alive.
    audio.join();
    EXPECT_EQ (deaths.count, 0);

    EXPECT_TRUE (test::pump_until ([&] { return deaths.count == 1; }, 2500));
    EXPECT_EQ (deaths.off_message_thread, 0);
    EXPECT_TRUE (pool->items.isEmpty());
}

TEST_F (ReleasePoolTest, AnObjectAddedTwiceIsHeldOnceAndReleasedWhenFree)
{
    auto object = std::make_shared<TwoBases> (deaths);
    ReleasePool::add (object);
    ReleasePool::add (object);
    ReleasePool::add (std::shared_ptr<OtherBase> (object));
    ReleasePool::add (std::shared_ptr<Tracked> (object));
    EXPECT_EQ (pool->items.size(), 1);

    object.reset();
    // With the test's own pointer reset, the single entry is the last owner; a second entry for
    // the same object would have kept it in use.
    EXPECT_EQ (pool->drop_unused(), 1);
    EXPECT_EQ (deaths.count, 1);
}

TEST_F (ReleasePoolTest, SweepRemovesEmptyAndFreeEntriesAndKeepsTheOrderOfTheRest)
{
    auto a = std::make_shared<Tracked> (deaths);
    auto c = std::make_shared<Tracked> (deaths);

    pool->push (a);
    pool->push ({});
    pool->push (std::make_shared<Tracked> (deaths));
    pool->push (c);

    // Two entries go, the empty one and the temporary that only the pool holds, but just one
    // destructor runs, hence one death below.
    EXPECT_EQ (pool->drop_unused(), 2);
    ASSERT_EQ (pool->items.size(), 2);
    EXPECT_EQ (pool->items[0].get(), a.get());
    EXPECT_EQ (pool->items[1].get(), c.get());
    EXPECT_EQ (deaths.count, 1);
}

TEST_F (ReleasePoolTest, ADestructorThatAddsToThePoolLosesNothingAndReleasesNothingTwice)
{
    struct Parent : Tracked
    {
        Parent (Deaths& mine, Deaths& child)
            : Tracked (mine),
              child_deaths (child)
        {
        }
        // Runs inside the sweep that frees the parent, so add() is entered again while
        // drop_unused() is still working.
        ~Parent() override { ReleasePool::add (std::make_shared<Tracked> (child_deaths)); }
        Deaths& child_deaths;
    };

    Deaths children;
    ReleasePool::add (std::make_shared<Parent> (deaths, children));

    pool->drop_unused();
    EXPECT_EQ (deaths.count, 1);
    EXPECT_EQ (pool->items.size(), 1) << "the child waits for the next sweep";

    // The first of these two sweeps frees the child; the second would expose a double release.
    pool->drop_unused();
    pool->drop_unused();
    EXPECT_EQ (children.count, 1);
    EXPECT_TRUE (pool->items.isEmpty());
}

TEST_F (ReleasePoolTest, ObjectsAddedFromManyThreadsAreEachReleasedOnce)
{
    // 2000 objects in all. The test thread sweeps until 1000 have died, so sweeps overlap with
    // adds, and the sweep after the joins collects the remainder.
    constexpr int threads = 4, per_thread = 500;
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            for (int i = 0; i < per_thread; ++i)
                ReleasePool::add (std::make_shared<Tracked> (deaths));
        });

    // Sweep while they add.
    while (deaths.count < threads * per_thread / 2)
        pool->drop_unused();

    for (auto& w : workers)
        w.join();

    pool->drop_unused();
    EXPECT_EQ (deaths.count, threads * per_thread);
    EXPECT_EQ (deaths.off_message_thread, 0);
}

TEST (ReleasePoolLife, TheLastHolderDeletesThePoolAndTheNextStartsEmpty)
{
    Deaths deaths;
    auto kept = std::make_shared<Tracked> (deaths);

    struct AddsOnDeath : Tracked
    {
        using Tracked::Tracked;
        ~AddsOnDeath() override { ReleasePool::add (std::make_shared<int> (1)); }
    };

    {
        juce::SharedResourcePointer<ReleasePool> pool;
        ASSERT_EQ (pool.getReferenceCount(), 1);
        ReleasePool::add (kept);
        ReleasePool::add (std::make_shared<Tracked> (deaths));
        // Its destructor reaches for the pool while the pool is being deleted: it must not hang.
        ReleasePool::add (std::make_shared<AddsOnDeath> (deaths));
    }

    EXPECT_EQ (deaths.count, 2) << "only the pool held those two";

    juce::SharedResourcePointer<ReleasePool> fresh;
    EXPECT_TRUE (fresh->items.isEmpty());
    // The deleted pool gave back its reference without destroying the object, which the test still
    // owns.
    EXPECT_EQ (kept.use_count(), 1);
}

TEST (ReleasePoolLife, AddWithoutAHolderKeepsTheCallersObject)
{
    Deaths deaths;
    auto object = std::make_shared<Tracked> (deaths);
    ReleasePool::add (object);
    EXPECT_EQ (deaths.count, 0);
    // A count of 1 shows that, with no pool alive, add() left no reference behind.
    EXPECT_EQ (object.use_count(), 1);
}

// The last instance may close on a host thread while the message thread is inside a sweep: the
// pool must not be gone under the sweep.
namespace
{
std::atomic<bool> sweep_started { false };
std::atomic<double> sweep_ended_at { 0.0 };

struct SlowSweepPool final : ReleasePool
{
    SlowSweepPool()
        : ReleasePool (20)
    {
    }
    // Sweeps must stop here, before the derived part is gone: once this destructor ends, a timer
    // call would no longer reach the override.
    ~SlowSweepPool() override { stop_sweeps(); }

    void timerCallback() override
    {
        // exchange() returns the old value, so only the first sweep sleeps, giving the host thread
        // time to start the delete in the middle of it.
        if (! sweep_started.exchange (true))
        {
            juce::Thread::sleep (300);
            sweep_ended_at = juce::Time::getMillisecondCounterHiRes();
        }
        ReleasePool::timerCallback();
    }
};
} // namespace

TEST (ReleasePoolLife, ReleasedOffTheMessageThreadItWaitsForARunningSweep)
{
    // These flags are globals and keep their values if the test is repeated in one process.
    sweep_started = false;
    sweep_ended_at = 0.0;
    Deaths deaths;
    auto* pool = new SlowSweepPool();
    pool->push (std::make_shared<Tracked> (deaths));

    std::atomic<double> deleted_at { 0.0 };
    std::thread host ([&] {
        while (! sweep_started.load())
            juce::Thread::sleep (1);
        delete pool;
        // Stamped after delete returns, so a value above 0 also tells the pumping thread that the
        // destructor has finished.
        deleted_at = juce::Time::getMillisecondCounterHiRes();
    });

    // This thread runs the message loop, and with it the sweep.
    EXPECT_TRUE (test::pump_until ([&] { return deleted_at.load() > 0.0; }, 5000));
    host.join();
    test::pump_messages (100); // the sweeper's own timer ends on the message thread

    EXPECT_GT (sweep_ended_at.load(), 0.0);
    EXPECT_GE (deleted_at.load(), sweep_ended_at.load()) << "the pool was deleted while its sweep ran";
    EXPECT_EQ (deaths.count, 1);
}
