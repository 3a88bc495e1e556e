/*
 * Gives preset tests a private set of data folders and a way to write preset files into them. A
 * test keeps a PresetRoots alive while it works, picks a file below one of its roots and passes it
 * to write_preset, with a PresetContent saying which parts to leave out.
 */
#pragma once

#include "foundation/text/ArrayHelper.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "support/TempFolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron::test
{

/** User and shared data folders of the test's own: the preset roots lie inside them. */
struct PresetRoots
{
    // Only builds the path; write_preset creates the folders on the way to its file.
    juce::File user_presets() const { return user.folder.getChildFile ("Quorvale/Tessaron/USER PRESETS"); }
    juce::File factory() const { return shared.folder.getChildFile ("Quorvale/Tessaron/FACTORY"); }
    juce::File packs() const { return shared.folder.getChildFile ("Quorvale/Tessaron/PACKS"); }

    // Must stay above the two environment members: members are initialised in order of
    // declaration, and those read these folders' paths.
    TempFolder user, shared;
    ScopedEnvironment user_env { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_env { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
};

/** What a preset file carries: header properties on the root, and the instrument's own part. */
struct PresetContent
{
    bool header_tags_author = true;
    bool header_notes = true;
    bool specific_part = true;
    // Has an effect only while specific_part is true.
    bool specific_author = true;
    juce::String author = "Someone";
    juce::StringArray tags { "BASS", "WARM" };
    juce::String notes = "Low and round";
};

inline bool write_preset (const juce::File& file, const PresetContent& content = {})
{
    juce::ValueTree root (ids::qx4_Plugin);

    if (content.header_tags_author)
    {
        root.setProperty (ids::Q_TAGS, string_array_to_var (content.tags), nullptr);
        root.setProperty (ids::Q_AUTHOR, content.author, nullptr);
    }

    if (content.header_notes)
        root.setProperty (ids::Q_NOTES, content.notes, nullptr);

    // Appended even without the specific part, so such a file still has an empty PARTS node.
    juce::ValueTree parts (ids::PARTS);

    if (content.specific_part)
    {
        juce::ValueTree specific (ids::QX4_SPECIFIC_STATE);
        specific.setProperty (ids::TAG_LIST, string_array_to_var (content.tags), nullptr);

        if (content.specific_author)
            specific.setProperty (ids::AUTHOR_NAME, content.author, nullptr);

        parts.appendChild (specific, nullptr);
    }

    root.appendChild (parts, nullptr);
    file.getParentDirectory().createDirectory();
    return write_tree_to_file (root, file);
}

} // namespace tessaron::test
