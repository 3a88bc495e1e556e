#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace tessaron
{

namespace FileHelper
{
/** A bare trailing number that is part of a name rather than a counter ("Kick 808"). */
const juce::StringArray& counter_blacklist();

bool counter_on_blacklist (const juce::String& found, const juce::String& digits);
bool on_blacklist (const juce::String& name);

/** The digits of the name's trailing counter (bare or in parentheses), or an empty text. */
juce::String search_counter (const juce::String& name);
/** The name with its counter's digits replaced by the text. */
juce::String replace_counter (const juce::String& name, const juce::String& replacement);
/** The next number, its width kept: "009" gives "010". */
juce::String increase_strnum (const juce::String& number);
/** The name with the next counter, or with " (2)" when it has none. */
juce::String increase_counter (const juce::String& name);

/** The first sibling with an increased counter that does not exist yet. Never the file itself;
        an empty File only when no free name was found within a bounded number of tries. */
juce::File get_unused_sibling (const juce::File& file);

/** True only for a regular file (a link to one included): not a folder, FIFO, socket or
        device, whose opening or reading may wait for ever. */
bool is_regular_file (const juce::File& file);

/** The file with the extension (with its dot) appended, unless its name ends with it. */
juce::File append_file_extension (const juce::File& file, const juce::String& extension);

/** Files of a folder (and its sub-folders), hidden entries left out. */
juce::Array<juce::File> find_files (const juce::File& folder, bool recursive, bool sort);
juce::Array<juce::File> find_files_sorted (const juce::File& folder, bool recursive);
void list_subfolders (juce::Array<juce::File>& list, const juce::File& folder, bool recursive);
juce::Array<juce::File> list_subfolders_sorted (const juce::File& folder);
juce::StringArray find_files_matching (const juce::File& folder, const juce::StringArray& patterns);
juce::StringArray filter_by_wildcards (const juce::StringArray& names, const juce::StringArray& patterns);
/** "*.*" matches everything; otherwise the pattern, less one leading '*', must end the name
        (letter case ignored). */
bool matches_wildcard (const juce::String& name, const juce::String& pattern);

struct ScanResult
{
    juce::Array<juce::File> files;
    bool timed_out = false;
};

inline constexpr int default_scan_time_limit_ms = 1000;

/** The folder's files matching the wildcard, stopping once the time limit has passed. */
ScanResult scan_files_with_timeout (const juce::File& folder, const juce::String& wildcard,
                                    int time_limit_ms = default_scan_time_limit_ms);

/** The name of the folder directly below the root that holds the file, or an empty text. */
juce::String get_top_subfolder_name (const juce::File& root, const juce::File& file);

juce::Image load_image (const juce::File& file);
} // namespace FileHelper

/** A name the user typed, made fit for a file and display name; the fallback when nothing is left. */
juce::String sanitize_name (const juce::String& text, const juce::String& fallback);

const juce::StringArray& audio_file_extensions();
bool is_audio_file (const juce::File& file);
/** Whether the text is an absolute path to a file that exists (a stored path to an audio file, say). */
bool is_existing_file (const juce::String& path);
bool is_image_file (const juce::File& file);
bool is_first_file_audio (const juce::StringArray& paths);
bool is_first_file_image (const juce::StringArray& paths);
bool string_array_contains (const juce::StringArray& list, const juce::String& text);

} // namespace tessaron
