#include "AllocationGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

// Every heap allocation is counted, not only operator new: the framework's arrays, heap blocks,
// MIDI and audio buffers allocate with malloc and realloc directly.
//
// Plain builds replace the C allocation functions of the process and forward them to the C
// library's own entry points; operator new reaches them through malloc. Sanitizer builds own the
// allocator, so there the count comes from the sanitizer's allocation hook instead.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARON_ALLOCATION_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARON_ALLOCATION_HOOK 1
#endif
#endif

namespace
{
// Plain zero-initialised thread-locals of the executable live in its static TLS block:
// reading them allocates nothing, so the allocation functions themselves may use them.
thread_local bool counting = false;
thread_local std::size_t count = 0;
// Bytes this thread allocated less the bytes it freed while counting, and their highest mark.
thread_local long long live_bytes = 0;
thread_local long long peak_live_bytes = 0;

inline void note_allocation() noexcept
{
    if (counting)
        ++count;
}

inline void note_bytes (long long delta) noexcept
{
    if (! counting)
        return;
    live_bytes += delta;
    if (live_bytes > peak_live_bytes)
        peak_live_bytes = live_bytes;
}
} // namespace

#if TESSARON_ALLOCATION_HOOK

// The sanitizer runtimes' allocation hooks (declared here: not every compiler ships the header).
extern "C"
{
    int __sanitizer_install_malloc_and_free_hooks (void (*malloc_hook) (const volatile void*, std::size_t),
                                                   void (*free_hook) (const volatile void*));
    std::size_t __sanitizer_get_allocated_size (const volatile void* p);
}

namespace
{
void on_malloc (const volatile void*, std::size_t size)
{
    note_allocation();
    note_bytes ((long long) size);
}

void on_free (const volatile void* p)
{
    if (counting && p != nullptr)
        note_bytes (-(long long) __sanitizer_get_allocated_size (p));
}

const int hooks_installed = __sanitizer_install_malloc_and_free_hooks (on_malloc, on_free);
} // namespace

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);
    std::size_t malloc_usable_size (void*) noexcept;

    static void* noted (void* p) noexcept
    {
        if (p != nullptr)
            note_bytes ((long long) malloc_usable_size (p));
        return p;
    }

    void* malloc (std::size_t size) noexcept
    {
        note_allocation();
        return noted (__libc_malloc (size));
    }

    void* calloc (std::size_t n, std::size_t size) noexcept
    {
        note_allocation();
        return noted (__libc_calloc (n, size));
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        if (size != 0 || p == nullptr)
            note_allocation();
        if (counting && p != nullptr)
            note_bytes (-(long long) malloc_usable_size (p));
        void* q = __libc_realloc (p, size);
        if (q == nullptr && p != nullptr && size != 0)
            noted (p); // the old block stays
        return noted (q);
    }

    void* reallocarray (void* p, std::size_t n, std::size_t size) noexcept
    {
        std::size_t total = 0;
        if (__builtin_mul_overflow (n, size, &total))
        {
            errno = ENOMEM;
            return nullptr;
        }
        return realloc (p, total);
    }

    void free (void* p) noexcept
    {
        if (counting && p != nullptr)
            note_bytes (-(long long) malloc_usable_size (p));
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        note_allocation();
        return noted (__libc_memalign (alignment, size));
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        note_allocation();
        return noted (__libc_memalign (alignment, size));
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        note_allocation();
        void* p = noted (__libc_memalign (alignment, size));
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        note_allocation();
        return noted (__libc_valloc (size));
    }

    void* pvalloc (std::size_t size) noexcept
    {
        note_allocation();
        return noted (__libc_pvalloc (size));
    }
}

#endif

namespace
{
void* allocate (std::size_t size)
{
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocate_aligned (std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t> (alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

// operator new goes through the C allocation functions above, where it is counted once.
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate_aligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate_aligned (size, a);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace tessaron::test
{

AllocationGuard::AllocationGuard()
    : was_counting (counting),
      start_count (count),
      start_live (live_bytes),
      outer_peak (peak_live_bytes)
{
    peak_live_bytes = live_bytes;
#if TESSARON_ALLOCATION_HOOK
    (void) hooks_installed;
#endif
    counting = true;
}

AllocationGuard::~AllocationGuard()
{
    counting = was_counting;
    peak_live_bytes = std::max (outer_peak, peak_live_bytes);
}

std::size_t AllocationGuard::allocations() const noexcept
{
    return count - start_count;
}

std::size_t AllocationGuard::peak_bytes() const noexcept
{
    return (std::size_t) std::max (0LL, peak_live_bytes - start_live);
}

long long AllocationGuard::held_bytes() const noexcept
{
    return live_bytes - start_live;
}

} // namespace tessaron::test
