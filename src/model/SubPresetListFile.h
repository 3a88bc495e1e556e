#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{

class PluginParam;
class VoskUndoManager;

/** One named set of real values of a group of controls, keyed by the group's name. */
struct SectionMenuEntry
{
    juce::String key;
    juce::String name;
    juce::StringArray ids;
    juce::Array<double> values;

    /** Key and name set, as many values as ids (at least one), no empty id. */
    bool is_valid() const;

    /** The stored form: key, name, then id and value for every control. */
    juce::var to_var() const;
};

using SectionMenuEntryList = std::vector<SectionMenuEntry>;

/** A JSON list of sub-preset entries on disk. Nothing is cached: every read and every add loads
    the file afresh, so entries written by other instances show up at the next read. */
class SubPresetListFile
{
public:
    explicit SubPresetListFile (juce::File file);

    /** The parsed file; void when it is missing, unreadable or not JSON. */
    juce::var load() const;

    /** Writes the value as multi-line JSON with "\r\n" line ends through a temporary file beside
        the target; false (and the old file kept) when it could not be written. */
    bool save (const juce::var& value) const;

    /** Every element of the top-level array that is an array of more than one element whose first
        element is the key, invalid ones included. */
    SectionMenuEntryList read_entries (const juce::String& key) const;

    /** Appends a valid entry at the end of the list; an invalid one is not written and gives
        false, as does a failed write. */
    bool add_entry (const SectionMenuEntry& entry) const;

    const juce::File& get_file() const { return file; }

private:
    juce::var content;
    juce::File file;
};

/** A name typed into the name dialogs: upper case, without the characters []',." . */
juce::String clean_entered_name (const juce::String& typed);

/** Finds the parameter bound to a control id (after "#" was replaced); none when not bound. */
using ControlParamLookup = std::function<std::shared_ptr<PluginParam> (const juce::String& control_id)>;

/** The entry holding the present real values of the controls that have a parameter. */
SectionMenuEntry make_menu_entry (const juce::String& key, const juce::String& name, const juce::StringArray& control_ids,
                                  const ControlParamLookup& lookup);

/** Applies an entry to the controls in one undo transaction "Used Subpreset from key::name": the
    controls it names take its values, every other control of the group its default. */
void apply_menu_entry (const SectionMenuEntry& entry, const juce::StringArray& control_ids, const ControlParamLookup& lookup,
                       VoskUndoManager& undo_manager);

} // namespace tessaron
