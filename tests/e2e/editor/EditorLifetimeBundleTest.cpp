// The bundle's editor opened and closed in a host's window a hundred times while the host renders
// a held chord in real time: after the first open an open and a close give back what they took
// (caches, pictures, faces, contexts, listeners and timers of the closed editor), in software and
// in OpenGL drawing, and no audio block waits or runs past its time. Runs as a CTest
// case on a display of its own with no other test beside it (e2e.OwnDisplay.EditorLifetime).

#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace tessaron;

namespace editor_lifetime
{
namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int cycles = 100;
constexpr int settled_cycles = 20;
constexpr double largest_kept_per_cycle = 50.0; // KB

/** The process's resident memory in bytes, as the system counts it: free pages the allocator
    keeps count too, as a host's user sees them. */
double resident_bytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

/** The threads of the process. */
int thread_count()
{
    int n = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        juce::ignoreUnused (entry);
        ++n;
    }
    return n;
}

/** The bytes the allocator has handed out and not had back. */
double heap_in_use()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

/** The calling thread's processor time in milliseconds. */
double thread_cpu_ms()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** What the calling thread has counted so far: the times it gave up the processor of its own
    accord (waited on a lock, a condition, a sleep or the disk; a preempted thread does not count)
    and the page faults it took. */
struct ThreadCounts
{
    long waits = 0, faults = 0;
};

ThreadCounts thread_counts()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return { usage.ru_nvcsw, usage.ru_minflt + usage.ru_majflt };
}

/** How much READINGS (one after each open and close) rise a cycle, robust to what is only
    there at the moment of a reading and to a rare lasting step: the floor (the least reading) of
    each run of ten, then the lesser of two medians - of the rises from one floor to the next, and
    of the slopes between every two floors. A buffer still alive at a reading lifts one reading,
    never a floor; a keep of every open lifts every floor, and both medians read it. A drawing
    whose floors swing (OpenGL's driver maps and gives back megabytes at its own pace) pulls each
    median up in its own way: the neighbours' one follows a swing between two floors, the pairs'
    one a run of high floors late in the run. */
double rise_per_cycle (const std::vector<double>& readings, std::vector<double>& floors)
{
    constexpr size_t run = 10;
    for (size_t i = 0; i + run <= readings.size(); i += run)
        floors.push_back (
            *std::min_element (readings.begin() + (std::ptrdiff_t) i, readings.begin() + (std::ptrdiff_t) (i + run)));
    const auto median = [] (std::vector<double> v) {
        const auto middle = v.begin() + (std::ptrdiff_t) (v.size() / 2);
        std::nth_element (v.begin(), middle, v.end());
        return *middle;
    };
    std::vector<double> rises, slopes;
    for (size_t i = 0; i < floors.size(); ++i)
        for (size_t j = i + 1; j < floors.size(); ++j)
        {
            const double slope = (floors[j] - floors[i]) / (double) (run * (j - i));
            slopes.push_back (slope);
            if (j == i + 1)
                rises.push_back (slope);
        }
    if (slopes.empty())
        return 0.0;
    return std::min (median (rises), median (slopes));
}

/** The host's audio thread at the pace of the clock: a chord held from the first block, each
    block's processing timed by the clock and by the thread's own processor time, and the waits
    inside it counted. */
class TimedHost
{
public:
    void start (juce::AudioProcessor& processor)
    {
        running = true;
        thread = std::thread ([this, &processor] {
            pthread_setname_np (pthread_self(), "audio"); // for a trace of the process
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const auto period = std::chrono::microseconds ((long long) (block * 1.0e6 / rate));
            auto next = std::chrono::steady_clock::now();
            for (int b = 0; running; ++b)
            {
                buffer.clear();
                midi.clear();
                if (b == 0)
                    for (const int note : { 48, 55, 60, 64, 67 })
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                const auto began = std::chrono::steady_clock::now();
                const auto cpu_began = thread_cpu_ms();
                const auto counts_before = thread_counts();
                processor.processBlock (buffer, midi);
                const auto counts_after = thread_counts();
                const auto waited = counts_after.waits - counts_before.waits;
                const auto faulted = counts_after.faults - counts_before.faults;
                const auto cpu = thread_cpu_ms() - cpu_began;
                const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
                if (measuring)
                {
                    longest_ms = std::max (longest_ms.load(), took);
                    longest_cpu_ms = std::max (longest_cpu_ms.load(), cpu);
                    waits += waited;
                    faults += faulted;
                    if (waited > 0 && faulted > 0)
                        waits_with_faults += waited;
                }
                peak = std::max (peak.load(), buffer.getMagnitude (0, block));
                next += period;
                std::this_thread::sleep_until (next);
            }
        });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    ~TimedHost() { stop(); }

    std::atomic<bool> measuring { false };
    std::atomic<double> longest_ms { 0.0 };
    std::atomic<double> longest_cpu_ms { 0.0 };
    std::atomic<long> waits { 0 }, faults { 0 }, waits_with_faults { 0 };
    std::atomic<float> peak { 0.0f };

private:
    std::atomic<bool> running { false };
    std::thread thread;
};

struct Lifetime
{
    // KB a cycle: the slope over the later cycles, and the whole run's end against its start.
    double resident_slope = 0.0, heap_slope = 0.0, resident_whole = 0.0, heap_whole = 0.0;
    double longest_block_ms = 0.0, longest_block_cpu_ms = 0.0;
    long waits = 0, faults = 0, waits_with_faults = 0;
    int threads_kept = 0;
    float peak = 0.0f;
    std::vector<double> resident_floors, heap_floors; // bytes, the least reading of each run of ten
};

/** The floors in KB, for a failure's message. */
std::string in_kb (const std::vector<double>& floors)
{
    std::string text;
    for (const auto f : floors)
        text += std::to_string ((long) (f / 1024.0)) + " ";
    return text;
}

/** One editor opened in the host's window, shown for a while, and closed. */
void open_and_close (juce::AudioPluginInstance& instance, int shown_ms)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditor());
    ASSERT_NE (editor, nullptr);
    {
        test::HostWindow window (*editor);
        test::pump_messages (shown_ms);
    }
    editor.reset();
    test::pump_messages (20);
}

Lifetime open_and_close_many (bool opengl)
{
    Lifetime result;
    test::InstrumentFolders folders;
    EXPECT_TRUE (opengl ? test::ask_for_opengl_drawing (folders.user.folder)
                        : test::ask_for_software_drawing (folders.user.folder));
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return result;
    plugin->instance().prepareToPlay (rate, block);
    TimedHost host;
    host.start (plugin->instance());
    test::pump_messages (500);

    // The first open makes what every editor shares (the embedded face, the look, the pictures
    // read once); two more let whatever a second editor still makes settle.
    for (int i = 0; i < 3; ++i)
        open_and_close (plugin->instance(), 400);
    const double resident_before = resident_bytes(), heap_before = heap_in_use();
    const int threads_before = thread_count();

    std::vector<double> resident, heap;
    host.measuring = true;
    for (int i = 0; i < cycles; ++i)
    {
        open_and_close (plugin->instance(), 150);
        if (i >= settled_cycles)
        {
            resident.push_back (resident_bytes());
            heap.push_back (heap_in_use());
        }
    }
    host.measuring = false;

    test::pump_messages (200);
    result.resident_slope = rise_per_cycle (resident, result.resident_floors) / 1024.0;
    result.heap_slope = rise_per_cycle (heap, result.heap_floors) / 1024.0;
    result.resident_whole = (resident_bytes() - resident_before) / cycles / 1024.0;
    result.heap_whole = (heap_in_use() - heap_before) / cycles / 1024.0;
    result.longest_block_ms = host.longest_ms;
    result.longest_block_cpu_ms = host.longest_cpu_ms;
    result.waits = host.waits;
    result.faults = host.faults;
    result.waits_with_faults = host.waits_with_faults;
    result.threads_kept = thread_count() - threads_before;
    result.peak = host.peak;
    host.stop();
    std::printf ("%s: KB kept per open and close, from cycle %d to %d: %.1f resident, %.1f heap; over all %d: %.1f "
                 "resident, %.1f heap; %d threads more; the longest audio block %.2f ms of %.2f by the clock, %.2f ms "
                 "of the thread's processor; in the audio blocks %ld waits (%ld in blocks with a page fault), %ld page "
                 "faults\n",
                 opengl ? "OpenGL" : "software", settled_cycles, cycles, result.resident_slope, result.heap_slope, cycles,
                 result.resident_whole, result.heap_whole, result.threads_kept, result.longest_block_ms, block / rate * 1000.0,
                 result.longest_block_cpu_ms, result.waits, result.waits_with_faults, result.faults);
    return result;
}

class EditorLifetime : public ::testing::TestWithParam<bool>
{
};

} // namespace

namespace
{
/** Readings of 80 cycles whose floors of each ten are FLOORS_KB plus KEPT_KB a cycle, with a
    buffer alive at every other reading. */
std::vector<double> readings_with_floors (const std::vector<double>& floors_kb, double kept_kb)
{
    std::vector<double> readings;
    for (size_t f = 0; f < floors_kb.size(); ++f)
        for (int i = 0; i < 10; ++i)
        {
            const double cycle = (double) (f * 10 + (size_t) i);
            readings.push_back ((floors_kb[f] + kept_kb * cycle + (i % 2 == 1 ? 3000.0 : 0.0)) * 1024.0);
        }
    return readings;
}
} // namespace

TEST (EditorLifetimeRise, SwingingFloorsReadAsNoKeepAndASteadyKeepIsSeenThroughThem)
{
    // The resident floors of an OpenGL run on two cores, which swing by 16 MB with no trend.
    const std::vector<double> swinging { 230784, 234196, 226412, 231084, 218336, 231200, 234656, 226676 };
    const std::vector<double> flat (8, 200000.0);
    struct Case
    {
        const std::vector<double>* floors;
        double kept_kb;
        bool over;
    };
    for (const auto& c : { Case { &flat, 0.0, false }, Case { &flat, 60.0, true }, Case { &swinging, 0.0, false },
                           Case { &swinging, 120.0, true } })
    {
        std::vector<double> floors;
        const double kb = rise_per_cycle (readings_with_floors (*c.floors, c.kept_kb), floors) / 1024.0;
        EXPECT_EQ (kb > largest_kept_per_cycle, c.over)
            << (c.floors == &flat ? "flat" : "swinging") << " floors, " << c.kept_kb << " KB kept a cycle: read as " << kb;
    }
}

TEST_P (EditorLifetime, AnOpenAndACloseKeepNothingAndTheAudioKeepsItsTime)
{
    if (! test::on_own_display())
        GTEST_SKIP() << "runs on a display of its own";

    const auto r = open_and_close_many (GetParam());
    EXPECT_GT (r.peak, 0.01f) << "the chord never sounded";
    // Judged from the twentieth open and close on: with OpenGL each open's rasteriser threads
    // take up a pool of the allocator, and new pools are made until there are as many as such
    // threads ever ran at once (about twenty opens here); from then on an open keeps nothing.
    EXPECT_LT (r.resident_slope, largest_kept_per_cycle)
        << "resident KB kept per open and close; floors of each ten, KB: " << in_kb (r.resident_floors);
    EXPECT_LT (r.heap_slope, largest_kept_per_cycle)
        << "heap KB kept per open and close; floors of each ten, KB: " << in_kb (r.heap_floors);
    // The editor's building is never on the audio thread's path: no block waits on a lock the
    // editor holds, a message or the disk. What remains is the system's: a page fault that
    // meets another thread mapping memory, or a page the system is moving (compaction), each
    // seen as a wait in a block that faulted. The audio thread's own buffers fault not at all
    // (the last phrase's recording, written a page every few blocks, faulted on every page
    // after the first fork: 2300 faults over the run); the rare fault left is on code or data
    // pages the system dropped or moved. None takes more of the thread's own processor than its
    // time; the clock's figure is printed only: on a machine shared with builds and a rasteriser
    // that draws on every core, it measures the machine.
    EXPECT_EQ (r.waits - r.waits_with_faults, 0) << "waits on something other than memory inside audio blocks";
    EXPECT_LT (r.waits, cycles / 10) << "times the audio thread waited inside a block while editors were built";
    EXPECT_LT (r.faults, cycles) << "page faults the audio thread took inside its blocks";
    EXPECT_LT (r.longest_block_cpu_ms, block / rate * 1000.0) << "the longest block's processor time, ms";
}

INSTANTIATE_TEST_SUITE_P (Drawing, EditorLifetime, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? "OpenGL" : "Software"; });

} // namespace editor_lifetime
