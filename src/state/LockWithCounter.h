#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace tessaron
{

/** The counted lock around reading, writing and loading the state. Re-entrant; the counter
    tells how many entries have not been left yet, nested entries of the owner included.
    Made with std::make_shared and shared by everyone who edits the state. The audio thread
    never takes it. */
struct LockWithCounter
{
    void enter() const noexcept
    {
        section.enter();
        counter.fetch_add (1);
    }

    void exit() const noexcept
    {
        counter.fetch_sub (1);
        section.exit();
    }

    int get_count() const noexcept { return counter.load(); }

    /** Holds the lock for its scope, also when an exception leaves it. */
    class Scoped
    {
    public:
        explicit Scoped (const LockWithCounter& lock_to_hold) noexcept
            : lock (&lock_to_hold)
        {
            lock->enter();
        }
        explicit Scoped (const std::shared_ptr<LockWithCounter>& lock_to_hold) noexcept
            : Scoped (*lock_to_hold)
        {
        }
        ~Scoped() { lock->exit(); }

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        const LockWithCounter* lock;
    };

    juce::CriticalSection section;
    mutable std::atomic<juce::int32> counter { 0 };
};

} // namespace tessaron
