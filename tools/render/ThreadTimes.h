#pragma once

#include <map>
#include <string>

namespace tessaron::render
{

/** Processor time of each thread of this process so far, read from /proc: thread id to its name
    and its user plus system time in milliseconds. */
struct ThreadTime
{
    std::string name;
    double cpu_ms = 0.0;
};

std::map<int, ThreadTime> thread_times();

/** The process's processor time in milliseconds (every thread, including those that ended),
    finer than the per-thread figures (those come in scheduler ticks). */
double process_cpu_ms();

/** One line per thread that used at least min_percent of a core between two readings taken
    wall_ms apart, busiest first: "name (tid) P %". */
std::string busy_threads (const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after, double wall_ms,
                          double min_percent);

} // namespace tessaron::render
