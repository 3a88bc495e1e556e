#pragma once

#include "presets/PresetBrowser.h"
#include "presets/PresetTestSupport.h"

#include <fstream>

namespace tessaron::test
{

/** A preset with its header, written without the framework's file stream: that one syncs
    every file to the disk, which for twenty thousand files takes minutes. */
inline bool write_unsynced_preset (const juce::File& file, const PresetContent& content)
{
    juce::ValueTree root (ids::qx4_Plugin);
    root.setProperty (ids::Q_TAGS, string_array_to_var (content.tags), nullptr);
    root.setProperty (ids::Q_AUTHOR, content.author, nullptr);
    root.setProperty (ids::Q_NOTES, content.notes, nullptr);
    root.appendChild (juce::ValueTree (ids::PARTS), nullptr);

    juce::MemoryOutputStream data;
    root.writeToStream (data);

    file.getParentDirectory().createDirectory();
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
    out.write (static_cast<const char*> (data.getData()), (std::streamsize) data.getDataSize());
    return out.good();
}

/** Writes a library of the given size: a quarter user, a quarter factory, half in twenty
    packs, spread over folders, a hundred and fifty authors, tags of both groups. False when a
    file could not be written. */
inline bool write_large_library (const PresetRoots& roots, int count)
{
    const char* words[] = { "PAD", "BASS", "LEAD", "KEYS", "ARP", "DRONE", "PLUCK", "GLASS", "DUST", "ORBIT" };
    const char* type_tags[] = { "BASS", "LEAD", "PAD", "KEYS", "ARP/SEQ", "PERC", "FX", "DRONE" };
    const char* timbre_tags[] = { "SUSTAINED", "PLUCKY", "EVOLVING", "WARM", "COLD", "BRIGHT", "DARK", "NOISY" };
    juce::Random random (38);

    for (int i = 0; i < count; ++i)
    {
        juce::File folder;
        const int where = i % 4;
        if (where == 0)
            folder = roots.user_presets().getChildFile ("Folder " + juce::String (i % 7));
        else if (where == 1)
            folder = roots.factory().getChildFile ("Bank " + juce::String (i % 11));
        else
            folder = roots.packs().getChildFile ("Pack " + juce::String (i % 20)).getChildFile ("Set " + juce::String (i % 3));

        PresetContent content;
        content.author = "Author " + juce::String (random.nextInt (150));
        content.tags = { type_tags[random.nextInt (8)], timbre_tags[random.nextInt (8)] };
        content.notes = "notes " + juce::String (i);
        const auto name = juce::String (words[random.nextInt (10)]) + " " + juce::String (i);
        if (! write_unsynced_preset (folder.getChildFile (name + ".tessaron"), content))
            return false;
    }
    return true;
}

} // namespace tessaron::test
