#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tessaron
{

/** The records an instance keeps in the user data folder beside the settings: "AUTHOR.prop"
    (the author's name, read and written with get_author_name and set_author_name) and
    "last_saved.prop" (when a preset was last saved). */
namespace user_records
{
inline constexpr const char* author_file_name = "AUTHOR.prop";
inline constexpr const char* last_saved_file_name = "last_saved.prop";

/** The record of that name in the user data folder, with the default options. */
std::unique_ptr<juce::PropertiesFile> open (const juce::String& file_name);

/** The time of the last save, in milliseconds since 1970, read again from the file; 0 when
        none is recorded. */
juce::int64 read_last_saved_time (juce::PropertiesFile& last_saved);

/** Records now as the time of the last save and writes the file when that changed it. */
void record_saved_now (juce::PropertiesFile& last_saved);
} // namespace user_records

} // namespace tessaron
