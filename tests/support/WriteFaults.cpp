/*
 * Each write() of the process passes through here, and while a FullDisk is alive its target is
 * looked up and compared with one folder. That folder, the switch and the count are globals, so
 * one FullDisk at a time can be in force.
 */
#include "support/WriteFaults.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
using WriteFn = ssize_t (*) (int, const void*, size_t);

// Looked up before main, so that no write of the process waits for the look-up.
const WriteFn real_write = reinterpret_cast<WriteFn> (::dlsym (RTLD_NEXT, "write"));

std::atomic<bool> armed { false };
std::atomic<int> refused_writes { 0 };
std::mutex folder_lock;
std::string full_folder;

bool lies_in_full_folder (int fd)
{
    char link[64];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    char path[PATH_MAX + 1];
    const auto length = ::readlink (link, path, PATH_MAX);
    if (length <= 0)
        return false;
    // readlink adds no terminator; the buffer's extra byte leaves room for it.
    path[length] = 0;

    const std::lock_guard<std::mutex> guard (folder_lock);
    return std::strncmp (path, full_folder.c_str(), full_folder.size()) == 0;
}
} // namespace

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    // Cheapest test first: unarmed, a write costs one atomic load, with no readlink or lock.
    if (armed.load (std::memory_order_relaxed) && size > 0 && lies_in_full_folder (fd))
    {
        refused_writes.fetch_add (1);
        errno = ENOSPC;
        return -1;
    }
    return real_write (fd, data, size);
}

namespace tessaron::test
{

FullDisk::FullDisk (const juce::File& folder)
{
    {
        const std::lock_guard<std::mutex> guard (folder_lock);
        // The closing slash keeps neighbours out: "/tmp/a/" does not match "/tmp/ab/x".
        full_folder = folder.getFullPathName().toStdString() + "/";
    }
    refused_writes = 0;
    armed = true;
}

FullDisk::~FullDisk()
{
    armed = false;
}

int FullDisk::refused() const
{
    return refused_writes.load();
}

} // namespace tessaron::test
