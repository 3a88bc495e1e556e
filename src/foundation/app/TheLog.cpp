/*
 * Writes time-stamped lines to a log file shared by the whole process. log writes at once on the
 * message thread; from other threads it queues the line, and an async update later writes the
 * queue. The newest logger is published through current_logger, which the free functions and
 * Logging read, and its destructor puts the previous one back. Plug-in instances are counted in
 * and out, and the process's own logger may move to another file when the first of them opens.
 */
#include "foundation/app/TheLog.h"

#include "foundation/app/ProductInfo.h"
#include "foundation/app/SimdCheck.h"
#include "foundation/files/SystemFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tessaron
{

const char* const ERROR_BANNER = " ####################################################";

namespace
{
// Read by the static logging functions, which must never create the logger.
std::atomic<TheLog*> current_logger { nullptr };

// Given to juce::FileLogger, which cuts an existing file down to about this many bytes when it
// opens it.
constexpr juce::int64 largest_initial_log_size = 150000;

juce::String welcome_text()
{
    return juce::String ("Logfile for the audio plugin ") + product_name + " by " + product_web_address();
}

juce::String system_text()
{
    using S = juce::SystemStats;
    return S::getOperatingSystemName() + (S::isOperatingSystem64Bit() ? " (64-bit)" : " (32-bit)") + " with "
         + juce::String (S::getNumCpus()) + " cores running at " + juce::String (S::getCpuSpeedInMegahertz()) + " Mhz";
}

bool is_message_thread()
{
    // Without a message manager there is no thread to hand the line to: write it at once.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

// The one-time sets are reached from several threads (interface, OpenGL, processing code).
struct OnceSet
{
    juce::CriticalSection lock;
    juce::HashMap<juce::String, bool> seen;

    // True the first time a text is offered.
    bool first_time (const juce::String& text)
    {
        // The look-up and the insertion share one lock, so of two threads offering the same text
        // only one gets true.
        const juce::ScopedLock sl (lock);

        if (seen.contains (text))
            return false;

        seen.set (text, true);
        return true;
    }
};

OnceSet& once_logged_errors()
{
    static OnceSet set;
    return set;
}

// Kept apart from the errors, so a text logged as a plain line can still be reported once as an
// error.
OnceSet& once_logged_texts()
{
    static OnceSet set;
    return set;
}
} // namespace

//==============================================================================
TheLog& TheLog::instance()
{
    static TheLog logger (default_log_file(), juce::PluginHostType().getHostDescription());
    // A second static, so the flag is set exactly once, after the logger is built. A logger made
    // directly through the constructor keeps false and stays with the file it was given.
    static const bool follows = logger.follows_user_data_folder = true;
    juce::ignoreUnused (follows);
    return logger;
}

TheLog& TheLog::current()
{
    if (auto* logger = current_logger.load())
        return *logger;

    return instance();
}

juce::File TheLog::default_log_file()
{
    return platform::user_data_root().getChildFile (maker_name).getChildFile (juce::String (product_name) + "_logfile.txt");
}

TheLog::TheLog (const juce::File& log_file, const juce::String& host_description)
{
    // Published before the file is opened; the earlier logger is remembered so that the destructor
    // can bring it back.
    previous_logger = current_logger.exchange (this);

    host_name = host_description;
    open_file (log_file);

    // Only now: the header lines written so far show an empty tag. Queued lines may already be
    // written on the message thread, so the tag changes under the queue's lock.
    const juce::ScopedLock sl (pending_lock);
    host_tag = host_tag_of (host_name);
}

void TheLog::open_file (const juce::File& log_file)
{
    // The new file joins the list before its pointer is published, and earlier files stay in the
    // list, so a thread still holding an older pointer can finish its line.
    opened_files.push_back (std::make_unique<juce::FileLogger> (log_file, welcome_text(), largest_initial_log_size));
    file_logger.store (opened_files.back().get());
    write_header();
}

void TheLog::write_header()
{
    // The header goes through log like other lines, so off the message thread it is queued too.
    log ("Juce   : " + juce::SystemStats::getJUCEVersion(), NO_INSTANCE);
    log (juce::String ("Version: ") + product_name + " " + product_version_text, NO_INSTANCE);
#if JUCE_DEBUG
    log ("Build  : Debug", NO_INSTANCE);
#else
    log ("Build  : Release", NO_INSTANCE);
#endif
    log ("System : " + system_text(), NO_INSTANCE);
    log ("CPU    : " + juce::SystemStats::getCpuModel() + " " + juce::SystemStats::getCpuVendor(), NO_INSTANCE);
    log ("Memory : " + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " Megabyte", NO_INSTANCE);
    log ("SIMD   : " + plugin_variant_message(), NO_INSTANCE);
    log ("SIMD   : " + cpu_simd_message(), NO_INSTANCE);
    log (juce::String ("SIMD   : ")
             + (cpu_supports_plugin_variant() ? "CPU is compatible with the plugin variant."
                                              : "ERROR - CPU does not support the SIMD standard of the plugin variant."),
         NO_INSTANCE);
    log ("Host   : " + host_name + " referred to as " + host_tag_of (host_name), NO_INSTANCE);
}

TheLog::~TheLog()
{
    // Comes first, so that no update is left pending for a logger that is going; the queue is then
    // emptied by hand.
    cancelPendingUpdate();

    // Lines still queued are written rather than lost: they are often the last words of a run.
    write_pending();

    // Cleared before the files are deleted, so that a later load gives null instead of a pointer
    // to a deleted file.
    file_logger.store (nullptr);
    opened_files.clear();

    auto* expected = this;
    // Restores the previous logger only if this one is still current; a newer logger keeps its
    // place.
    current_logger.compare_exchange_strong (expected, previous_logger);
}

juce::String TheLog::host_tag_of (const juce::String& host_description)
{
    // The unsigned cast shows a negative hash as plain digits: -1 becomes "FFFFFFFF".
    return juce::String::toHexString ((juce::uint32) host_description.hashCode()).toUpperCase();
}

juce::String TheLog::time_text (juce::int64 milliseconds_since_epoch)
{
    const juce::Time time (milliseconds_since_epoch);
    // Without the padding, 5 milliseconds would read as ".5", half a second, instead of ".005".
    return time.toString (true, true, true, true) + "." + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);
}

void TheLog::write_line (const juce::String& message, int instance_number)
{
    auto* out = file_logger.load();
    if (out == nullptr)
        return;

    juce::String line = time_text (juce::Time::currentTimeMillis());

    if (instance_number == STATIC_INSTANCE)
    {
        line << " [ STATIC ] (-) " << message;
    }
    else
    {
        juce::String tag;
        {
            // Copies the tag under the lock and lets go before writing, so a slow disk does not
            // hold up threads that queue lines.
            const juce::ScopedLock sl (pending_lock);
            tag = host_tag;
        }

        line << " [" << tag << "] ";

        if (instance_number != NO_INSTANCE)
            line << "(" << instance_number << ") ";

        line << message;
    }

    out->logMessage (line);
}

// A queued line gets its time stamp when it is written, not when it is logged, and a line from the
// message thread can reach the file ahead of lines already waiting.
void TheLog::log (const juce::String& message, int instance_number)
{
    if (is_message_thread())
    {
        write_line (message, instance_number);
        return;
    }

    {
        const juce::ScopedLock sl (pending_lock);
        pending.add ({ message, instance_number });
    }

    // Several triggers may merge into one callback, which is why the callback writes the whole
    // queue and not a single line.
    triggerAsyncUpdate();
}

void TheLog::log_error (const juce::String& message, int instance_number)
{
    log ("ERROR - " + message + ERROR_BANNER, instance_number);
}

void TheLog::handleAsyncUpdate()
{
    write_pending();
}

void TheLog::write_pending()
{
    juce::Array<std::pair<juce::String, int>> lines;
    lines.ensureStorageAllocated (10);

    {
        const juce::ScopedLock sl (pending_lock);
        // Swapping empties the queue in one short step, so other threads can go on queueing during
        // the file writes below.
        lines.swapWith (pending);
    }

    for (const auto& [message, instance_number] : lines)
        write_line (message, instance_number);
}

int TheLog::open_instance()
{
    // Only the process's own logger follows the folder, and only while no instance is open, so the
    // lines of running instances are not split between files.
    if (follows_user_data_folder && open_instances == 0)
        if (auto* out = file_logger.load(); out == nullptr || out->getLogFile() != default_log_file())
        {
            // Lines already queued belong to the old file, so they are written before the switch.
            write_pending();
            open_file (default_log_file());
        }

    ++open_instances;
    ++total_instances;
    log ("Load instance (" + juce::String (total_instances) + ") ... now " + juce::String (open_instances) + " plugin(s) open in "
             + host_name,
         NO_INSTANCE);
    // The number comes from the running total and is not reused: open two, close one, open
    // another, and the new one is number 3 with 2 open.
    return total_instances;
}

void TheLog::close_instance (int instance_number)
{
    // Logged before the count drops, hence the minus one.
    log ("Close instance ... now " + juce::String (open_instances - 1) + " plugin(s) open in " + host_name, instance_number);
    --open_instances;
}

//==============================================================================
Logging::~Logging()
{
    // Only one object per number may have owns_instance set: a copy carrying the flag would close
    // the number again and make open_instances too low.
    if (owns_instance)
        TheLog::current().close_instance (instance);
}

void Logging::log (const juce::String& message) const
{
    // Unlike log_static, this creates the process's logger when there is none.
    TheLog::current().log (message, instance);
}

void Logging::log_error (const juce::String& message) const
{
    TheLog::current().log_error (message, instance);
}

//==============================================================================
void log_static (const juce::String& message)
{
    if (auto* logger = current_logger.load())
        logger->log (message, STATIC_INSTANCE);
}

void log_static_error (const juce::String& message)
{
    auto* logger = current_logger.load();
    auto* out = logger != nullptr ? logger->get_file_logger() : nullptr;

    if (out == nullptr)
        return;

    // Goes straight to the file logger, past the queue, so the line does not depend on the message
    // thread still running.
    out->logMessage (TheLog::time_text (juce::Time::currentTimeMillis()) + " [ STATIC ] (-) ERROR: " + message + ERROR_BANNER);
}

void log_error_once (const juce::String& text)
{
    if (once_logged_errors().first_time (text))
        log_static_error (text);
}

void log_static_once (const juce::String& text)
{
    if (once_logged_texts().first_time (text))
        log_static (text);
}

void report_assert_failure (const char* source_file, int line, const juce::String& message)
{
    const juce::String path (source_file != nullptr ? source_file : "");

    // Source paths from the compiler are usually absolute; a relative one is resolved against
    // the working folder only so that juce::File can name its last component.
    const auto file_name = path.isEmpty() ? juce::String()
                                          : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFileName();

    // File name, line and message together form the once-only text: the same message from two
    // places is written twice, a check failing in a loop just once.
    log_error_once ("ASSERT FAILED at " + file_name + " :" + juce::String (line) + " " + message);
}

void report_assert_failure (const char* source_file, int line, const char* message)
{
    // The explicit juce::String selects the other overload; passing the bare pointer would make
    // this function call itself without end.
    report_assert_failure (source_file, line, juce::String (message));
}

} // namespace tessaron
