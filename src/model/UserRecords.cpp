/*
 * Keeps property files in the user data folder and stamps the time of the last preset save in one
 * of them.
 */
#include "model/UserRecords.h"

#include "foundation/files/DataFolders.h"

namespace tessaron::user_records
{

namespace
{
constexpr const char* last_time_key = "last_time";
}

std::unique_ptr<juce::PropertiesFile> open (const juce::String& file_name)
{
    juce::PropertiesFile::Options options;
    auto file = get_user_data_dir().getChildFile (file_name);
    return std::make_unique<juce::PropertiesFile> (file, options);
}

juce::int64 read_last_saved_time (juce::PropertiesFile& last_saved)
{
    // Without the reload, a time written to the file by another PropertiesFile object would be
    // missed.
    last_saved.reload();
    return last_saved.getValue (last_time_key, "0").getLargeIntValue();
}

void record_saved_now (juce::PropertiesFile& last_saved)
{
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    last_saved.setValue (last_time_key, juce::String (now));
    last_saved.saveIfNeeded();
}

} // namespace tessaron::user_records
