/*
 * Offers the stored sub-presets of one key in a popup menu and carries out what the user picks. A
 * save waits for a name and then writes the present values to the user list; a picked entry is
 * applied through the undo manager. Both ways look parameters up through find_widget_param. Menu
 * and name callbacks run later, so they hold weak references and do nothing once this object is
 * gone.
 */
#include "model/SubPresetSaveMenu.h"

#include "foundation/app/TheLog.h"
#include "foundation/app/UserMessage.h"

namespace tessaron
{

// The editor, undo manager and messages are borrowed and must outlive this object.
SubPresetSaveMenu::SubPresetSaveMenu (juce::Component* e, juce::String k, ControlParamLookup find, juce::StringArray ids,
                                      juce::File user, juce::File factory, VoskUndoManager& undo, UserMessage* m)
    : control_ids (std::move (ids)),
      user_list (std::move (user)),
      factory_list (std::move (factory)),
      key (std::move (k)),
      undo_manager (undo),
      editor (e),
      find_control (std::move (find)),
      messages (m)
{
}

std::shared_ptr<PluginParam> SubPresetSaveMenu::find_widget_param (const juce::String& control_id) const
{
    // With instance_text "2", "gain#" is looked up as "gain2". Entries store the id with its "#",
    // so a set saved from one instance fits another.
    const auto id = control_id.contains ("#") ? control_id.replace ("#", instance_text) : control_id;
    return find_control != nullptr ? find_control (id) : nullptr;
}

void SubPresetSaveMenu::show (juce::Component* target)
{
    auto options = juce::PopupMenu::Options().withTargetComponent (target);
    if (editor != nullptr)
        options = options.withStandardItemHeight (editor->getHeight() / 30);

    build_menu().showMenuAsync (options);
}

juce::PopupMenu SubPresetSaveMenu::build_menu()
{
    juce::PopupMenu menu;
    juce::WeakReference<SubPresetSaveMenu> weak (this);
    menu.addItem ("SAVE SUB-PRESET AS ...", [weak] {
        if (auto* self = weak.get())
            self->ask_entry_name();
    });
    menu.addSeparator();
    add_entries_to_menu (factory_list, menu, false);
    add_entries_to_menu (user_list, menu, true);
    return menu;
}

void SubPresetSaveMenu::add_entries_to_menu (const SubPresetListFile& list, juce::PopupMenu& menu, bool with_separator)
{
    const auto entries = list.read_entries (key);

    if (! entries.empty() && with_separator)
        menu.addSeparator();

    // The callback keeps its own copy of the entry, because the list read here is gone by the time
    // an item is picked.
    for (const auto& entry : entries)
        if (entry.is_valid())
            menu.addItem (entry.name, [weak = juce::WeakReference<SubPresetSaveMenu> (this), entry] {
                if (auto* self = weak.get())
                    self->apply_entry (entry);
            });
}

void SubPresetSaveMenu::ask_entry_name()
{
    if (ask_name == nullptr)
        return log_static_error ("No name entry for saving a sub-preset of " + key);

    juce::WeakReference<SubPresetSaveMenu> weak (this);
    ask_name (key, "ENTER THE NAME OF THE PRESET:", "NEW PRESET", [weak] (const juce::String& name) {
        if (auto* menu = weak.get())
            menu->save_entry (menu->user_list, clean_entered_name (name));
    });
}

bool SubPresetSaveMenu::save_entry (const SubPresetListFile& list, const juce::String& name)
{
    // The values are read once the name has arrived, so changes made while it was being asked for
    // are saved too.
    const auto entry = make_menu_entry (key, name, control_ids,
                                        [this] (const juce::String& id) { return find_widget_param (id); });

    // add_entry gives the same false for an invalid entry and a failed write; checking first keeps
    // the error message for failed writes.
    if (! entry.is_valid())
        return false;

    if (list.add_entry (entry))
        return true;

    const auto text = "Could not save the sub-preset " + name + " to " + list.get_file().getFullPathName();
    log_static_error (text);
    if (messages != nullptr)
        messages->show_error (text);
    return false;
}

void SubPresetSaveMenu::apply_entry (const SectionMenuEntry& entry)
{
    // The ids go in with their "#", as the entry stores them, because they are compared before the
    // lookup replaces it.
    apply_menu_entry (
        entry, control_ids, [this] (const juce::String& id) { return find_widget_param (id); }, undo_manager);
}

} // namespace tessaron
