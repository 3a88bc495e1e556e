#include "model/SubPresetSaveMenu.h"

#include "foundation/TheLog.h"
#include "foundation/UserMessage.h"

namespace tessaron
{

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
    menu.addItem ("SAVE SUB-PRESET AS ...", [this] { ask_entry_name (editor); });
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

    for (const auto& entry : entries)
        if (entry.is_valid())
            menu.addItem (entry.name, [this, entry] { apply_entry (entry); });
}

void SubPresetSaveMenu::ask_entry_name (juce::Component* target)
{
    auto* alert = new juce::AlertWindow (key, "ENTER THE NAME OF THE PRESET:", juce::MessageBoxIconType::QuestionIcon, target);
    alert->setLookAndFeel (&dialog_look);
    alert->addTextEditor ("preset_name", "NEW PRESET");
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("CANCEL", -1, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> safe (alert);
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([this, safe] (int result)
    {
        if (result == -1 || safe == nullptr)
            return;

        save_entry (user_list, clean_entered_name (safe->getTextEditorContents ("preset_name")));
    }), true);
}

bool SubPresetSaveMenu::save_entry (const SubPresetListFile& list, const juce::String& name)
{
    const auto entry = make_menu_entry (key, name, control_ids, [this] (const juce::String& id) { return find_widget_param (id); });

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
    apply_menu_entry (entry, control_ids, [this] (const juce::String& id) { return find_widget_param (id); }, undo_manager);
}

} // namespace tessaron
