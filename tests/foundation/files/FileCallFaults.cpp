/*
 * Defines rename, remove and unlink for the test program, so that calls bound to these names
 * arrive here first. Each one consults process-wide flags and then forwards to the next definition
 * in the search order, normally the C library's. The test object sets the flags on construction
 * and resets them on destruction, so only one should be alive at a time.
 */
#include "foundation/files/FileCallFaults.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
// Atomic because file calls may come from other threads.
std::atomic<bool> renames_fail { false };
std::atomic<bool> recording { false };
std::mutex removed_lock;
std::vector<std::string> removed_paths;

template <typename Fn>
Fn next_definition (const char* name)
{
    return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
}

void note_removal (const char* path)
{
    // A std::string can't be built from a null pointer.
    if (recording.load() && path != nullptr)
    {
        const std::lock_guard<std::mutex> guard (removed_lock);
        removed_paths.emplace_back (path);
    }
}
} // namespace

extern "C"
{
    int rename (const char* from, const char* to) noexcept
    {
        if (renames_fail.load())
        {
            errno = EXDEV;
            return -1;
        }
        // Looked up once, on the first call that gets this far.
        static const auto real = next_definition<int (*) (const char*, const char*)> ("rename");
        return real (from, to);
    }

    int remove (const char* path) noexcept
    {
        // Noted before the call, so failed deletions are listed too.
        note_removal (path);
        static const auto real = next_definition<int (*) (const char*)> ("remove");
        return real (path);
    }

    int unlink (const char* path) noexcept
    {
        note_removal (path);
        static const auto real = next_definition<int (*) (const char*)> ("unlink");
        return real (path);
    }
}

namespace tessaron::test
{

FileCallFaults::FileCallFaults (bool fail_renames)
{
    {
        const std::lock_guard<std::mutex> guard (removed_lock);
        removed_paths.clear();
    }
    renames_fail = fail_renames;
    recording = true;
}

FileCallFaults::~FileCallFaults()
{
    renames_fail = false;
    recording = false;
}

std::vector<std::string> FileCallFaults::removed() const
{
    const std::lock_guard<std::mutex> guard (removed_lock);
    return removed_paths;
}

} // namespace tessaron::test
