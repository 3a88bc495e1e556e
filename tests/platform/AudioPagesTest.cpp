#include "platform/AudioPages.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace tessaron::platform
{
namespace
{

long faults_so_far()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** Forks a child that ends at once, as a helper process started by fork and exec would. */
void fork_a_child()
{
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        _exit (0);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
}

/** The page faults the calling thread takes writing one float on each page, as the audio thread
    fills a recording. */
long faults_writing (float* samples, size_t count)
{
    const auto step = (size_t) sysconf (_SC_PAGESIZE) / sizeof (float);
    const auto before = faults_so_far();
    for (size_t i = 0; i < count; i += step)
        samples[i] = 0.5f;
    return faults_so_far() - before;
}

constexpr size_t samples = 256 * 1024; // a megabyte: 256 pages

TEST (AudioPages, AreZeroAndTheFirstWriteAfterAForkTakesNoFault)
{
    AudioPages pages (samples);
    ASSERT_NE (pages.data(), nullptr);
    ASSERT_EQ (pages.size(), samples);
    EXPECT_TRUE (pages.kept_from_fork());
    for (size_t i = 0; i < samples; i += 997)
        ASSERT_EQ (pages.data()[i], 0.0f) << i;

    // Ordinary memory, written before the fork, faults on its pages' first write after it: the
    // case can see what it guards against.
    std::unique_ptr<float[]> ordinary (new float[samples]());
    fork_a_child();
    EXPECT_GT (faults_writing (ordinary.get(), samples), 200);

    fork_a_child();
    EXPECT_EQ (faults_writing (pages.data(), samples), 0);
}

TEST (AudioPages, AMoveHandsOverTheSamplesAndLeavesNone)
{
    AudioPages pages (1000);
    pages.data()[999] = 1.0f;
    AudioPages moved (std::move (pages));
    EXPECT_EQ (moved.size(), 1000u);
    EXPECT_EQ (moved.data()[999], 1.0f);
    EXPECT_EQ (pages.data(), nullptr);
    EXPECT_EQ (pages.size(), 0u);

    AudioPages none (0);
    EXPECT_EQ (none.data(), nullptr);
    moved = std::move (none);
    EXPECT_EQ (moved.data(), nullptr);
}

} // namespace
} // namespace tessaron::platform
