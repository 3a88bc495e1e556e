#include "presets/EmbeddedPresetResources.h"
#include "presets/PresetNameGenerator.h"

#include <cstring>

namespace tessaron
{

// Example phrases the name generator learns from, one a line (resources/presets/name_phrases.txt):
// invented words and names, words for colours, weather, places, craft, instruments and sounds,
// and short titles.
juce::StringArray preset_name_corpus()
{
    juce::StringArray list;

    for (int i = 0; i < embedded_presets::table_size; ++i)
    {
        const auto& entry = embedded_presets::table[i];

        if (std::strcmp (entry.name, "name_phrases_txt") == 0)
            list.addLines (juce::String::fromUTF8 (reinterpret_cast<const char*> (entry.data), entry.size));
    }

    list.removeEmptyStrings();
    return list;
}

} // namespace tessaron
