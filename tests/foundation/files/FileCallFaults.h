#pragma once

#include <string>
#include <vector>

namespace tessaron::test
{

/** While alive: rename() fails as across file systems (EXDEV), and every path that remove() or
    unlink() is asked to delete is recorded. The foundation suite replaces those C functions
    (FileCallFaults.cpp); outside such an object they do what the C library does. */
class FileCallFaults
{
public:
    explicit FileCallFaults (bool fail_renames);
    ~FileCallFaults();

    FileCallFaults (const FileCallFaults&) = delete;
    FileCallFaults& operator= (const FileCallFaults&) = delete;

    std::vector<std::string> removed() const;
};

} // namespace tessaron::test
