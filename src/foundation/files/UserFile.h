#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** The file the name gives inside the folder, or an empty File when the name is no plain file
    name there: empty, "." or "..", a path (any separator), an absolute or home-relative name
    ("~..."), or control characters. Every name a user typed becomes a file through this. */
juce::File child_file_of (const juce::File& folder, const juce::String& name);

/** An existing sub-folder of the folder whose name equals the name ignoring letter case (the
    exact one first), else the child of that name; empty when the name is no plain file name. */
juce::File child_folder_matching_case (const juce::File& folder, const juce::String& name);

/** Writes the text through a hidden temporary file renamed over the target, so the target is
    either the old or the new file. Empty on success, else what went wrong. */
juce::String replace_file_atomically (const juce::File& file, const juce::String& text, const char* line_break = "\r\n");

/** Renames the file or folder to a path where nothing stands, in one step; false, with nothing
    moved, when something is there (or the move fails). Unlike the framework's move, which removes
    the target first, it never replaces a file another process put there a moment ago. On a file
    system without that kind of rename a folder is moved only after a look that nothing is there,
    so its callers hold the lock of the place. */
bool move_without_replacing (const juce::File& from, const juce::File& to);

/** Renames the file over the target in one step, so the target is always either the old or the
    new file. False when the rename fails. */
bool move_replacing (const juce::File& from, const juce::File& to);

/** Reads the file whole. False when it exists but could not be read; a missing file reads as
    an empty text and true. */
bool read_whole_text (const juce::File& file, juce::String& text);

/** Runs the step while this and every other process of the user hold the lock of the file, so a
    read, merge and write of it is never interleaved with another. False, with the step not run,
    when the lock could not be had within the time. */
bool with_file_lock (const juce::File& file, const std::function<void()>& step, int timeout_ms = 3000);

} // namespace tessaron
