/*
 * Gets zeroed float storage from an anonymous mapping on Linux, or from the heap elsewhere and
 * when mapping fails. The flag set along with the pointer later decides how it is freed, so
 * pointer, sizes and flags move between objects together.
 */
#include "platform/AudioPages.h"

#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tessaron::platform
{

AudioPages::AudioPages (std::size_t wanted)
{
    if (wanted == 0)
        return;

#if defined(__linux__)
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 1025 floats take 4100 bytes, so 8192 are
    // mapped.
    const auto size = (wanted * sizeof (float) + page - 1) / page * page;
    void* memory = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (memory != MAP_FAILED)
    {
        // A refusal here is not fatal: the mapping is still used, and only kept_from_fork() turns
        // false.
        unforked = madvise (memory, size, MADV_DONTFORK) == 0;
        // Written here, on the thread that makes the buffer, so that no page is first touched by
        // the audio thread.
        std::memset (memory, 0, size);
        samples = static_cast<float*> (memory);
        count = wanted;
        bytes = size;
        mapped = true;
        return;
    }
#endif

    // `mapped` stays false here, which sends release() to delete[].
    samples = new (std::nothrow) float[wanted]();
    count = samples != nullptr ? wanted : 0;
}

AudioPages::~AudioPages()
{
    release();
}

AudioPages::AudioPages (AudioPages&& other) noexcept
    : samples (std::exchange (other.samples, nullptr)),
      count (std::exchange (other.count, 0)),
      bytes (std::exchange (other.bytes, 0)),
      mapped (std::exchange (other.mapped, false)),
      unforked (std::exchange (other.unforked, false))
{
}

AudioPages& AudioPages::operator= (AudioPages&& other) noexcept
{
    if (this != &other)
    {
        // Must come before the members are overwritten: release() needs the old pointer, `bytes`
        // and `mapped`.
        release();
        samples = std::exchange (other.samples, nullptr);
        count = std::exchange (other.count, 0);
        bytes = std::exchange (other.bytes, 0);
        mapped = std::exchange (other.mapped, false);
        unforked = std::exchange (other.unforked, false);
    }

    return *this;
}

void AudioPages::release() noexcept
{
#if defined(__linux__)
    if (mapped && samples != nullptr)
        munmap (samples, bytes);
    else
#endif
        delete[] samples;

    samples = nullptr;
    count = bytes = 0;
    mapped = unforked = false;
}

} // namespace tessaron::platform
