#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tessaron::host
{

/** A bundle's description kept in a file, as a host keeps its list of known plug-ins: the many
    processes that load one bundle (a test suite run case by case) scan it once between them. The
    file is written for the bundle's module binaries as they are (path, size and modification time
    of each: a relink changes them but not the bundle folder's time) and the folder's own time,
    which the description carries; a file written for anything else, or damaged, is not read. */
class KnownPluginFile
{
public:
    /** The file for the bundle in the given folder (one file per bundle path). */
    KnownPluginFile (const juce::File& folder, const juce::File& bundle);

    /** The stored description, when the file is whole and was written for the bundle as it is now. */
    std::optional<juce::PluginDescription> read() const;

    /** Stores the description for the bundle as it is now. The file is written beside its place
        and renamed into it, so a process reading at the same time finds the old file or the new
        one, never a part. False when it could not be written. */
    bool write (const juce::PluginDescription& description) const;

    const juce::File& file() const { return stored; }

    /** What identifies the bundle's code as it is now: the folder's time and each module's path,
        size and time. */
    static juce::String key_of (const juce::File& bundle);

    /** The folder TESSARON_KNOWN_PLUGINS_DIR names; none when the variable is unset or empty. */
    static juce::File folder_from_environment();

private:
    juce::File bundle;
    juce::File stored;
};

/** The description of the bundle's first plug-in: read from the folder's file when one was stored
    for the bundle as it is now, else scanned (the scan creates an instance of its own) and stored.
    With no folder, always scanned. Empty when the bundle holds no plug-in. */
std::optional<juce::PluginDescription> describe_bundle (juce::VST3PluginFormat& format, const juce::File& bundle,
                                                        const juce::File& folder);

} // namespace tessaron::host
