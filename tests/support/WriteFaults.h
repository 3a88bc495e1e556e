#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::test
{

/** While alive, the disk under the folder is full: write() to a file inside it takes nothing
    and fails with ENOSPC, as a file system without a free block answers. Writes anywhere else
    go through. Linked into the suites that list support/WriteFaults.cpp, which replaces the C
    library's write(). */
class FullDisk
{
public:
    explicit FullDisk (const juce::File& folder);
    ~FullDisk();

    FullDisk (const FullDisk&) = delete;
    FullDisk& operator= (const FullDisk&) = delete;

    /** How many writes were refused. */
    int refused() const;
};

} // namespace tessaron::test
