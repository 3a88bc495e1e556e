/*
 * Lists the sample files of a folder and steps from a given entry to its neighbour, listing again
 * when the chosen file has gone from disk. Both browsers share folder_of and step_through but
 * differ in their key: the resonator browser searches by stem, the wavetable browser by file name
 * with extension. Their state is the listing in entries and the folder it came from, which
 * open_folder replaces together. The wavetable browser also keeps its library's first listing, to
 * return to it without another scan.
 */
#include "presets/SampleBrowsers.h"

#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"

namespace tessaron
{

namespace
{
bool is_wavetable_file (const juce::File& file)
{
    return is_audio_file (file) || is_image_file (file);
}

WavetableEntry make_wavetable_entry (const juce::File& file, const juce::String& folder)
{
    return { file.getFileName(), file.getFileNameWithoutExtension(), folder, file.getFullPathName() };
}

/** The folder a path names for listing: the path itself when it is a folder, else its parent;
        empty when the path names nothing on disk. */
juce::File folder_of (const juce::String& path)
{
    // Relative texts are turned away before a juce::File is made of them, because its constructor
    // expects an absolute path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    if (! file.exists())
        return {};

    return file.isDirectory() ? file : file.getParentDirectory();
}

template <typename Entry>
int step_position (const juce::Array<Entry>& entries, int index, int direction)
{
    // Needs a list that is not empty. With three entries, stepping forward from 2 gives 0 and
    // backward from 0 gives 2; a key that was not found (-1) gives 0 forward and 2 backward.
    const int n = entries.size();
    if (direction > 0)
        return index + 1 >= n ? 0 : index + 1;
    return index - 1 < 0 ? n - 1 : index - 1;
}

/** The stepping both browsers share. A missing file makes the browser list its folder again
        and step anew; when listing again leaves the listing as it was (an empty or vanished
        folder) nothing better can come, and the step ends with an empty entry. */
template <typename Entry, typename Browser>
Entry step_through (Browser& browser, const juce::String& key, int direction)
{
    for (;;)
    {
        if (browser.entries.isEmpty())
            return {};

        // This reference points into the browser's array, so it must not be used once open_folder
        // has replaced the entries below.
        const auto& entry = browser.entries.getReference (step_position (browser.entries, browser.index_of (key), direction));
        if (is_existing_file (entry.path))
            return entry;

        // A copy, since open_folder overwrites the entries; comparing with it afterwards shows
        // whether another round could find anything new.
        const auto before = browser.entries;
        browser.open_folder (browser.current_folder);
        if (browser.entries == before)
            return {};
    }
}
} // namespace

//==============================================================================
juce::String path_stem (const juce::String& text)
{
    // Without a separator the search gives -1, so the tail starts at 0 and is the whole text.
    const auto last_separator = text.lastIndexOfChar (juce::File::getSeparatorChar());
    const auto tail = text.substring (last_separator + 1);
    const auto last_dot = tail.lastIndexOfChar ('.');
    // "KICK.LOUD.wav" gives "KICK.LOUD", while ".hidden" stays whole because its only dot is at 0.
    return last_dot > 0 ? tail.substring (0, last_dot) : tail;
}

BrowserEntry make_reso_entry (const juce::String& text)
{
    return { text, path_stem (text), {} };
}

WavetableEntry make_browser_entry (const juce::String& text)
{
    return { text, path_stem (text), {}, {} };
}

juce::Array<BrowserEntry> scan_resonators (const juce::File& folder)
{
    juce::Array<BrowserEntry> entries;
    if (! folder.isDirectory())
        return entries;

    for (const auto& file : FileHelper::find_files (folder, false, true))
        if (is_audio_file (file))
            entries.add ({ file.getFileName(), file.getFileNameWithoutExtension(), file.getFullPathName() });

    return entries;
}

juce::Array<WavetableEntry> scan_wavetables (const juce::File& folder, bool with_subfolders)
{
    juce::Array<WavetableEntry> entries;
    if (! folder.isDirectory())
        return entries;

    // A file nested deeper still carries the name of its first-level sub-folder: one at A/B/x.wav
    // is listed under A.
    if (with_subfolders)
        for (const auto& subfolder : FileHelper::list_subfolders_sorted (folder))
            for (const auto& file : FileHelper::find_files (subfolder, true, true))
                if (is_wavetable_file (file))
                    entries.add (make_wavetable_entry (file, subfolder.getFileNameWithoutExtension()));

    // Files lying directly in the folder get an empty folder field.
    for (const auto& file : FileHelper::find_files (folder, false, true))
        if (is_wavetable_file (file))
            entries.add (make_wavetable_entry (file, {}));

    return entries;
}

//==============================================================================
void ResoBrowser::open_folder (const juce::String& path)
{
    const auto folder = folder_of (path);
    // An unusable path leaves the entries and the current folder untouched, which step_through
    // takes as the sign to stop.
    if (folder == juce::File())
        return;

    entries = scan_resonators (folder);
    current_folder = folder.getFullPathName();
}

BrowserEntry ResoBrowser::next (const BrowserEntry& key)
{
    return step (key, 1);
}
BrowserEntry ResoBrowser::previous (const BrowserEntry& key)
{
    return step (key, -1);
}

BrowserEntry ResoBrowser::step (const BrowserEntry& key, int direction)
{
    // The key's name field is compared with stems here. Listed entries hold the file name with its
    // extension in that field, so a stem has to be wrapped with make_reso_entry to serve as a key.
    return step_through<BrowserEntry> (*this, key.name, direction);
}

int ResoBrowser::index_of (const juce::String& stem) const
{
    // The first match wins when files share a stem and differ only in extension.
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).stem == stem)
            return i;
    return -1;
}

BrowserEntry ResoBrowser::find (const juce::String& stem) const
{
    const auto i = index_of (stem);
    // An unknown stem gives a default entry, recognisable by its empty path.
    return i >= 0 ? entries[i] : BrowserEntry();
}

//==============================================================================
void WavetableBrowser::open_folder (const juce::String& path)
{
    const auto folder_file = folder_of (path);
    if (folder_file == juce::File())
        return;

    const auto folder = folder_file.getFullPathName();
    // Taken from the path as given, not from the folder, because the path may name a file to look
    // for in the listing.
    const auto name = juce::File (path).getFileName();

    // A file already listed keeps the present listing, so opening its neighbours one after another
    // causes no new scan.
    if (folder == current_folder && is_existing_file (find (name).path))
        return;

    // A folder inside the library (not merely one whose path begins with the library's) brings
    // the whole library back.
    const bool in_library = root.isNotEmpty() && (folder == root || folder.startsWith (root + juce::File::getSeparatorString()));
    if (in_library)
    {
        // The saved listing is put back without reading the disk. This also serves a file in a
        // library sub-folder, whose own folder differs from the root and so never passes the check
        // above.
        if (current_folder != root)
        {
            current_folder = root;
            entries = root_entries;
        }
        // A file added since the library was scanned is not in the saved listing; its own folder
        // is then scanned below.
        if (is_existing_file (find (name).path))
            return;
    }

    // This listing is flat: sub-folders are left out, and the folder becomes the current one even
    // inside the library.
    entries = scan_wavetables (folder_file, false);
    current_folder = folder;
}

WavetableEntry WavetableBrowser::next (const WavetableEntry& key)
{
    return step (key, 1);
}
WavetableEntry WavetableBrowser::previous (const WavetableEntry& key)
{
    return step (key, -1);
}

WavetableEntry WavetableBrowser::step (const WavetableEntry& key, int direction)
{
    return step_through<WavetableEntry> (*this, key.name, direction);
}

int WavetableBrowser::index_of (const juce::String& name) const
{
    // Files of the same name in different sub-folders share this key, and the first one listed is
    // found.
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).name == name)
            return i;
    return -1;
}

WavetableEntry WavetableBrowser::find (const juce::String& name) const
{
    const auto i = index_of (name);
    return i >= 0 ? entries[i] : WavetableEntry();
}

//==============================================================================
std::shared_ptr<ResoBrowser> make_reso_browser (const juce::File& resonators_folder)
{
    auto browser = std::make_shared<ResoBrowser>();
    browser->entries = scan_resonators (resonators_folder);
    browser->root = resonators_folder.getFullPathName();
    return browser;
}

std::shared_ptr<WavetableBrowser> make_wavetable_browser (const juce::File& wavetables_folder)
{
    auto browser = std::make_shared<WavetableBrowser>();
    browser->entries = scan_wavetables (wavetables_folder, true);
    browser->root = wavetables_folder.getFullPathName();
    browser->current_folder = browser->root;
    // A separate copy, because open_folder may replace the entries with another folder's listing.
    browser->root_entries = browser->entries;
    return browser;
}

std::shared_ptr<ResoBrowser> make_reso_browser()
{
    return make_reso_browser (get_resonators_dir());
}

std::shared_ptr<WavetableBrowser> make_wavetable_browser()
{
    return make_wavetable_browser (get_wavetables_dir());
}

} // namespace tessaron
