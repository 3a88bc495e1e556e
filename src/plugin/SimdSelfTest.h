#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace tessaron
{

/** The arithmetic self-check of the vector operations the signal processing is built on: a
    miscompiled or unsupported build shows up as error lines in the log instead of as wrong sound.
    The process has one (see the free functions below); a separate object serves tests. */
class SimdSelfTest
{
public:
    /** Runs the checks the first time it is called, then gives whether any of them failed. */
    bool test_failed();

    /** Runs every check once more. The first failure of each check is logged as an error; when
        none has failed so far, "Performed <n> SIMD checks w/o any issue." is logged. */
    void run();

    /** Counts one check; a failed one is logged and sets the error flag. Gives ok. */
    bool report (bool ok, const juce::String& name);

    int checks_performed() const;

private:
    mutable std::recursive_mutex lock;
    bool ran = false;
    bool error = false;
    int checks = 0;
};

/** The process's self-check: runs it the first time, then gives whether it found an error. */
bool simd_test_failed();

/** Runs the process's checks, once per process: later calls only give the result. */
void run_simd_self_test();

/** How many checks the process's self-check has performed. */
int simd_checks_performed();

} // namespace tessaron
