#pragma once

#include "presets/PresetInfo.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** The extension of pack files, with its dot; compared without regard to case. */
inline constexpr const char* pack_file_extension = ".TessaronPack";

/** How long the start-up installation of downloaded packs may run before it gives up. */
inline constexpr juce::int64 autoinstall_budget_ms = 5000;

/** What a pack may unpack to. Checked against the archive's directory before anything is
    written, and against the real data of every entry before it is extracted, so that a forged
    size in the directory cannot lift them. */
struct PackLimits
{
    int max_entries = 10000;
    /** A preset is about 150 KB; one far larger is no preset this program wrote. */
    juce::int64 max_entry_bytes = 4 * 1024 * 1024;
    /** The whole pack may unpack to this much per preset it holds... */
    juce::int64 max_bytes_per_preset = 512 * 1024;
    /** ...and never to more than this, nor to more than this many times the archive's size. */
    juce::int64 max_total_bytes = juce::int64 (256) << 20;
    juce::int64 max_expansion = 64;
};

/** What an installation did: the error for the user (empty on success), and the files the user
    had changed inside the pack's folder, each kept under a new name beside the pack's version. */
struct PackInstall
{
    juce::String error;
    juce::StringArray kept; // "old name -> kept name", relative to the pack's folder

    bool ok() const { return error.isEmpty(); }
    /** The line for the user on success: the installation, and what was kept. */
    juce::String message() const;
};

/** The outcome of making a pack: the file written, or the message for the user. */
struct PackResult
{
    juce::File file;
    juce::String error;
};

bool is_pack_file (const juce::File& file);
bool is_pack_drop (const juce::StringArray& paths);
bool is_pack_path (const juce::String& path);

/** The folder name a pack file installs under: its name without extension, upper-cased, with
    path separators, colons and control characters removed and blanks and dots trimmed from both
    ends. Empty when nothing is left, so it is never ".", ".." or a path. */
juce::String pack_folder_name (const juce::File& pack_file);

/** Makes the pack of a folder of presets in the "RENDERED WAVS" folder, named after the folder.
    Works in a fresh folder of its own and removes only that; the pack file is written under a
    temporary name and takes its place only when complete. */
PackResult create_pack (const juce::File& folder);

/** Installs a pack file into its folder of the packs root; an empty text on success, else the
    message for the user. The whole archive is checked first: an entry that would land outside
    the pack's folder, a symbolic link, an entry that is not a preset, an entry name given twice,
    or an archive beyond the limits installs nothing. The pack is unpacked into a fresh folder
    and only then moved into place, file by file, after every destination path was checked for
    links: a failure leaves no half-installed pack. A file the user changed is kept under a new
    name. Entries below "__MACOSX" are left out. out_of_time is asked while an entry unpacks;
    once it answers true the installation stops and installs nothing. */
PackInstall install_pack_reporting (const juce::File& file, const PackLimits& limits = {},
                                    const std::function<bool()>& out_of_time = {});
juce::String install_pack (const juce::File& file, const PackLimits& limits = {});

/** Installs every pack file of the Downloads folder and deletes the ones installed; a file that
    does not install is logged and kept. False when the folder cannot be read or the work ran
    longer than the budget (checked after each file, and while an entry unpacks). The clock is
    for tests. */
bool autoinstall_packs (juce::int64 budget_ms = autoinstall_budget_ms, const std::function<juce::int64()>& now_ms = {});

} // namespace tessaron
