#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessaron
{

/** One file of the resonator browser; its key is the stem. */
struct BrowserEntry
{
    juce::String name; // file name with its extension
    juce::String stem; // file name without its extension
    juce::String path; // full path

    bool operator== (const BrowserEntry& other) const { return name == other.name && stem == other.stem && path == other.path; }
    bool operator!= (const BrowserEntry& other) const { return ! operator== (other); }
};

/** One file of the wavetable browser; its key is the file name with its extension. */
struct WavetableEntry
{
    juce::String name;   // file name with its extension
    juce::String stem;   // file name without its extension
    juce::String folder; // the first-level sub-folder of the listed folder holding it, or empty
    juce::String path;   // full path

    bool operator== (const WavetableEntry& other) const
    {
        return name == other.name && stem == other.stem && folder == other.folder && path == other.path;
    }
    bool operator!= (const WavetableEntry& other) const { return ! operator== (other); }
};

/** The part of a path after its last separator, up to and not including its last dot; all of that
    part when no dot follows its first character. */
juce::String path_stem (const juce::String& text);

/** A key entry for stepping: the text as first field, its stem as stem. */
BrowserEntry make_reso_entry (const juce::String& text);
WavetableEntry make_browser_entry (const juce::String& text);

/** The audio files directly in the folder, in natural order. */
juce::Array<BrowserEntry> scan_resonators (const juce::File& folder);

/** The audio and image files of the folder. With sub-folders: each first-level sub-folder's files
    (all depths) in turn, then the files lying directly in the folder. */
juce::Array<WavetableEntry> scan_wavetables (const juce::File& folder, bool with_subfolders);

/** Steps through the audio files that train the modal resonator. Message thread only. */
class ResoBrowser
{
public:
    ResoBrowser() = default;

    /** Lists the folder of the path (or the path itself when it is a folder); nothing happens for
        an empty or missing path. */
    void open_folder (const juce::String& path);

    /** The entry after or before the one whose stem is the key entry's first field, wrapping
        around; an empty entry when nothing can be found. Missing files make the browser list its
        folder again; stepping stops when that changes nothing. */
    BrowserEntry next (const BrowserEntry& key);
    BrowserEntry previous (const BrowserEntry& key);

    BrowserEntry find (const juce::String& stem) const;
    int index_of (const juce::String& stem) const;

    juce::String root;
    juce::Array<BrowserEntry> entries;
    juce::String current_name;
    juce::String current_folder;

private:
    BrowserEntry step (const BrowserEntry& key, int direction);
};

/** Steps through the audio and image files that become wavetables. Message thread only. */
class WavetableBrowser
{
public:
    WavetableBrowser() = default;

    /** Lists the folder of the path (or the path itself when it is a folder). A file of the
        library brings back the whole library's listing; nothing happens for an empty or missing
        path, nor when the file is already listed in the current folder. */
    void open_folder (const juce::String& path);

    WavetableEntry next (const WavetableEntry& key);
    WavetableEntry previous (const WavetableEntry& key);

    WavetableEntry find (const juce::String& name) const;
    int index_of (const juce::String& name) const;

    juce::Array<WavetableEntry> entries;
    juce::String current_folder;
    juce::String root;
    juce::Array<WavetableEntry> root_entries;

private:
    WavetableEntry step (const WavetableEntry& key, int direction);
};

/** The browsers over the data folders' "RESONATORS" and "WAVETABLES". */
std::shared_ptr<ResoBrowser> make_reso_browser();
std::shared_ptr<WavetableBrowser> make_wavetable_browser();

/** The same over folders of the caller's choice. */
std::shared_ptr<ResoBrowser> make_reso_browser (const juce::File& resonators_folder);
std::shared_ptr<WavetableBrowser> make_wavetable_browser (const juce::File& wavetables_folder);

} // namespace tessaron
