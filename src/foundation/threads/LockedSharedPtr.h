#pragma once

#include "foundation/threads/ReleasePool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

/** The hand-over of an object from the message thread to the audio thread. The message thread
    publishes new objects with store(); the audio side takes the newest one over with adopt(),
    which makes a single attempt at the lock and never waits. A published object is never
    changed again: a change is a new object.

    Every published object is also handed to the ReleasePool before the audio side can see it,
    so the last reference to a replaced object is dropped on the message thread, never by the
    audio side. Both pointers are read and written only under the lock, and the audio side's
    copy is taken while it holds the lock, so no copy of `current` can be torn by a concurrent
    publish. */
template <typename T>
class LockedSharedPtr
{
public:
    LockedSharedPtr() = default;
    LockedSharedPtr (const LockedSharedPtr&) = delete;
    LockedSharedPtr& operator= (const LockedSharedPtr&) = delete;

    /** A copy of the newest published object. Waits for the lock: not for the audio thread. */
    std::shared_ptr<T> load() const
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        return pending;
    }

    /** Publishes the object; the audio side takes it at its next successful adopt. */
    void store (std::shared_ptr<T> object)
    {
        // Registered before the lock is taken: the pool has its own lock, and the audio side's
        // single try should not meet a publisher that is busy with it.
        if (object != nullptr)
            ReleasePool::add (object);

        std::shared_ptr<T> replaced;

        {
            const juce::SpinLock::ScopedLockType guard (lock);
            replaced = std::move (pending);
            pending = std::move (object);
            published.fetch_add (1, std::memory_order_release);
        }

        // Released here, outside the lock, on the publishing thread.
        replaced.reset();
    }

    /** Publishes the object and makes it current at once (when an object is built or reset). */
    void publish_to_both (std::shared_ptr<T> object)
    {
        if (object != nullptr)
            ReleasePool::add (object);

        std::shared_ptr<T> replaced_pending, replaced_current;

        {
            const juce::SpinLock::ScopedLockType guard (lock);
            replaced_pending = std::move (pending);
            pending = std::move (object);
            replaced_current = std::move (current);
            current = pending;
            published.fetch_add (1, std::memory_order_release);
        }
    }

    /** Audio side: one attempt at the lock. On success the newest object becomes current and
        `copy` receives it; on failure `copy` keeps the object it held. Returns whether the lock
        was taken. Never waits.
        When nothing was published since the last adopt that took the lock and `copy` already
        holds what that adopt handed out, the lock is not needed: the copy is the newest. */
    bool adopt (std::shared_ptr<T>& copy)
    {
        // The usual call, inlined where it is made; the lock's way is not.
        if (holds_newest (copy))
            return true;
        return adopt_under_lock (copy);
    }

    /** Audio side: whether `copy` is what the last adopt under the lock handed out and nothing
        was published since (adopt would leave it as it is, without the lock). */
    bool holds_newest (const std::shared_ptr<T>& copy) const noexcept
    {
        const auto generation = published.load (std::memory_order_acquire);
        return adopted_generation.load (std::memory_order_acquire) == generation
            && adopted_object.load (std::memory_order_relaxed) == copy.get();
    }

    /** Audio side: one attempt at the lock; while holding it, runs fn when the object is still
        the newest one published. Returns whether fn ran. Never waits. */
    template <typename Fn>
    bool with_lock_if_newest (const std::shared_ptr<T>& copy, Fn&& fn)
    {
        if (! lock.tryEnter())
            return false;

        const bool newest = pending == copy;

        if (newest)
            fn();

        lock.exit();
        return newest;
    }

    /** Guards both pointers. Publishers wait for it (one try, twenty more, then yielding
        between tries); the audio side only ever tries once. */
    mutable juce::SpinLock lock;

private:
    [[gnu::noinline]] bool adopt_under_lock (std::shared_ptr<T>& copy)
    {
        if (! lock.tryEnter())
            return false;

        if (current != pending)
            current = pending;

        copy = current;
        // The object first, then the generation it stands for (read in the opposite order).
        adopted_object.store (current.get(), std::memory_order_relaxed);
        adopted_generation.store (published.load (std::memory_order_relaxed), std::memory_order_release);
        lock.exit();
        return true;
    }

    std::shared_ptr<T> current;
    std::shared_ptr<T> pending;
    // Counts publications (changed under the lock); the last adopt under the lock notes which
    // count it saw and which object it handed out. The count starts at 1 so that nothing is
    // taken as adopted before the first adopt.
    std::atomic<std::uint64_t> published { 1 };
    std::atomic<std::uint64_t> adopted_generation { 0 };
    std::atomic<const T*> adopted_object { nullptr };
};

} // namespace tessaron
