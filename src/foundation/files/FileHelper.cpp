/*
 * Picks free file names, walks and filters folders, and turns typed text into usable names. For a
 * free name, get_unused_sibling calls increase_counter, which reads the trailing number with
 * search_counter, has replaceable_counter find its place and splices in the result of
 * increase_strnum. A bare ending such as 808 counts as part of the name, while (808) is a counter.
 * Recursive searches record the real paths they enter in a set made for that one search. Between
 * calls nothing is kept but constant lists and compiled patterns. Table-driven unit tests of the
 * naming functions close the code.
 */
#include "foundation/files/FileHelper.h"

#include "foundation/files/PictureFile.h"
#include "foundation/text/SortHelper.h"

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace tessaron
{

namespace
{
// Names are spliced by byte position: digits, parentheses and the separators searched for
// here are all ASCII, so positions in the UTF-8 text never split a character.
struct Span
{
    // Offsets count bytes, as std::smatch does on a std::string: in "Bö 7" the digit starts at
    // byte 4 although just three characters stand before it.
    size_t start = 0, length = 0;
};

bool has_digit (const std::string& s)
{
    return s.find_first_of ("0123456789") != std::string::npos;
}

// The returned match holds iterators into s rather than copies of the text, so s must outlive it;
// callers keep the string in a variable of their own.
std::optional<std::smatch> search (const std::string& s, const std::regex& re)
{
    std::smatch m;
    if (std::regex_search (s, m, re))
        return m;
    return std::nullopt;
}

// Where the digits of the counter stand that replace_counter swaps out, if anywhere.
std::optional<Span> replaceable_counter (const std::string& name)
{
    // on_blacklist looks at bare digits at the very end, so "Kick 808" stops here while "Kick
    // (808)" goes on to the parenthesised pattern.
    if (! has_digit (name) || FileHelper::on_blacklist (juce::String (name)))
        return std::nullopt;

    static const std::regex bare ("[[:digit:]]+$");
    static const std::regex parenthesised ("\\([[:digit:]]+\\)$");

    if (auto m = search (name, bare))
        return Span { (size_t) m->position (0), (size_t) m->length (0) };

    // The match includes both parentheses; one is skipped at the front and two come off the
    // length, so they survive the splice. "FileName (001)" matches 5 bytes at 9 and gives start
    // 10, length 3.
    if (auto m = search (name, parenthesised))
        return Span { (size_t) m->position (0) + 1, (size_t) m->length (0) - 2 };

    return std::nullopt;
}

juce::String splice (const std::string& name, Span span, const juce::String& replacement)
{
    return juce::String (name.substr (0, span.start)) + replacement + juce::String (name.substr (span.start + span.length));
}

bool is_hidden_entry (const juce::File& f)
{
    return f.isHidden() || f.getFileName().startsWithChar ('.');
}

// Walks a folder without hidden entries. Folders are entered once each, by their real path,
// so that a link pointing back up the tree cannot make the walk endless.
template <typename Visit>
void walk (const juce::File& folder, bool recursive, std::set<std::string>& entered, Visit&& visit)
{
    // The error_code overload reports a missing folder instead of throwing, and such a folder is
    // passed over in silence. For a link inside /a that points to /a, the real path is already in
    // the set, so the insert fails and this level ends.
    std::error_code ec;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), ec);
    if (ec || ! entered.insert (real.string()).second)
        return;

    // The iterator stays on one level because the descent is made below; that way a skipped hidden
    // folder takes everything beneath it along.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto& f = entry.getFile();
        if (is_hidden_entry (f))
            continue;

        visit (f, entry.isDirectory());

        if (recursive && entry.isDirectory())
            walk (f, true, entered, visit);
    }
}

// Has a set of its own: list_subfolders_into has already entered this folder in the shared one,
// and with that set walk would return at once with nothing.
juce::Array<juce::File> direct_subfolders (const juce::File& folder)
{
    juce::Array<juce::File> result;
    std::set<std::string> entered;
    walk (folder, false, entered, [&] (const juce::File& f, bool is_dir) {
        if (is_dir)
            result.add (f);
    });
    return result;
}

// Adds to the list without clearing it. The direct subfolders come first, then the levels below
// them branch by branch: with a, b and a/x the order is a, b, a/x.
void list_subfolders_into (juce::Array<juce::File>& list, const juce::File& folder, bool recursive,
                           std::set<std::string>& entered)
{
    std::error_code ec;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), ec);
    if (ec || ! entered.insert (real.string()).second)
        return;

    const auto subfolders = direct_subfolders (folder);
    list.addArray (subfolders);

    if (recursive)
        for (const auto& sub : subfolders)
            list_subfolders_into (list, sub, true, entered);
}

// Narrower than juce::File::isAbsolutePath, which also accepts a leading tilde; such a path is
// turned down here.
bool is_absolute_path (const juce::String& path)
{
    return path.startsWithChar ('/');
}
} // namespace

//==============================================================================
namespace FileHelper
{

const juce::StringArray& counter_blacklist()
{
    static const juce::StringArray list { "808", "303", "707", "909" };
    return list;
}

// found is the match with any parentheses, digits the number inside. They are equal just for a
// bare number, so "808", "808" is true and "(808)", "808" is false.
bool counter_on_blacklist (const juce::String& found, const juce::String& digits)
{
    return found == digits && counter_blacklist().contains (digits, false);
}

// The pattern takes the whole run of digits at the end, so "Kick 1808" yields 1808 and is not on
// the list.
bool on_blacklist (const juce::String& name)
{
    const auto s = name.toStdString();
    if (! has_digit (s))
        return false;

    static const std::regex trailing ("([[:digit:]]+)$");
    if (auto m = search (s, trailing))
        return counter_blacklist().contains (juce::String (m->str (1)), false);

    return false;
}

// Gives the digits as text, so leading zeros reach increase_strnum. Either parenthesis is optional
// by itself: "Kick 12)" gives "12" even though replaceable_counter finds no place for it. An empty
// result means no counter, which includes a bare blacklisted number.
juce::String search_counter (const juce::String& name)
{
    static const std::regex counter ("(?:\\()?([[:digit:]]+)(?:\\))?$");
    const auto s = name.toStdString();

    auto m = search (s, counter);
    if (! m)
        return {};

    const juce::String found (m->str (0)), digits (m->str (1));
    if (counter_on_blacklist (found, digits))
        return {};

    return digits;
}

juce::String replace_counter (const juce::String& name, const juce::String& replacement)
{
    const auto s = name.toStdString();

    if (auto span = replaceable_counter (s))
        return splice (s, *span, replacement);

    return name;
}

juce::String increase_strnum (const juce::String& number)
{
    const auto next = juce::String (number.getLargeIntValue() + 1);

    // Keeps the width of zero-padded counters: "009" steps to "10" and is padded to "010", while
    // "099" gives "100", already as wide.
    if (number.startsWithChar ('0') && next.length() < number.length())
        return next.paddedLeft ('0', number.length());

    return next;
}

juce::String increase_counter (const juce::String& name)
{
    const auto counter = search_counter (name);
    if (counter.isEmpty())
        return name + " (2)";

    // Only the counter's own place changes: other characters of the name (a ':' included) stay.
    const auto s = name.toStdString();
    if (auto span = replaceable_counter (s))
        return splice (s, *span, increase_strnum (counter));

    // Reached when a counter was read but has no replaceable place, as with "Kick 12)".
    // get_unused_sibling takes an equal name as its sign to append.
    return name;
}

// stat follows links, so a link to a regular file counts, while folders, devices and pipes do not.
// The empty File is turned down before the system call.
bool is_regular_file (const juce::File& file)
{
    struct stat info
    {
    };
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// Returns a free path next to file without creating anything there, or an empty File after the
// last try. The given name itself is not tried: "Kick.wav" starts with "Kick (2).wav", even if
// "Kick.wav" does not exist.
juce::File get_unused_sibling (const juce::File& file)
{
    // Far beyond any folder a user fills by hand; the bound only guarantees an end.
    constexpr int max_tries = 10000;

    auto base = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    const auto folder = file.getParentDirectory();

    for (int i = 0; i < max_tries; ++i)
    {
        // Each round steps the name of the round before. "Bass 302" gives "Bass 303"; if that is
        // taken, 303 is blacklisted as a bare ending and the next try is "Bass 303 (2)".
        auto next = increase_counter (base);

        // Some names have a counter that cannot be stepped ("Kick 12)"): count on behind them.
        if (next == base)
            next = base + " (2)";

        base = next;
        const auto candidate = folder.getChildFile (base + extension);

        if (! candidate.exists())
            return candidate;
    }

    return {};
}

// The comparison is case-sensitive, so "preset.PLUGIN" with ".plugin" becomes
// "preset.PLUGIN.plugin". An empty extension leaves the file as it is; a non-empty one has to
// bring its own dot, as none is added.
juce::File append_file_extension (const juce::File& file, const juce::String& extension)
{
    if (file.getFileName().endsWith (extension))
        return file;

    return file.getParentDirectory().getChildFile (file.getFileName() + extension);
}

juce::Array<juce::File> find_files (const juce::File& folder, bool recursive, bool sort)
{
    juce::Array<juce::File> files;
    std::set<std::string> entered;

    walk (folder, recursive, entered, [&] (const juce::File& f, bool is_dir) {
        if (! is_dir)
            files.add (f);
    });

    if (sort)
        SortHelper::sort_files_by_name (files);

    return files;
}

juce::Array<juce::File> find_files_sorted (const juce::File& folder, bool recursive)
{
    return find_files (folder, recursive, true);
}

void list_subfolders (juce::Array<juce::File>& list, const juce::File& folder, bool recursive)
{
    std::set<std::string> entered;
    list_subfolders_into (list, folder, recursive, entered);
}

juce::Array<juce::File> list_subfolders_sorted (const juce::File& folder)
{
    auto folders = direct_subfolders (folder);

    std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    return folders;
}

// Patterns are tested against full path names, from files at any depth, so "kick.wav" without a
// star also fits a path ending in "mykick.wav".
juce::StringArray find_files_matching (const juce::File& folder, const juce::StringArray& patterns)
{
    juce::StringArray names;
    for (const auto& f : find_files (folder, true, true))
        names.add (f.getFullPathName());

    return filter_by_wildcards (names, patterns);
}

juce::StringArray filter_by_wildcards (const juce::StringArray& names, const juce::StringArray& patterns)
{
    const auto effective = patterns.isEmpty() ? juce::StringArray { "*.*" } : patterns;
    juce::StringArray result;

    for (const auto& name : names)
        for (const auto& pattern : effective)
            if (matches_wildcard (name, pattern))
            {
                result.add (name);
                // Stops at the first hit, so a name that fits two patterns is listed once; the
                // order of names is kept.
                break;
            }

    return result;
}

bool matches_wildcard (const juce::String& name, const juce::String& pattern)
{
    if (pattern == "*.*")
        return true;

    // A leading star is dropped and the rest compared as a plain ending: "*.WAV" becomes ".wav"
    // and fits "Kick.wav". "*" leaves an empty ending, which fits any name. A star further in is
    // an ordinary character.
    const auto ending = pattern.startsWithChar ('*') ? pattern.substring (1) : pattern;
    return name.toLowerCase().endsWith (ending.toLowerCase());
}

// Looks at one folder level and blocks the caller for at least 10 ms, even when the folder is
// empty.
ScanResult scan_files_with_timeout (const juce::File& folder, const juce::String& wildcard, int time_limit_ms)
{
    ScanResult result;

    juce::Thread::sleep (10);

    // The budget starts after the wait, so that it is left for the scan itself.
    const auto start = juce::Time::currentTimeMillis();

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, wildcard, juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        result.files.add (entry.getFile());

        // Tested after the file was added, so what was found up to the limit is kept. The flag can
        // also be set on the very last file, when nothing is left to find.
        if (juce::Time::currentTimeMillis() - start > time_limit_ms)
        {
            result.timed_out = true;
            break;
        }
    }

    return result;
}

// For root /lib and file /lib/Bass/Deep/a.wav the loop climbs through Deep to Bass, whose parent
// is the root, and returns "Bass". A file directly in the root, or outside it, gives an empty
// string.
juce::String get_top_subfolder_name (const juce::File& root, const juce::File& file)
{
    if (! file.isAChildOf (root) || file.getParentDirectory() == root)
        return {};

    auto current = file;

    for (int step = 0; step < 100; ++step)
    {
        const auto parent = current.getParentDirectory();

        if (parent == root)
            return current.getFileName();

        // The top of the file system is its own parent; going on from there would repeat the same
        // folder until the step limit.
        if (parent == current)
            break;

        current = parent;
    }

    return {};
}

juce::Image load_image (const juce::File& file)
{
    juce::String reason;
    return read_picture_file (file, reason);
}

} // namespace FileHelper

//==============================================================================
juce::String sanitize_name (const juce::String& text, const juce::String& fallback)
{
    // Characters file systems or the preset lists reject; control characters go as well.
    static const juce::String removed ("\"#@,;:<>*^|?\\/");

    // Only the first kept characters make the name: the walk stops there, so that a text of
    // megabytes costs what its first few characters do.
    constexpr int kept_length = 40;
    // Holds whole code points rather than UTF-8 bytes, so the cut at 40 never lands inside a
    // character's encoding. No terminator is written, which is why count is passed along when the
    // string is built.
    juce::juce_wchar kept[kept_length];
    int count = 0;

    for (auto c : text)
    {
        if (removed.containsChar (c) || c < 0x20 || c == 0x7f)
            continue;

        kept[count++] = c;
        if (count == kept_length)
            break;
    }

    // Trimming comes after the cut, so the result can be shorter than 40. "../My: Kick?" is "..My
    // Kick" at this point and ends as "My Kick" once the dots are gone.
    auto cleaned = juce::String (juce::CharPointer_UTF32 (kept), (size_t) count).trim();

    // A leading dot hides a file; a name of dots alone names no file at all; a leading tilde
    // reads as the home folder.
    while (cleaned.startsWithChar ('.') || cleaned.startsWithChar ('~'))
        cleaned = cleaned.substring (1).trimStart();

    if (cleaned.isEmpty())
        return fallback.trim();

    return cleaned;
}

const juce::StringArray& audio_file_extensions()
{
    static const juce::StringArray extensions { ".wav", ".aiff", ".aif", ".flac", ".ogg", ".mp3", ".wmf" };
    return extensions;
}

// The absolute-path test comes before a juce::File is built, because JUCE asserts on relative
// paths in debug builds. A folder gives false.
bool is_existing_file (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

// Judges by the ending alone: the file is not opened and need not exist.
bool is_audio_file (const juce::File& file)
{
    const auto path = file.getFullPathName().toLowerCase();

    for (const auto& extension : audio_file_extensions())
        if (path.endsWith (extension.toLowerCase()))
            return true;

    return false;
}

bool is_image_file (const juce::File& file)
{
    return file.hasFileExtension ("jpg; jpeg; png; gif");
}

// The first path decides for the whole list; later ones are not looked at. An empty list gives
// false.
bool is_first_file_audio (const juce::StringArray& paths)
{
    return ! paths.isEmpty() && is_absolute_path (paths[0]) && is_audio_file (juce::File (paths[0]));
}

bool is_first_file_image (const juce::StringArray& paths)
{
    return ! paths.isEmpty() && is_absolute_path (paths[0]) && is_image_file (juce::File (paths[0]));
}

// Matches whole entries with case counted: "Kick" is not found in a list holding "kick".
bool string_array_contains (const juce::StringArray& list, const juce::String& text)
{
    return list.contains (text, false);
}

//==============================================================================
namespace
{
using Pairs = std::vector<std::pair<juce::String, juce::String>>;

// A table of inputs and expected texts, checked through one operation.
struct TableTest : juce::UnitTest
{
    // The juce::UnitTest base constructor enters the object in JUCE's global test list, so
    // creating an instance is what registers it.
    TableTest (const char* name, const char* section_name, Pairs table)
        : juce::UnitTest (name, ""),
          section (section_name),
          cases (std::move (table))
    {
    }

    virtual juce::String apply (const juce::String& input) = 0;

    void runTest() override
    {
        beginTest (section);
        for (const auto& [input, expected] : cases)
            expect (apply (input) == expected, {});
    }

    juce::String section;
    Pairs cases;
};

struct FileHelperAppendFileExtensionTest final : juce::UnitTest
{
    FileHelperAppendFileExtensionTest()
        : juce::UnitTest ("FileHelperAppendFileExtensionTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("append_file_extension");

        const auto here = juce::File::getCurrentWorkingDirectory();
        struct Case
        {
            const char* name;
            const char* extension;
            const char* ending;
            const char* result_extension;
        };
        const Case cases[] = {
            { "preset.ext", ".plugin", "preset.ext.plugin", ".plugin" },
            { "preset", ".plugin", "preset.plugin", ".plugin" },
            { "preset.plugin", ".plugin", "preset.plugin", ".plugin" },
            { "preset.PLUGIN", ".plugin", "preset.PLUGIN.plugin", ".plugin" },
            { "preset.ext", "", "preset.ext", ".ext" },
        };

        for (const auto& c : cases)
        {
            const auto result = FileHelper::append_file_extension (here.getChildFile (c.name), c.extension);
            expect (result.getFileName().endsWith (c.ending), {});
            expect (result.hasFileExtension (c.result_extension), {});
            expect (result.getFileExtension() == c.result_extension, {});
        }
    }
};

struct FileHelperIncStrNumTest final : juce::UnitTest
{
    FileHelperIncStrNumTest()
        : juce::UnitTest ("FileHelperIncStrNumTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("increase_strnum");

        const Pairs cases { { "", "1" },      { "0", "1" },      { "1", "2" },   { "001", "002" },
                            { "808", "809" }, { "999", "1000" }, { "x1x", "1" }, { "xxx", "1" } };

        for (const auto& [input, expected] : cases)
            expect (FileHelper::increase_strnum (input) == expected, {});
    }
};

struct FileHelperSiblingRegexSearchTest final : TableTest
{
    FileHelperSiblingRegexSearchTest()
        : TableTest ("FileHelperSiblingRegexTest", "search_counter",
                     { { "FileName 1", "1" },
                       { "FileName 001", "001" },
                       { "FileName (1)", "1" },
                       { "FileName (001)", "001" },
                       { "FileName", "" },
                       { "File 1 Name", "" },
                       { "Kick 808", "" },
                       { "Kick 303", "" },
                       { "Kick 707", "" },
                       { "Kick 909", "" },
                       { "Kick (808)", "808" },
                       { "Kick (303)", "303" },
                       { "Kick (707)", "707" },
                       { "Kick (909)", "909" } })
    {
    }

    juce::String apply (const juce::String& input) override { return FileHelper::search_counter (input); }
};

// The ":" shows where the splice lands: parentheses stay, and digits inside a name or a bare 808
// are left alone.
struct FileHelperSiblingRegexReplaceTest final : TableTest
{
    FileHelperSiblingRegexReplaceTest()
        : TableTest ("FileHelperSiblingRegexReplaceTest", "replace_counter",
                     { { "FileName 1", "FileName :" },
                       { "FileName 001", "FileName :" },
                       { "FileName (1)", "FileName (:)" },
                       { "FileName (001)", "FileName (:)" },
                       { "FileName (808)", "FileName (:)" },
                       { "FileName", "FileName" },
                       { "File 1 Name", "File 1 Name" },
                       { "File(001) Name", "File(001) Name" },
                       { "FileName 808", "FileName 808" },
                       { "File 808 Name", "File 808 Name" } })
    {
    }

    juce::String apply (const juce::String& input) override { return FileHelper::replace_counter (input, ":"); }
};

struct FileHelperSiblingIncCounterTest final : TableTest
{
    FileHelperSiblingIncCounterTest()
        : TableTest ("FileHelperSiblingIncCounterTest", "increase_counter",
                     { { "FileName 1", "FileName 2" },
                       { "FileName 001", "FileName 002" },
                       { "FileName", "FileName (2)" },
                       { "File 1 Name", "File 1 Name (2)" },
                       { "FileName (1)", "FileName (2)" },
                       { "FileName (001)", "FileName (002)" },
                       { "File(001) Name", "File(001) Name (2)" },
                       { "FileName (808)", "FileName (809)" },
                       { "FileName 808", "FileName 808 (2)" },
                       { "File(808) Name", "File(808) Name (2)" },
                       { "File 808  Name", "File 808  Name (2)" } })
    {
    }

    juce::String apply (const juce::String& input) override { return FileHelper::increase_counter (input); }
};

struct FileHelperSiblingOnBlacklistTest final : TableTest
{
    FileHelperSiblingOnBlacklistTest()
        : TableTest ("FileHelperSiblingBlacklistTest", "on_blacklist",
                     { { "FileName 1", "false" },
                       { "FileName 001", "false" },
                       { "FileName", "false" },
                       { "File 1 Name", "false" },
                       { "FileName (1)", "false" },
                       { "FileName (001)", "false" },
                       { "File(001) Name", "false" },
                       { "FileName (808)", "false" },
                       { "FileName 808", "true" },
                       { "File(808) Name", "false" },
                       { "File 808  Name", "false" } })
    {
    }

    juce::String apply (const juce::String& input) override { return FileHelper::on_blacklist (input) ? "true" : "false"; }
};

struct FileHelperSiblingCounterOnBlacklistTest final : TableTest
{
    // Input "found|digits".
    FileHelperSiblingCounterOnBlacklistTest()
        : TableTest ("FileHelperSiblingCounterOnBlacklistTest", "counter_on_blacklist",
                     { { "1|1", "false" },
                       { "001|001", "false" },
                       { "(1)|1", "false" },
                       { "(001)|001", "false" },
                       { "(808)|808", "false" },
                       { "808|808", "true" } })
    {
    }

    // The input is split at the first "|": "(808)|808" calls counter_on_blacklist with "(808)" and
    // "808".
    juce::String apply (const juce::String& input) override
    {
        return FileHelper::counter_on_blacklist (input.upToFirstOccurrenceOf ("|", false, false),
                                                 input.fromFirstOccurrenceOf ("|", false, false))
                 ? "true"
                 : "false";
    }
};

// Static instances, so that their constructors register the tests when the program loads; a new
// test type needs one here to be run.
FileHelperAppendFileExtensionTest file_helper_append_test;
FileHelperIncStrNumTest file_helper_strnum_test;
FileHelperSiblingRegexSearchTest file_helper_search_test;
FileHelperSiblingRegexReplaceTest file_helper_replace_test;
FileHelperSiblingIncCounterTest file_helper_increase_test;
FileHelperSiblingOnBlacklistTest file_helper_blacklist_test;
FileHelperSiblingCounterOnBlacklistTest file_helper_counter_blacklist_test;
} // namespace

} // namespace tessaron
