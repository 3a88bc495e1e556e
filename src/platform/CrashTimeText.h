#pragma once

#include <cstdint>

namespace tessaron
{

// The times the crash handler writes, formatted without a library call or an allocation: the
// signal handler names its files and log lines with them.
namespace crash_detail
{
/** Writes the local time of utc_seconds shifted by utc_offset_seconds as
        "%Y-%m-%d_%H-%M-%S" plus a terminating zero into out (at least 20 bytes), using no
        library call, so that the signal handler can name its files. */
void format_file_time (std::int64_t utc_seconds, long utc_offset_seconds, char* out) noexcept;

/** The same shifted time in the logger's form, "12 Dec 2026 9:05:41.005" (at least 32 bytes),
        for the lines the handler appends to the log file. */
void format_log_time (std::int64_t utc_seconds, int milliseconds, long utc_offset_seconds, char* out) noexcept;
} // namespace crash_detail

} // namespace tessaron
