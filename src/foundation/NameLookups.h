#pragma once

#include <cstdint>

namespace tessaron
{

/** Counts, per thread, the look-ups by name in the places that find things by their name: the
    editor's widget kits, the parameter registry and the settings the editor reads. An idle tick
    of the editor should find nothing by name; tests read the count around ticks. */
namespace name_lookups
{
    inline std::uint64_t& count() noexcept
    {
        thread_local std::uint64_t made = 0;
        return made;
    }

    inline void note() noexcept { ++count(); }
} // namespace name_lookups

} // namespace tessaron
