#pragma once

#include "support/FactorySet.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace tessaron::test
{

/** Every factory preset and tutorial the set-up installs (the factory set's and the library's,
    INIT aside), by its path below the data folder, in a stable order. */
inline std::vector<juce::String> factory_preset_paths()
{
    std::vector<juce::String> paths;
    for (const auto& source : { factory_set_dir(), factory_library_dir() })
        for (const auto* root : { "FACTORY", "TUTORIALS" })
        {
            auto files = source.getChildFile (root).findChildFiles (juce::File::findFiles, true, "*.tessaron");
            files.sort();
            for (const auto& file : files)
            {
                const auto path = file.getRelativePathFrom (source);
                if (file.getFileNameWithoutExtension() != "INIT" && std::find (paths.begin(), paths.end(), path) == paths.end())
                    paths.push_back (path);
            }
        }
    return paths;
}

/** A test name made of a preset's path: its letters and digits. */
inline std::string preset_case_name (const juce::String& path)
{
    return path.upToLastOccurrenceOf (".", false, false)
        .retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        .toStdString();
}

} // namespace tessaron::test
