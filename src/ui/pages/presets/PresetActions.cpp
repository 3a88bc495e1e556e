// What the preset dialog's page does with one preset of the table: load, favourite, the context
// menu, rename and delete.

#include "foundation/files/FileHelper.h"
#include "foundation/files/Trash.h"
#include "foundation/files/UserFile.h"
#include "model/TheModel.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/presets/PresetDialog.h"
#include "ui/pages/presets/PresetTableWidget.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/NameAlert.h"

namespace tessaron
{

//==============================================================================
void PresetDialogUix::load_preset_file (const juce::String& path, const juce::StringArray& skip_list)
{
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const bool loaded = file != juce::File() && model->load_patch_file (file, skip_list, {});

    if (loaded)
        log ("Preset " + model->state->get_patch_name() + " has been imported from " + path);
    else
        show_error ("Can't load file " + path);

    if (file != juce::File() && file.getParentDirectory().isDirectory())
        model->UiState.preset_folder.set (file.getParentDirectory());
}

void PresetDialogUix::toggle_favourite (const PresetInfo& entry)
{
    if (model->collections == nullptr || model->collections->index_of_faved() < 0)
        return;

    auto favourites = model->collections->get_favourites();
    if (favourites == nullptr)
        return;

    const auto file = entry->file;
    const bool member = favourites->contains (file, true);
    favourites->set_member (file, ! member);

    if (auto* table = dynamic_cast<PresetTableWidget*> (get_kit().find_component ("preset_table")))
        table->repaint();
}

void PresetDialogUix::show_preset_menu (const PresetInfo& entry, int index)
{
    const auto file = entry->file;
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ! file.existsAsFile())
    {
        log_error ("Can't load patch " + path + " as file not exists.");
        return;
    }

    // The actions run later, after this handler returned: each checks that the page still lives.
    juce::WeakReference<Receiver> weak (this);
    auto alive = [weak] { return weak.get() != nullptr; };
    auto* table = dynamic_cast<PresetTableWidget*> (get_kit().find_component ("preset_table"));

    juce::PopupMenu menu;
    menu.addItem ("LOAD", [this, alive, path] {
        if (! alive())
            return;
        load_preset_file (path, {});
        if (model->preset_browser != nullptr)
            model->preset_browser->select_location_of (juce::File (path), false, false);
    });
    menu.addSeparator();
    menu.addItem ("REVEAL IN DIR", [path] {
        // The desktop's opener with one path (the folder that holds the preset); no shell.
        const juce::File target (path);
        if (target.existsAsFile())
            if (auto& opener = UixBase::file_opener())
                opener (target.getParentDirectory());
    });
    menu.addItem ("MAKE THIS THE INIT PATCH", [this, alive, path] {
        if (alive() && juce::File (path).existsAsFile())
            set_setting ("INIT_PATCH", path);
    });

    if (entry->pack == "USER")
    {
        menu.addItem ("RENAME PATCH", [this, alive, entry, path] {
            if (! alive())
                return;
            auto* t = dynamic_cast<PresetTableWidget*> (get_kit().find_component ("preset_table"));
            rename_preset (entry, path, t);
        });
        menu.addSeparator();
        menu.addItem ("DELETE PATCH", [this, alive, path] {
            if (alive())
                delete_preset (path);
        });
    }

    show_popup_menu (menu, table != nullptr ? table->get_cell_component (index) : nullptr, 1);
}

void PresetDialogUix::rename_preset (const PresetInfo& entry, const juce::String& path, juce::Component* table_component)
{
    // The alert is centred on the preset's cell and goes with the editor that holds it. The typed
    // text is handed on as it is (full stops too): the rename makes a file name of it.
    static const auto as_typed = [] (const juce::String& text) { return text; };
    juce::WeakReference<Receiver> weak (this);
    show_name_alert (
        "CHANGE PATCH NAME", "ENTER NEW NAME:", entry->name,
        table_component != nullptr ? table_component->getScreenBounds() : juce::Rectangle<int>(),
        [this, weak, entry, path] (juce::String text) {
        if (weak.get() != nullptr)
            rename_to (entry, path, text);
        },
        table_component != nullptr ? table_component->getTopLevelComponent() : nullptr,
        { name_alert_characters, name_alert_max_length, +as_typed, "PATCH_NAME", "shade9", "shade8", "shade6", "shade3" });
}

void PresetDialogUix::rename_to (const PresetInfo& entry, const juce::String& path, const juce::String& entered)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File source (path);
    const auto name = sanitize_name (entered, entry->name);
    const auto extension = entry->file.getFileExtension();
    const auto file_name = name.endsWith (extension) ? name : name + extension;

    // A name is one entry of the preset's own folder, never a step out of it.
    const auto target = child_file_of (source.getParentDirectory(), file_name);
    if (target == juce::File() || target.getFullPathName() == path)
        return;

    // What the move needs, copied: the file-exists dialog may outlive this page.
    auto collections = model->collections;
    auto* the_model = model;
    juce::Component::SafePointer<PluginUi> safe_editor (editor);
    auto move = [path, collections, safe_editor, the_model, name] (juce::File destination) {
        const juce::File from (path);
        if (! from.moveFileTo (destination))
        {
            if (safe_editor != nullptr)
                safe_editor->show_error ("Can't rename " + path + " to " + destination.getFullPathName());
            return;
        }
        if (collections != nullptr)
            collections->move_membership (from, destination);
        // The preset that is loaded now goes by its new name and file from here on.
        // (The model outlives the editor that asked.)
        if (safe_editor != nullptr && the_model != nullptr && the_model->state != nullptr
            && juce::File (the_model->state->get_patch_filename()) == from)
        {
            the_model->state->set_patch_filename (destination.getFullPathName());
            the_model->state->set_patch_name (name, false);
        }
    };

    if (target.existsAsFile())
        show_file_exists_dialog (target, move);
    else
        move (target);
}

void PresetDialogUix::delete_preset (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    if (! move_file_to_trash (file))
    {
        show_error ("Can't move " + path + " to the trash");
        return;
    }

    if (model->collections != nullptr)
        model->collections->remove_everywhere (file);
}

void PresetDialogUix::show_file_exists_dialog (const juce::File& file, std::function<void (juce::File)> action)
{
    if (auto* ui = dynamic_cast<TheUi*> (editor))
        ui->show_file_exists_dialog (file, std::move (action));
}

} // namespace tessaron
