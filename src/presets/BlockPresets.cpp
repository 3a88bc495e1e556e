#include "presets/BlockPresets.h"

#include "blocks/framework/BlockBase.h"
#include "foundation/files/DataFolders.h"
#include "foundation/text/StringUtils.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"
#include "foundation/files/UserFile.h"
#include "state/NamedValueConversion.h"

namespace tessaron
{

namespace
{
juce::String detail (const juce::String& name, const juce::var& value)
{
    return to_string_concat (name, "=", debug_string_of_var (value));
}

/** True when brackets outside strings nest deeper than the limit. */
bool json_nesting_exceeds (const juce::String& text, int limit)
{
    int depth = 0;
    bool in_string = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (in_string)
        {
            if (c == '\\')
            {
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
            {
                in_string = false;
            }
        }
        else if (c == '"')
        {
            in_string = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return false;
}

juce::String detail_text (const juce::String& name, const juce::String& value)
{
    return to_string_concat (name, "=", value);
}
} // namespace

//==============================================================================
juce::StringArray BlockPresetList::valid_names() const
{
    juce::StringArray names;

    for (const auto& entry : presets)
    {
        if (block_preset_from_var (entry.value).is_valid())
            names.add (entry.name.toString());
        else
            log_static_error (to_string ("Ignored preset because its invalid", detail_text ("name", entry.name.toString()),
                                         detail ("prs", entry.value)));
    }

    return names;
}

int BlockPresetList::index_of (const BlockPreset& preset) const
{
    int first_match = -1;
    int index = 0;

    for (const auto& entry : presets)
    {
        if (block_preset_from_var (entry.value).equals (preset))
        {
            if (entry.name.toString() == preset._preset_name)
                return index;

            if (first_match < 0)
                first_match = index;
        }

        ++index;
    }

    return first_match;
}

int BlockPresetList::index_of_name (const juce::String& name) const
{
    int index = 0;

    for (const auto& entry : presets)
    {
        if (block_preset_from_var (entry.value)._preset_name == name && name.isNotEmpty())
            return index;

        ++index;
    }

    return -1;
}

//==============================================================================
BlockPresets::BlockPresets (juce::String block_type_id)
    : _block_tid (std::move (block_type_id))
{
    load();
}

juce::File BlockPresets::get_user_file() const
{
    return get_user_block_presets_file (_block_tid);
}
juce::File BlockPresets::get_factory_file() const
{
    return get_factory_block_presets_file (_block_tid);
}

void BlockPresets::load()
{
    if (_block_tid.isEmpty())
        return;

    read_block_presets (get_user_file(), _user_presets);
    read_block_presets (get_factory_file(), _factory_presets);
}

bool BlockPresets::read_block_presets (const juce::File& file, BlockPresetList& list) const
{
    if (file == juce::File() || ! file.exists())
        return true;

    if (file.getSize() > max_file_bytes)
    {
        log_static_error (to_string ("Cant read block presets as file is too large", detail_text ("file", file.getFullPathName()),
                                     detail_text ("size", juce::String (file.getSize()))));
        return false;
    }

    juce::String text;

    if (! read_whole_text (file, text))
    {
        log_static_error (
            to_string ("Cant read block presets as file cannot be read", detail_text ("file", file.getFullPathName())));
        return false;
    }

    // The parser descends once per open bracket: a deep enough nest would exhaust the stack.
    if (json_nesting_exceeds (text, max_nesting))
    {
        log_static_error (
            to_string ("Cant read block presets as content is nested too deeply", detail_text ("file", file.getFullPathName())));
        return false;
    }

    const auto all = juce::JSON::parse (text);
    const auto* arr = all.getArray();

    if (arr == nullptr)
    {
        log_static_error (to_string ("Cant read block presets as content is not an array", detail ("all", all)));
        return false;
    }

    if (arr->size() != 3)
    {
        log_static_error (to_string ("Cant read block presets as array has invalid size", detail ("all", all),
                                     detail_text ("arr->size()", juce::String (arr->size()))));
        return false;
    }

    const int mid = (int) arr->getReference (0);

    if (mid != file_magic)
    {
        log_static_error (to_string ("Cant read block presets as magic value is wrong", detail_text ("mid", juce::String (mid)),
                                     detail ("all", all)));
        return false;
    }

    const auto file_block_type = arr->getReference (1).toString();

    if (file_block_type != _block_tid)
    {
        log_static_error (to_string ("Cant read block presets as block_type does not match",
                                     detail_text ("file_block_type", file_block_type), detail_text ("_block_tid", _block_tid)));
        return false;
    }

    bool ok = false;
    auto presets = var_to_named_value_set (arr->getReference (2), ok);

    if (! ok)
    {
        log_static_error (to_string ("Cant read block preset as content is not a NamedValueSet",
                                     detail ("arr->getUnchecked( 2 )", arr->getReference (2))));
        return false;
    }

    list.presets = std::move (presets);
    return true;
}

bool BlockPresets::save_user_block_presets() const
{
    juce::Array<juce::var> all;
    all.add (file_magic);
    all.add (_block_tid);
    all.add (named_value_set_to_var (_user_presets.presets));

    const auto user = get_user_file();

    if (user == juce::File())
    {
        log_static_error (to_string ("Cant save user presets as file is invalid", detail_text ("_block_tid", _block_tid),
                                     detail_text ("user.getFullPathName()", user.getFullPathName())));
        return false;
    }

    const auto text = juce::JSON::toString (juce::var (all), false, 15).replace ("\r\n", "\n");
    const bool written = replace_file_atomically (user, text).isEmpty();

    if (! written)
        log_static_error (to_string ("Cant save user presets as file could not be written",
                                     detail_text ("_block_tid", _block_tid),
                                     detail_text ("user.getFullPathName()", user.getFullPathName())));

    return written;
}

bool BlockPresets::add_user_preset (const BlockPreset& preset)
{
    if (! preset.is_valid())
    {
        log_static_error (to_string ("Can't add block_preset as it is invalid",
                                     detail_text ("block_preset._preset_name", preset._preset_name)));
        return false;
    }

    const auto user = get_user_file();
    last_error.clear();
    bool saved = false;

    // Read, merge and write in one step: what another instance saved meanwhile stays, and a file
    // that does not read cleanly is never replaced by what this one holds.
    const bool locked = with_file_lock (user, [&] {
        BlockPresetList on_disk;

        if (! read_block_presets (user, on_disk))
        {
            last_error = "Can't save the module preset " + preset._preset_name + " - the file " + user.getFullPathName()
                       + " could not be read. Repair or remove it first.";
            return;
        }

        const auto before = _user_presets.presets;
        _user_presets.presets = on_disk.presets;
        _user_presets.presets.set (preset._preset_name, preset.to_var());
        saved = save_user_block_presets();

        if (! saved)
        {
            _user_presets.presets = before;
            last_error = "Can't save the module preset " + preset._preset_name + " to " + user.getFullPathName();
        }
    });

    if (! locked)
        last_error = "Can't save the module preset " + preset._preset_name + " - the file " + user.getFullPathName()
                   + " is in use.";

    // The caller reports last_error; the reason in detail was logged where it arose.
    return saved;
}

bool BlockPresets::add_block_as_user_preset (const BlockWithParams& block, const juce::String& name)
{
    return add_user_preset (block.make_block_preset (name));
}

bool BlockPresets::apply_preset (const BlockPresetList& list, BlockWithParams& block, const juce::String& name,
                                 const char* failure) const
{
    const auto preset = block_preset_from_var (name.isNotEmpty() ? list.presets[juce::Identifier (name)] : juce::var());

    if (! preset.is_valid())
    {
        log_static_error (to_string (juce::String (failure), detail_text ("preset_name", name)));
        return false;
    }

    block.set_param_values (preset._named_params);
    block.restore_properties (preset._properties);
    return true;
}

bool BlockPresets::apply_factory_preset (BlockWithParams& block, const juce::String& name) const
{
    return apply_preset (_factory_presets, block, name, "cant load factory preset as it is not valid");
}

bool BlockPresets::apply_user_preset (BlockWithParams& block, const juce::String& name) const
{
    return apply_preset (_user_presets, block, name, "cant load user preset as it is not valid");
}

bool BlockPresets::contains (const BlockPreset& preset) const
{
    for (const auto* list : { &_factory_presets, &_user_presets })
        for (const auto& entry : list->presets)
            if (block_preset_from_var (entry.value).equals (preset) && entry.name.toString() == preset._preset_name)
                return true;

    return false;
}

juce::String BlockPresets::make_unique_name (const BlockWithParams& block) const
{
    const auto base = block.get_name();
    const auto user = _user_presets.valid_names();
    const auto factory = _factory_presets.valid_names();

    for (int i = 1;; ++i)
    {
        const auto candidate = i == 1 ? base : base + " " + juce::String (i);

        if (! user.contains (candidate) && ! factory.contains (candidate))
            return candidate;
    }
}

} // namespace tessaron
