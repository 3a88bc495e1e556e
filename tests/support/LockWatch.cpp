/*
 * Replaces the pthread lock calls with wrappers that record the lock's address and then forward to
 * the C library. One hook files each address in one of two fixed-size hash sets: the watched
 * thread's blocking entries, or the other threads' entries, try-locks included. Shared locks are
 * the addresses present in both, worked out when asked for. All of this is process-wide state that
 * the constructor clears, so two watches must not overlap. As the hook runs inside lock calls, it
 * keeps to atomics and fixed arrays.
 */
#include "LockWatch.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

// The pthread lock entry points are replaced in plain builds and forward to the C library's own
// exported names (the same functions). Sanitizer builds keep their runtimes' versions.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARON_LOCK_WATCH 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARON_LOCK_WATCH 0
#endif
#endif
#ifndef TESSARON_LOCK_WATCH
#define TESSARON_LOCK_WATCH 1
#endif

namespace
{
// Both set sizes must stay powers of two, because the slot arithmetic wraps with a mask of size -
// 1.
constexpr std::size_t watched_size = 1024;
constexpr std::size_t others_size = 1u << 16;
constexpr int kept_stacks = 32;
constexpr int stack_depth = 32;

std::atomic<bool> watching { false };
std::atomic<bool> overflow { false };
std::atomic<std::size_t> entries { 0 };

// Open-addressed sets of lock addresses; an entry, once set, never changes.
std::atomic<std::uintptr_t> watched_set[watched_size];
std::atomic<std::uintptr_t> other_set[others_size];

// The call stacks of the watched thread's first entries into its first distinct locks.
void* stacks[kept_stacks][stack_depth];
int stack_lengths[kept_stacks];

// Plain zero-initialised thread-locals of the executable: reading them allocates nothing.
thread_local bool is_watched = false;
// Set while the hook runs: a lock taken inside it, for instance by the stack walk, would otherwise
// enter the hook again.
thread_local bool in_hook = false;

std::size_t slot_of (std::uintptr_t key, std::size_t size) noexcept
{
    // The low four bits are dropped since aligned addresses differ little there; the
    // multiplication spreads the rest, and the mask keeps the result within the table.
    return (std::size_t) (((key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & (size - 1);
}

/** The slot of the key, added when missing (first tells whether this call added it); -1 when
        the set is full. */
long insert (std::atomic<std::uintptr_t>* set, std::size_t size, std::uintptr_t key, bool& first) noexcept
{
    first = false;
    auto slot = slot_of (key, size);
    for (std::size_t probe = 0; probe < size; ++probe, slot = (slot + 1) & (size - 1))
    {
        auto seen = set[slot].load (std::memory_order_acquire);
        if (seen == key)
            return (long) slot;
        // Zero marks a free slot.
        if (seen == 0)
        {
            // Two threads can race for the same free slot. The loser finds the winner's key in
            // `seen`: if it is the same lock the slot serves both, otherwise probing goes on with
            // the next one.
            if (set[slot].compare_exchange_strong (seen, key, std::memory_order_acq_rel))
            {
                first = true;
                return (long) slot;
            }
            if (seen == key)
                return (long) slot;
        }
    }
    overflow = true;
    return -1;
}

bool contains (const std::atomic<std::uintptr_t>* set, std::size_t size, std::uintptr_t key) noexcept
{
    auto slot = slot_of (key, size);
    for (std::size_t probe = 0; probe < size; ++probe, slot = (slot + 1) & (size - 1))
    {
        const auto seen = set[slot].load (std::memory_order_acquire);
        if (seen == key)
            return true;
        // Keys are not removed during a watch, so a free slot proves that the key was never placed
        // further along.
        if (seen == 0)
            return false;
    }
    return false;
}

std::atomic<int> next_stack { 0 };
// The stacks of other threads' entries into locks the watched thread had taken before.
void* other_stacks[kept_stacks][stack_depth];
int other_stack_lengths[kept_stacks];
std::atomic<int> next_other_stack { 0 };
// For each slot of the watched set, the index of its stack plus one; 0 means that no stack was
// kept.
std::atomic<int> stack_of_slot[watched_size];

// Called before the real lock function, so an entry is on record even if the thread then has to
// wait.
[[maybe_unused]] void note (const void* lock, bool blocking) noexcept
{
    if (! watching.load (std::memory_order_relaxed) || in_hook)
        return;

    in_hook = true;
    const auto key = reinterpret_cast<std::uintptr_t> (lock);
    bool first = false;

    if (is_watched)
    {
        if (blocking)
        {
            entries.fetch_add (1, std::memory_order_relaxed);
            const auto slot = insert (watched_set, watched_size, key, first);
            // Only a lock's first entry takes a stack number, so the numbers follow the order in
            // which the watched thread met its locks. Past kept_stacks the lock still counts, but
            // has no stack.
            if (first && slot >= 0)
            {
                const int index = next_stack.fetch_add (1);
                if (index < kept_stacks)
                {
                    stack_lengths[index] = backtrace (stacks[index], stack_depth);
                    // Stored after the stack is filled, with release order, so a reader that sees
                    // the index also sees the frames.
                    stack_of_slot[slot].store (index + 1, std::memory_order_release);
                }
            }
        }
    }
    else
    {
        // Recorded whether or not the watched thread has met this lock yet; a lock it takes later
        // is then still found to be shared.
        insert (other_set, others_size, key, first);
        if (contains (watched_set, watched_size, key))
        {
            const int index = next_other_stack.fetch_add (1);
            if (index < kept_stacks)
                other_stack_lengths[index] = backtrace (other_stacks[index], stack_depth);
        }
    }

    in_hook = false;
}
} // namespace

#if TESSARON_LOCK_WATCH

// The C library's other names of the same functions, kept for old binaries only: bound by
// their version.
extern "C"
{
    int real_mutex_lock (pthread_mutex_t*);
    int real_mutex_trylock (pthread_mutex_t*);
    int real_rwlock_rdlock (pthread_rwlock_t*);
    int real_rwlock_wrlock (pthread_rwlock_t*);
}
// These bind the real_ names to the C library's exports. Forwarding through the plain pthread
// names would land in the wrappers below and recurse without end.
__asm__(".symver real_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver real_mutex_trylock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver real_rwlock_rdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver real_rwlock_wrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m) noexcept
    {
        note (m, true);
        return real_mutex_lock (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
    {
        // Not blocking: the hook ignores it on the watched thread but records it on others, since
        // a successful try-lock can make the watched thread wait.
        note (m, false);
        return real_mutex_trylock (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
    {
        note (l, true);
        return real_rwlock_rdlock (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
    {
        note (l, true);
        return real_rwlock_wrlock (l);
    }
}

#endif

namespace tessaron::test
{

namespace
{
std::string format_stack (void* const* frames, int length)
{
    std::string text;
    for (int i = 0; i < length; ++i)
    {
        Dl_info info {};
        char line[512];
        // A frame in a known module is printed as an offset from its load base: 0x401234 in a
        // module loaded at 0x400000 gives +0x1234. Other frames are printed as raw addresses.
        if (dladdr (frames[i], &info) != 0 && info.dli_fname != nullptr)
            std::snprintf (line, sizeof (line), "  %s+0x%zx %s\n", info.dli_fname,
                           (std::size_t) ((const char*) frames[i] - (const char*) info.dli_fbase),
                           info.dli_sname != nullptr ? info.dli_sname : "");
        else
            std::snprintf (line, sizeof (line), "  %p\n", frames[i]);
        text += line;
    }
    return text;
}
} // namespace

LockWatch::LockWatch()
{
    // The first stack walk loads the unwinder, which allocates: done here, before any counting.
    void* warm_up[4];
    backtrace (warm_up, 4);

    for (auto& k : watched_set)
        k.store (0);
    for (auto& k : other_set)
        k.store (0);
    for (auto& s : stack_of_slot)
        s.store (0);
    next_stack = 0;
    next_other_stack = 0;
    entries = 0;
    overflow = false;
    // Switched on last, so that the hook starts on cleared tables.
    watching = true;
}

LockWatch::~LockWatch()
{
    watching = false;
}

bool LockWatch::available() noexcept
{
    return TESSARON_LOCK_WATCH != 0;
}

void LockWatch::watch_this_thread() noexcept
{
    is_watched = true;
}
void LockWatch::stop_watching_this_thread() noexcept
{
    // The flag is thread-local, so this must run on the thread that was marked.
    is_watched = false;
}

std::size_t LockWatch::watched_entries() const noexcept
{
    return entries.load();
}

std::size_t LockWatch::watched_locks() const noexcept
{
    std::size_t n = 0;
    for (const auto& k : watched_set)
        n += k.load() != 0 ? 1 : 0;
    return n;
}

std::size_t LockWatch::shared_locks() const noexcept
{
    std::size_t n = 0;
    for (const auto& k : watched_set)
        if (const auto key = k.load(); key != 0 && contains (other_set, others_size, key))
            ++n;
    return n;
}

bool LockWatch::overflowed() const noexcept
{
    return overflow.load();
}

std::string LockWatch::first_shared_stack() const
{
    // The lowest stack index among the shared locks is the earliest one met. The result is empty
    // if none is shared, or if those that are came after the kept stacks ran out.
    int best = -1;
    for (std::size_t slot = 0; slot < watched_size; ++slot)
    {
        const auto key = watched_set[slot].load();
        const int index = stack_of_slot[slot].load() - 1;
        if (key != 0 && index >= 0 && contains (other_set, others_size, key) && (best < 0 || index < best))
            best = index;
    }

    return best < 0 ? std::string() : format_stack (stacks[best], stack_lengths[best]);
}

std::string LockWatch::first_watched_stack() const
{
    return next_stack.load() > 0 ? format_stack (stacks[0], stack_lengths[0]) : std::string();
}

std::string LockWatch::first_other_stack() const
{
    return next_other_stack.load() > 0 ? format_stack (other_stacks[0], other_stack_lengths[0]) : std::string();
}

} // namespace tessaron::test
