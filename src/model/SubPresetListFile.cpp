/*
 * Turns the present values of a group of controls into a named entry, stores entries in one JSON
 * array on disk and puts a stored entry back into the parameters. Saving goes from make_menu_entry
 * to add_entry, which loads the list, appends and rewrites the whole file; recalling goes from
 * read_entries to apply_menu_entry. An entry lies flat in the file as key, name, id, value, id,
 * value, so to_var and read_entries must agree on these positions.
 */
#include "model/SubPresetListFile.h"

#include "params/PluginParam.h"
#include "state/VoskUndoManager.h"

namespace tessaron
{

bool SectionMenuEntry::is_valid() const
{
    if (key.isEmpty() || name.isEmpty() || ids.isEmpty() || ids.size() != values.size())
        return false;

    for (const auto& id : ids)
        if (id.isEmpty())
            return false;

    return true;
}

juce::var SectionMenuEntry::to_var() const
{
    juce::Array<juce::var> items;
    items.add (key);
    items.add (name);

    for (int i = 0; i < ids.size(); ++i)
    {
        items.add (ids[i]);
        // Writing 0 for a missing value keeps every id paired with a value, which the reader
        // relies on.
        items.add (i < values.size() ? values[i] : 0.0);
    }

    return items;
}

SubPresetListFile::SubPresetListFile (juce::File f)
    : file (std::move (f))
{
}

juce::var SubPresetListFile::load() const
{
    if (! file.existsAsFile())
        return {};

    juce::var parsed;
    if (juce::JSON::parse (file.loadFileAsString(), parsed).failed())
        return {};

    return parsed;
}

bool SubPresetListFile::save (const juce::var& value) const
{
    // This also succeeds when the folder already exists; the temporary file needs it too.
    if (! file.getParentDirectory().createDirectory())
        return false;

    const juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto text = juce::JSON::toString (value, false, 15);

    // The target is only replaced after the whole text is written, so a failed write leaves the
    // old list intact.
    return temporary.getFile().replaceWithText (text, false, false, "\r\n") && temporary.overwriteTargetFileWithTemporary();
}

SectionMenuEntryList SubPresetListFile::read_entries (const juce::String& key) const
{
    SectionMenuEntryList entries;
    const auto loaded = load();

    if (const auto* list = loaded.getArray())
    {
        for (const auto& element : *list)
        {
            const auto* items = element.getArray();
            if (items == nullptr || items->size() <= 1 || (*items)[0].toString() != key)
                continue;

            SectionMenuEntry entry;
            entry.key = key;
            entry.name = (*items)[1].toString();

            // Six items give (6 - 2) / 2 = 2 pairs; with five, 3 / 2 = 1 and the unpaired last id
            // is dropped.
            for (int i = 0; i < (items->size() - 2) / 2; ++i)
            {
                entry.ids.add ((*items)[2 + 2 * i].toString());
                entry.values.add (static_cast<double> ((*items)[3 + 2 * i]));
            }

            entries.push_back (std::move (entry));
        }
    }

    return entries;
}

bool SubPresetListFile::add_entry (const SectionMenuEntry& entry) const
{
    if (! entry.is_valid())
        return false;

    auto loaded = load();
    juce::var list;

    if (loaded.isArray())
        list = loaded;
    else
    {
        list = juce::Array<juce::var>();
        // A top-level value that is no list is kept as the first element; read_entries skips it.
        if (! loaded.isVoid())
            list.append (loaded);
    }

    list.append (entry.to_var());
    return save (list);
}

juce::String clean_entered_name (const juce::String& typed)
{
    // Typing Soft, "Pad".1 gives SOFT PAD1; a name made only of the removed characters becomes
    // empty, which is_valid rejects.
    return typed.toUpperCase().removeCharacters ("[]',.\"");
}

SectionMenuEntry make_menu_entry (const juce::String& key, const juce::String& name, const juce::StringArray& control_ids,
                                  const ControlParamLookup& lookup)
{
    SectionMenuEntry entry;
    entry.key = key;
    entry.name = name;

    for (const auto& id : control_ids)
    {
        // Ids and values grow together, so an unbound control cannot shift the pairs.
        if (auto param = lookup (id))
        {
            entry.ids.add (id);
            entry.values.add (static_cast<double> (param->value->get_value()));
        }
    }

    return entry;
}

void apply_menu_entry (const SectionMenuEntry& entry, const juce::StringArray& control_ids, const ControlParamLookup& lookup,
                       VoskUndoManager& undo_manager)
{
    undo_manager.begin_transaction ("Used Subpreset from " + entry.key + "::" + entry.name);

    for (int i = 0; i < entry.ids.size() && i < entry.values.size(); ++i)
        if (control_ids.contains (entry.ids[i]))
            if (auto param = lookup (entry.ids[i]))
                param->set_value (static_cast<float> (entry.values[i]));

    // Without this pass the result would depend on the earlier settings: if the entry names A and
    // C of a group A, B, C, then B goes to its default.
    for (const auto& id : control_ids)
    {
        if (entry.ids.contains (id))
            continue;

        if (auto param = lookup (id))
        {
            param->value->begin_gesture();
            param->value->set_value01_now (param->value->get_default_value01());
            param->value->end_gesture();
        }
    }

    undo_manager.end_transaction();
}

} // namespace tessaron
