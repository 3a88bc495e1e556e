#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

// Blocks the framework takes from the C allocator (HeapBlock, the storage of its arrays) count as
// well: malloc, calloc and realloc are replaced too, over glibc's own entry points. The
// sanitizers replace the C allocator themselves; under them only operator new counts.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define TESSARON_COUNT_C_ALLOCATIONS 1
#else
 #define TESSARON_COUNT_C_ALLOCATIONS 0
#endif

namespace
{
    thread_local bool counting = false;
    thread_local std::size_t count = 0;

    void* allocate (std::size_t size)
    {
        // With the C allocator counted, malloc below counts this one.
        if (counting && ! TESSARON_COUNT_C_ALLOCATIONS)
            ++count;
        if (size == 0)
            size = 1;
        if (void* p = std::malloc (size))
            return p;
        throw std::bad_alloc();
    }

    void* allocate_aligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++count;
        const auto a = static_cast<std::size_t> (alignment);
        const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
        if (void* p = std::aligned_alloc (a, rounded))
            return p;
        throw std::bad_alloc();
    }
}

#if TESSARON_COUNT_C_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t n, std::size_t size);
    void* __libc_realloc (void* p, std::size_t size);

    void* malloc (std::size_t size) noexcept
    {
        if (counting)
            ++count;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size) noexcept
    {
        if (counting)
            ++count;
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        if (counting)
            ++count;
        return __libc_realloc (p, size);
    }
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocate_aligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate_aligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace tessaron::test
{

AllocationGuard::AllocationGuard() : was_counting (counting), start_count (count)
{
    counting = true;
}

AllocationGuard::~AllocationGuard()
{
    counting = was_counting;
}

std::size_t AllocationGuard::allocations() const noexcept
{
    return count - start_count;
}

} // namespace tessaron::test
