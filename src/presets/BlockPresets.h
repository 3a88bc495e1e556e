#pragma once

#include "blocks/framework/BlockPreset.h"

#include <juce_core/juce_core.h>

namespace tessaron
{

class BlockWithParams;

/** One list of module presets, in file order, keyed by name; the values are kept in their stored
    form and decoded on each query, so an entry that does not decode stays in the list. */
struct BlockPresetList
{
    juce::NamedValueSet presets;

    int size() const { return presets.size(); }
    /** The keys of the entries that decode, in order; each other entry is logged. */
    juce::StringArray valid_names() const;
    int index_of (const BlockPreset& preset) const;
    int index_of_name (const juce::String& name) const;
};

/** The factory and user module presets of one block type, each a ".bps" file named after the
    type in "BLOCK_PRESETS" of the factory and the user data folder. Only the user list is ever
    written. Files are outside data: anything that is not a well-formed list of this type is
    logged and leaves the list as it was. Message thread. */
class BlockPresets
{
public:
    static constexpr int file_magic = 38123123;
    /** A larger file is no list this program wrote; it is not read. */
    static constexpr juce::int64 max_file_bytes = 8 * 1024 * 1024;
    /** The format nests four deep; far deeper nests are refused before parsing. */
    static constexpr int max_nesting = 32;

    explicit BlockPresets (juce::String block_type_id);

    /** Reads both files again; a missing or faulty file keeps its list. */
    void load();

    /** Stores the preset under its name (appended, or in place of that name) into the user file
        as it is on disk now, under the file's lock. False, with nothing changed and the reason in
        last_error, for an invalid preset, a user file that does not read cleanly (it is never
        written over) or a failed write. */
    bool add_user_preset (const BlockPreset& preset);
    bool add_block_as_user_preset (const BlockWithParams& block, const juce::String& name);

    /** False, with the block untouched, when the name is missing or does not decode. */
    bool apply_factory_preset (BlockWithParams& block, const juce::String& name) const;
    bool apply_user_preset (BlockWithParams& block, const juce::String& name) const;

    juce::StringArray factory_names() const { return _factory_presets.valid_names(); }
    juce::StringArray user_names() const { return _user_presets.valid_names(); }
    int factory_index_of (const BlockPreset& preset) const { return _factory_presets.index_of (preset); }
    int user_index_of (const BlockPreset& preset) const { return _user_presets.index_of (preset); }
    int factory_index_of_name (const juce::String& name) const { return _factory_presets.index_of_name (name); }
    int user_index_of_name (const juce::String& name) const { return _user_presets.index_of_name (name); }
    bool contains (const BlockPreset& preset) const;
    juce::String make_unique_name (const BlockWithParams& block) const;
    int count() const { return _factory_presets.size() + _user_presets.size(); }

    juce::File get_user_file() const;
    juce::File get_factory_file() const;

    /** Writes the user list; false (logged) when the file cannot be written. */
    bool save_user_block_presets() const;
    /** True when the file is missing or was read whole into the list; false, list untouched,
        when it is there but is not a list of this type. */
    bool read_block_presets (const juce::File& file, BlockPresetList& list) const;

    /** Why the last add failed, in words for the user. */
    juce::String last_error;

    juce::String _block_tid;
    BlockPresetList _user_presets;
    BlockPresetList _factory_presets;
    int _magic_id = file_magic;

private:
    bool apply_preset (const BlockPresetList& list, BlockWithParams& block, const juce::String& name, const char* failure) const;
};

} // namespace tessaron
