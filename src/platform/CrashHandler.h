#pragma once

#include "platform/CrashTimeText.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaron
{

/** Leaves a record of a fatal signal in a folder: a crash log "crashlog_<time>.txt" (first line
    "Tessaron crashed: Exception 0x...", then the crashing thread's backtrace, CR LF line ends)
    and a dump "dump_<time>.dmp" (signal details, registers, return addresses and the memory map;
    never memory contents). Lines saying where the files went are appended to a log file when one
    is given.

    Each plug-in instance calls install() when it is built and uninstall() when it goes. The first
    install replaces the actions of the fatal signals and keeps the previous ones; the last
    uninstall puts them back. The section last named with set_breadcrumb() is written into both
    files ("section: ..."), so that the record says what was running.

    A record is written only for a crash of our own: the interrupted instruction or one of the
    faulting thread's callers lies in the module that holds this handler (the plug-in inside a
    host). A host's own crash leaves no record of ours. Either way the handler hands the signal
    on to the action that was there before it (the default action ends the process), so that
    the host's own report still comes.

    The handler itself makes only async-signal-safe calls (open, write, read, close, mkdir,
    sigaction, raise): every path and buffer it needs is prepared here, on install. */
class CrashHandler
{
public:
    /** Counts one more user of the handler; the first one installs it, writing into
        crashlogs_folder (created with its parents at crash time when missing) and appending its
        log lines to log_file when that is not a default File. Later calls only count: the folder
        and log file of the first install stay in use until the last uninstall. */
    static void install (const juce::File& crashlogs_folder, const juce::File& log_file = {});

    /** install() into "crashlogs" of the user's data folder, with the process's log file. */
    static void install();

    /** Counts one user less; the last one restores the signal actions found by the first
        install. Unbalanced calls are ignored. */
    static void uninstall();

    /** How many installs are not yet matched by an uninstall. */
    static int installed_count();

    /** The signals the handler takes over. */
    static const std::vector<int>& handled_signals();

    /** Gives the calling thread an alternate signal stack of its own, so that a stack overflow
        there still leaves a record: install() does it for its caller, the audio thread calls it
        at the start of each block (after the first time it only looks). Nothing while no install
        is in force, nor for a thread that has an alternate stack of another's. The stack goes
        back to a pool when the thread ends. Never allocates. */
    static void prepare_thread() noexcept;

    /** How many threads hold one of the handler's alternate stacks. */
    static int alternate_stacks_in_use();

    /** The signal handler itself (a sigaction handler with SA_SIGINFO). */
    static void handle_crash (int signal_number, siginfo_t* info, void* context);
};

} // namespace tessaron
