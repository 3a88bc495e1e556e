#pragma once

#include <cstddef>

namespace tessaron::platform
{

/** Memory for a large buffer that the audio thread fills a little at a time (the last played
    phrase): whole pages of a mapping of its own, written once when made and left out of any child
    process the process forks.

    A fork marks every page of the process copy-on-write, so the first write to each page after it
    faults, and a fault waits whenever another thread maps or unmaps memory at that moment (an
    editor opening does a great deal of both). A buffer written at one page every few blocks met
    such a fault for every page after the first fork (the framework forks a helper when it first
    opens a window, and a host may fork at any time). Pages left out of a fork stay as they were.
    Not locked in memory: nothing here asks the system for more than an ordinary allocation. */
class AudioPages
{
public:
    AudioPages() = default;
    /** Room for `count` floats, all zero; none when count is not positive or the system refuses. */
    explicit AudioPages (std::size_t count);
    ~AudioPages();

    AudioPages (AudioPages&& other) noexcept;
    AudioPages& operator= (AudioPages&& other) noexcept;
    AudioPages (const AudioPages&) = delete;
    AudioPages& operator= (const AudioPages&) = delete;

    float* data() const noexcept { return samples; }
    std::size_t size() const noexcept { return count; }
    /** Whether the pages are left out of a forked child (false where the system has no way to). */
    bool kept_from_fork() const noexcept { return unforked; }

private:
    void release() noexcept;

    float* samples = nullptr;
    std::size_t count = 0, bytes = 0;
    bool mapped = false, unforked = false;
};

} // namespace tessaron::platform
