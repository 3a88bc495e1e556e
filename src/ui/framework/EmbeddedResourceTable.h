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

/** Written at build time from resources/ui (see cmake/EmbedResources.cmake). */
extern const EmbeddedResource table[];
extern const int table_size;

} // namespace tessaron::embedded
