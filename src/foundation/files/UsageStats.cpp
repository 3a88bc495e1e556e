#include "foundation/files/UsageStats.h"

#include "foundation/files/FileHelper.h"
#include "foundation/app/TheLog.h"
#include "foundation/files/DataFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessaron
{

namespace
{
enum class Stored {
    counts,    // a statistics file of ours
    empty,     // nothing in it yet (first run)
    foreign,   // something else: kept aside before it is replaced
    unreadable // the file could not be read: it is not touched
};

Stored read_stored (const juce::File& file, UsageStats::Counts& stored)
{
    if (! file.exists())
        return Stored::empty;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return Stored::unreadable;

    const auto text = in.readEntireStreamAsString();
    if (in.getStatus().failed())
        return Stored::unreadable;

    if (file.getSize() == 0)
        return Stored::empty;

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return Stored::foreign;

    const auto* outer = parsed.getArray();
    if (outer == nullptr || outer->size() != 3)
        return Stored::foreign;

    const auto& mark = outer->getReference (0);
    if (! (mark.isInt() || mark.isInt64()) || static_cast<juce::int64> (mark) != UsageStats::format_mark)
        return Stored::foreign;

    const auto* names = outer->getReference (1).getArray();
    const auto* numbers = outer->getReference (2).getArray();
    if (names == nullptr || numbers == nullptr || names->size() != numbers->size())
        return Stored::foreign;

    for (int i = 0; i < names->size(); ++i)
        stored[names->getReference (i).toString()] = static_cast<int> (numbers->getReference (i));

    return Stored::counts;
}

bool write_through_temporary (const juce::File& file, const juce::String& text)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        if (! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // rename() replaces the target in one step. The framework's overwrite falls back to
    // deleting the target and copying when a rename fails: a crash or kill in between loses
    // the running totals. Here a failed rename keeps the old file and the save fails.
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        log_static_error ("Can't save the user stats - failed to replace " + file.getFullPathName() + ": "
                          + juce::String (std::strerror (errno)));
        return false;
    }
    return true;
}

// Keeps what stands at the file's place under a free sibling name; false when that failed.
bool move_aside (const juce::File& file)
{
    auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + "_unreadable" + file.getFileExtension());
    if (aside.exists())
        aside = FileHelper::get_unused_sibling (aside);

    if (aside == juce::File() || ! file.moveFileTo (aside))
        return false;

    log_static ("Kept the unreadable user stats as " + aside.getFullPathName());
    return true;
}
} // namespace

juce::String UsageStats::event_key (const juce::String& name)
{
    juce::StringArray tokens;
    tokens.addTokens (name, " \n\r\t", "");
    return tokens[0] + " " + tokens[1];
}

void UsageStats::count_event (const juce::String& name)
{
    ++event_counts[event_key (name)];
}

void UsageStats::log (const Counts& counts, const juce::String& heading)
{
    log_static ("User Stats: " + heading);
    for (const auto& [name, count] : counts)
        log_static (name + ": " + juce::String (count));
    log_static ("-----------");
}

juce::String UsageStats::to_file_text (const Counts& counts)
{
    juce::Array<juce::var> names, numbers;
    for (const auto& [name, count] : counts)
    {
        names.add (name);
        numbers.add (count);
    }

    juce::Array<juce::var> outer;
    outer.add (format_mark);
    outer.add (names);
    outer.add (numbers);

    return juce::JSON::toString (juce::var (outer), false).replace ("\r\n", "\n").replace ("\n", "\r\n");
}

void UsageStats::save (const Counts& counts)
{
    save (counts, get_usage_stats_file());
}

bool UsageStats::save (const Counts& counts, const juce::File& file)
{
    Counts totals;
    switch (read_stored (file, totals))
    {
        case Stored::counts:
            for (const auto& [name, count] : counts)
                totals[name] += count;

            if (! write_through_temporary (file, to_file_text (totals)))
                return false;

            log (totals, "global");
            return true;

        case Stored::unreadable:
            // Totals that exist but cannot be read now are worth more than this session's counts.
            log_static ("Cant read global user stats, session stats not saved: " + file.getFullPathName());
            return false;

        case Stored::foreign:
            log_static ("Cant read global user stats, save session stats.");
            if (! move_aside (file))
            {
                log_static ("Cant keep the unreadable user stats aside, session stats not saved.");
                return false;
            }
            return write_through_temporary (file, to_file_text (counts));

        case Stored::empty:
            log_static ("Cant read global user stats, save session stats.");
            return write_through_temporary (file, to_file_text (counts));
    }

    return false;
}

} // namespace tessaron
