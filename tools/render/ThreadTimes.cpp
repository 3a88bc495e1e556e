/*
 * Reads cumulative processor time from the kernel and turns two readings into a ranked text. A
 * caller takes thread_times before and after the stretch it measures, then passes both maps and
 * the elapsed wall time to busy_threads, which works on the differences. Nothing is kept between
 * calls except the length of a tick.
 */
#include "render/ThreadTimes.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace tessaron::render
{

namespace
{
/** utime + stime of a /proc stat line, in clock ticks; the name is between the first "(" and the
    last ")" (it may hold spaces or parentheses itself). */
bool parse_stat (const std::string& line, std::string& name, double& ticks)
{
    const auto open = line.find ('(');
    const auto close = line.rfind (')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;

    name = line.substr (open + 1, close - open - 1);
    // Parsing restarts after the last ")", so spaces in the name cannot shift the field count.
    std::istringstream rest (line.substr (close + 1));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 13; ++index)
        rest >> field;
    double utime = 0.0, stime = 0.0;
    rest >> utime >> stime;
    ticks = utime + stime;
    // A line that ends before stime sets the fail bit, and the caller then drops that thread.
    return ! rest.fail();
}

double tick_ms()
{
    // At 100 ticks per second this is 10 ms, the smallest step a per-thread figure can show.
    static const double ms = 1000.0 / (double) sysconf (_SC_CLK_TCK);
    return ms;
}
} // namespace

std::map<int, ThreadTime> thread_times()
{
    std::map<int, ThreadTime> result;
    DIR* dir = opendir ("/proc/self/task");
    if (dir == nullptr)
        return result;

    while (auto* entry = readdir (dir))
    {
        // "." and ".." convert to 0 and are skipped below.
        const int tid = std::atoi (entry->d_name);
        if (tid <= 0)
            continue;

        std::ifstream in ("/proc/self/task/" + std::string (entry->d_name) + "/stat");
        std::string line, name;
        double ticks = 0.0;
        // A thread may end after its entry was listed; the read then fails and the thread is left
        // out.
        if (std::getline (in, line) && parse_stat (line, name, ticks))
            result[tid] = { name, ticks * tick_ms() };
    }

    closedir (dir);
    return result;
}

double process_cpu_ms()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return 1000.0 * (double) now.tv_sec + (double) now.tv_nsec / 1.0e6;
}

std::string busy_threads (const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after, double wall_ms,
                          double min_percent)
{
    struct Row
    {
        std::string text;
        double percent;
    };
    std::vector<Row> rows;

    for (const auto& [tid, now] : after)
    {
        const auto was = before.find (tid);
        // A thread missing from the first reading started in between, so its whole time counts;
        // one that ended before the second is not reported.
        const double used = now.cpu_ms - (was != before.end() ? was->second.cpu_ms : 0.0);
        // Relative to one core: 50 ms used in 200 ms gives 25 %.
        const double percent = wall_ms > 0.0 ? 100.0 * used / wall_ms : 0.0;
        if (percent < min_percent)
            continue;

        char text[160];
        std::snprintf (text, sizeof text, "%s (%d) %.1f %%", now.name.c_str(), tid, percent);
        rows.push_back ({ text, percent });
    }

    std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.percent > b.percent; });

    std::string joined;
    for (const auto& row : rows)
        joined += (joined.empty() ? "" : ", ") + row.text;
    return joined.empty() ? "none" : joined;
}

} // namespace tessaron::render
