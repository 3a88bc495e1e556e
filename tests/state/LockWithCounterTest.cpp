/*
 * Checks that the lock counts nested entries, keeps other threads out until the last exit, and
 * that Scoped holders, made from a shared pointer or a reference, leave when an exception passes.
 */
#include "state/LockWithCounter.h"

#include <gtest/gtest.h>

#include <future>

using tessaron::LockWithCounter;

namespace
{
// The lock lets its own thread in again, so another thread has to try it. launch::async forces a
// new thread, and get waits for its answer, which keeps the captured reference valid.
bool other_thread_can_enter (const LockWithCounter& lock)
{
    return std::async (
               std::launch::async,
               [&lock] {
        if (! lock.section.tryEnter())
            return false;

        lock.section.exit();
        return true;
               })
        .get();
}
} // namespace

TEST (LockWithCounter, CountsReEntriesAndStaysHeldUntilTheLastExit)
{
    const auto lock = std::make_shared<LockWithCounter>();
    EXPECT_EQ (lock->get_count(), 0);

    lock->enter();
    lock->enter();
    lock->exit();
    EXPECT_EQ (lock->get_count(), 1);
    EXPECT_FALSE (other_thread_can_enter (*lock));

    lock->exit();
    EXPECT_EQ (lock->get_count(), 0);
    EXPECT_TRUE (other_thread_can_enter (*lock));
}

TEST (LockWithCounter, ScopedHolderLeavesAlsoWhenAnExceptionPasses)
{
    const auto lock = std::make_shared<LockWithCounter>();

    try
    {
        const LockWithCounter::Scoped outer (lock);
        const LockWithCounter::Scoped inner (*lock);
        EXPECT_EQ (lock->get_count(), 2);
        throw std::runtime_error ("leave");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_EQ (lock->get_count(), 0);
    EXPECT_TRUE (other_thread_can_enter (*lock));
}
