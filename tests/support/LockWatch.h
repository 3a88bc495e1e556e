#pragma once

#include <cstddef>
#include <string>

namespace tessaron::test
{

/** Watches the blocking mutex and read-write-lock entries of the whole process while it lives
    and tells which locks the watched thread took that other threads also took (a lock only one
    thread ever takes can never make it wait). The test executable replaces the pthread lock
    entry points for its own code (LockWatch.cpp: the product and the framework are linked into
    it; calls made inside shared libraries go to the C library unseen); in sanitizer builds,
    whose runtimes own those entry points, nothing is watched and `available` is false.

    One watch at a time. The thread that calls `watch_this_thread` is the watched one. */
class LockWatch
{
public:
    LockWatch();
    ~LockWatch();

    LockWatch (const LockWatch&) = delete;
    LockWatch& operator= (const LockWatch&) = delete;

    static bool available() noexcept;

    /** Marks the calling thread as the watched one until the watch ends or another thread calls
        this. Its try-locks are not counted: they never wait. */
    void watch_this_thread() noexcept;
    void stop_watching_this_thread() noexcept;

    /** Blocking lock entries of the watched thread. */
    std::size_t watched_entries() const noexcept;
    /** Distinct locks the watched thread took. */
    std::size_t watched_locks() const noexcept;
    /** Distinct locks the watched thread took that another thread also took or tried. */
    std::size_t shared_locks() const noexcept;
    /** True when more distinct locks were seen than the watch can hold (the result is then
        incomplete). */
    bool overflowed() const noexcept;

    /** The call stack (as raw addresses, with the module offsets addr2line reads) of the watched
        thread's first entry into a lock that turned out to be shared, or empty. */
    std::string first_shared_stack() const;

    /** The call stack of the watched thread's first lock entry, or empty. */
    std::string first_watched_stack() const;

    /** The call stack of another thread's first entry into a lock the watched thread had taken
        before, or empty. */
    std::string first_other_stack() const;
};

} // namespace tessaron::test
