#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace tessaron
{

/** How often each kind of edit is made: the first two words of every undo transaction's name
    are counted per instance, and the counts are added to the user's running totals in
    "use_stats.txt" when the instance closes. */
class UsageStats
{
public:
    using Counts = std::map<juce::String, int>;

    /** The mark that opens a statistics file of ours. */
    static constexpr int format_mark = 6327822;

    /** Counts one event under the first two blank-separated words of its name. */
    void count_event (const juce::String& name);

    const Counts& counts() const { return event_counts; }

    /** The key an event name is counted under: word 0 + " " + word 1 (a missing word is empty). */
    static juce::String event_key (const juce::String& name);

    /** Logs the counts as lines of no instance under "User Stats: " + heading. */
    static void log (const Counts& counts, const juce::String& heading);

    /** Adds the counts to the totals of the user's statistics file and logs the totals. */
    static void save (const Counts& counts);

    /** The same for a given file. Gives whether the file was written. A file that cannot be
        read is left alone; one that holds something other than statistics is first moved aside
        (to a free "use_stats_unreadable" sibling), then replaced by the counts given. */
    static bool save (const Counts& counts, const juce::File& file);

    /** The statistics file's text for the counts (CR LF line ends). */
    static juce::String to_file_text (const Counts& counts);

private:
    Counts event_counts;
};

} // namespace tessaron
