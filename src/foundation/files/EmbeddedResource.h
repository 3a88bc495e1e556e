#pragma once

namespace tessaron::embedded
{

/** One file carried inside the library. `data` holds `size` bytes and one zero byte after them. */
struct EmbeddedResource
{
    const char* name;
    const unsigned char* data;
    int size;
};

} // namespace tessaron::embedded
