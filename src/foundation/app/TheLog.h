#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

/** Instance numbers with a meaning of their own in log lines. */
inline constexpr int NO_INSTANCE = -1;       // host tag, no number
inline constexpr int STATIC_INSTANCE = -666; // " [ STATIC ] (-) " instead of tag and number

/** Closes every error line: one blank and 52 '#'. */
extern const char* const ERROR_BANNER;

/** The process-wide log file. Lines logged on the message thread are written at once; lines
    from other threads are queued and written on the message thread, in the order they came. */
struct TheLog : juce::AsyncUpdater
{
    /** The process's logger over the default log file; made by the first call. */
    static TheLog& instance();

    /** The logger the static functions and Logging write to: the newest living one, else the
        process's own (made when needed). */
    static TheLog& current();

    /** "Tessaron_logfile.txt" in the maker's folder of the user's data folder. */
    static juce::File default_log_file();

    /** A logger over the given file, for the given host. While it lives it is the one the static
        logging functions write to. */
    TheLog (const juce::File& log_file, const juce::String& host_description);
    ~TheLog() override;

    void log (const juce::String& message, int instance);
    void log_error (const juce::String& message, int instance);

    /** Counts a new plug-in instance and returns its number (1 for the first of the process).
        The process's own logger follows the user data folder: an instance that opens while none
        is open finds the lines in the default log file of the folder of that moment. */
    int open_instance();
    void close_instance (int instance);

    void handleAsyncUpdate() override;

    /** Formats and writes one line now, whatever the thread. */
    void write_line (const juce::String& message, int instance);

    /** The local date and time of the moment, to the millisecond: "12 Dec 2026 16:28:41.005". */
    static juce::String time_text (juce::int64 milliseconds_since_epoch);

    /** The upper-case hexadecimal hash of a host description. */
    static juce::String host_tag_of (const juce::String& host_description);

    /** The file the lines go to; null once the logger goes. Read from any thread. */
    juce::FileLogger* get_file_logger() const { return file_logger.load(); }

    juce::String host_name;
    juce::String host_tag;
    int open_instances = 0;
    int total_instances = 0;
    juce::CriticalSection pending_lock;
    juce::Array<std::pair<juce::String, int>> pending;

private:
    void open_file (const juce::File& log_file);
    void write_header();
    void write_pending();

    // Changed only on the message thread while no instance is open; a file once opened stays
    // open until the logger goes, so a line written from another thread never meets a closed one.
    std::atomic<juce::FileLogger*> file_logger { nullptr };
    std::vector<std::unique_ptr<juce::FileLogger>> opened_files;
    bool follows_user_data_folder = false;

    TheLog* previous_logger = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TheLog)
};

/** Gives an object the instance number its log lines carry. Only the object that opened the
    number (the processor) owns it and closes it when it goes. */
struct Logging
{
    int instance = 0;
    bool owns_instance = false;

    ~Logging();

    void log (const juce::String& message) const;
    void log_error (const juce::String& message) const;
};

/** Lines of no instance. All of them write nothing while no logger exists. */
void log_static (const juce::String& message);
/** Written at once from any thread, never queued. */
void log_static_error (const juce::String& message);
/** log_static_error the first time the exact text is reported. */
void log_error_once (const juce::String& text);
/** log_static the first time the exact text is reported. */
void log_static_once (const juce::String& text);

/** A failed check: written once per distinct text as an error line. */
void report_assert_failure (const char* source_file, int line, const juce::String& message);
void report_assert_failure (const char* source_file, int line, const char* message);

} // namespace tessaron
