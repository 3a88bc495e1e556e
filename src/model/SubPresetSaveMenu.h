#pragma once

#include "model/NameRequest.h"
#include "model/SubPresetListFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

class UserMessage;

/** The popup menu of a group of controls that keeps named sets of their values in the factory
    and user list files. The items of a shown menu refer to it, so it must outlive the menu. */
class SubPresetSaveMenu
{
public:
    /** find_control gives the parameter bound to a control id (none when the control is missing
        or bound to nothing); messages, when given, shows failures to the user. */
    SubPresetSaveMenu (juce::Component* editor, juce::String key, ControlParamLookup find_control, juce::StringArray control_ids,
                       juce::File user_list, juce::File factory_list, VoskUndoManager& undo_manager, UserMessage* messages);

    /** Builds the menu and shows it at the component, without waiting. */
    void show (juce::Component* target);

    /** "SAVE SUB-PRESET AS ...", then the factory entries, then the user entries of the key. */
    juce::PopupMenu build_menu();

    /** Asks for the save item's name through ask_name; the name it gives is saved to the user
        list. */
    void ask_entry_name();

    /** Adds the present values under the name; false when nothing was written (an invalid entry,
        or a failed write, which is also shown to the user). */
    bool save_entry (const SubPresetListFile& list, const juce::String& name);

    void apply_entry (const SectionMenuEntry& entry);
    void add_entries_to_menu (const SubPresetListFile& list, juce::PopupMenu& menu, bool with_separator);
    std::shared_ptr<PluginParam> find_widget_param (const juce::String& control_id) const;

    juce::StringArray control_ids;
    SubPresetListFile user_list;
    SubPresetListFile factory_list;
    juce::String key;
    VoskUndoManager& undo_manager;

    /** Replaces every "#" of a control id before the lookup. */
    juce::String instance_text;
    juce::Component* editor;

    /** Asks for a name; the save item logs and does nothing without it. A name that arrives
        after this menu has gone is dropped. */
    NameRequest ask_name;

private:
    ControlParamLookup find_control;
    UserMessage* messages;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SubPresetSaveMenu)
};

} // namespace tessaron
