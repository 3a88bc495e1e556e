/*
 * Moves presets and packs between the disk and the model: saving, stepping through the browser's
 * list, importing, exporting and taking dropped files. Stepping ends in `load_preset_path`, which
 * meets the load chooser and preset drops in `import_preset`, the one place here that loads a
 * preset file and reports the outcome. The folders used for import and export are remembered in
 * the model and start the next chooser. A posted message or the save dialog's answer reaches the
 * page through a weak reference, since the page may be gone by then.
 */
#include "ui/pages/presets/SaveUix.h"

#include "foundation/files/DataFolders.h"
#include "model/TheModel.h"
#include "presets/Packs.h"
#include "presets/PresetInfo.h"
#include "state/StateIds.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/pages/TheUi.h"
#include "ui/pages/TopRowDialogs.h"
#include "ui/widgets/buttons/ActionButtons.h"

namespace tessaron
{

namespace
{
/** "*.tessaron" for the preset extensions, joined with ";". */
juce::String preset_patterns()
{
    juce::StringArray patterns;
    for (const auto& extension : preset_file_extensions())
        patterns.add ("*" + extension);
    return patterns.joinIntoString (";");
}
} // namespace

// Wraps a function for a later call: it runs only if the page still exists at that time and does
// nothing otherwise. The page comes in as an argument, so the function needs no pointer of its
// own.
std::function<void()> SaveUix::on_page (SaveUix& page, std::function<void (SaveUix&)> function)
{
    juce::WeakReference<Receiver> weak (&page);
    return [weak, function = std::move (function)] {
        if (auto* alive = dynamic_cast<SaveUix*> (weak.get()))
            function (*alive);
    };
}

SaveUix::SaveUix (TheUi& editor_ui, TheModel& model_)
    : TheUixBase (editor_ui, model_),
      ui (editor_ui),
      the_model (model_)
{
}

PageFileChooser& SaveUix::chooser_in_editor()
{
    // The choosers open inside the editor, at its scale, and not as windows of their own.
    auto* master = ui.kit != nullptr ? ui.kit->find_component ("ogl_master") : nullptr;
    // Looked up again for each chooser; without a kit or an "ogl_master" the ui itself is the
    // parent.
    chooser.parent = master != nullptr ? master : static_cast<juce::Component*> (&ui);
    return chooser;
}

SaveUix::~SaveUix()
{
    Receiver::disconnect();
}

//==============================================================================
void SaveUix::on_timer()
{
    // A state without the property counts as saved.
    const bool dirty = (bool) the_model.state->parts.getProperty (ids::dirty, false);
    // Compared as it stands: a String made here would be an allocation on every tick.
    const char* const colour = dirty ? "save_alert" : "shade5";

    // A layout without the button was reported when the page connected it.
    auto* button = save_button.getComponent();
    // The colour's name doubles as the record of what was last shown, so an unchanged state ends
    // the tick here without a repaint. Colour and border must therefore keep changing together.
    if (button == nullptr || button->text_clr.name == colour)
        return;

    button->text_clr.name = colour;
    button->border_strength = dirty ? 2.0f : 1.0f;
    button->repaint();
}

void SaveUix::link_state()
{
    the_model.state->_on_patch_name_change.connect_async (this, [this] {
        set_label_text ("patch_name", the_model.state->get_patch_name());
    });
}

void SaveUix::link_widgets()
{
    // Kept so that the timer needs no lookup by id; null when the id is missing or names another
    // type of component.
    save_button = dynamic_cast<TextActionButton*> (find ("save_patch"));
    on_mouse_down ("save_patch", [this] { save_preset(); });
    on_text_entered ("patch_name", [this] (const juce::String& text) { set_patch_name (text); });
    on_mouse_down ("patch_burger", [this] { show_presets_menu(); });
    // Left button only: the right one opens a menu on the same control in `PresetUix`.
    on_left_mouse_down ("init", [this] { on_init_clicked(); });
    on_mouse_down ("patch_prev", [this] { load_previous_preset(); });
    on_mouse_down ("patch_next", [this] { load_next_preset(); });

    if (auto* rows = get_typed<FileDropLayout<V_Layout>> ("main_rows"))
    {
        rows->accept_files = [] (const juce::StringArray& paths) { return is_drop_interesting (paths); };
        rows->files_text = [] (const juce::StringArray& paths) { return drop_text (paths); };
        // The rows may hold this callback longer than the page lives, hence the weak reference;
        // the two above call static functions and need no page.
        rows->on_files_dropped = [weak = juce::WeakReference<Receiver> (this)] (const juce::StringArray& paths) {
            if (auto* page = dynamic_cast<SaveUix*> (weak.get()))
                page->on_files_dropped (paths);
        };
    }
}

void SaveUix::sync_widgets()
{
    set_label_text ("patch_name", the_model.state->get_patch_name());
    set_label_not_editable ("patch_name");
}

//==============================================================================
void SaveUix::save_preset()
{
    // The preset dialog gives way first, so that the two dialogs are not open together.
    auto& dialogs = top_row_dialogs();
    if (dialogs.is_preset_dialog_shown (ui))
        dialogs.close_preset_dialog (ui);

    // The dialog keeps the action and may call it when the page is gone; nothing is saved then.
    juce::WeakReference<Receiver> weak (this);
    dialogs.open_save_dialog (ui, the_model.get_patch_file(), [weak] (const juce::File& file) {
        if (auto* page = dynamic_cast<SaveUix*> (weak.get()))
            page->on_preset_saved (file);
    });
}

void SaveUix::on_preset_saved (const juce::File& file)
{
    the_model.save_patch_file (file);
}

void SaveUix::on_init_clicked()
{
    the_model.load_init_patch ({});

    // Posted, so it runs after messages already waiting, including ones the load may have queued;
    // an unsaved mark they set is cleared as well.
    juce::MessageManager::callAsync (on_page (*this, [] (SaveUix& page) { page.the_model.state->set_unsaved (false); }));
}

// Treats the list as a ring and compares paths without regard to case. For A, B, C the next after
// C is A and the one before A is C. A current path that is not in the list gives A going forward
// and C going back, and an empty list gives an empty path. If a path occurs twice, the first match
// decides.
juce::String SaveUix::neighbour_path (const juce::StringArray& list, const juce::String& current, bool next)
{
    if (list.isEmpty())
        return {};

    const int last = list.size() - 1;

    for (int i = 0; i <= last; ++i)
        if (list[i].equalsIgnoreCase (current))
            return next ? list[i == last ? 0 : i + 1] : list[i == 0 ? last : i - 1];

    return next ? list[0] : list[last];
}

void SaveUix::load_previous_preset()
{
    juce::StringArray list;
    for (const auto& info : the_model.preset_browser->get_shown())
        list.add (info->file.getFullPathName());

    // An empty list yields an empty path here, which `load_preset_path` ignores.
    load_preset_path (neighbour_path (list, the_model.get_patch_file().getFullPathName(), false));
}

void SaveUix::load_next_preset()
{
    juce::StringArray list;
    for (const auto& info : the_model.preset_browser->get_shown())
        list.add (info->file.getFullPathName());

    load_preset_path (neighbour_path (list, the_model.get_patch_file().getFullPathName(), true));
}

void SaveUix::load_preset_path (const juce::String& path)
{
    // `juce::File` expects an absolute path, so a relative one is dropped before the file is
    // built.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    import_preset (file, {});
    the_model.preset_browser->select_location_of (file, false, false);
}

//==============================================================================
juce::File SaveUix::chooser_start_folder() const
{
    // The remembered folder may have been moved or deleted since, so it is checked at each use.
    const auto remembered = the_model.UiState.preset_folder.get();
    if (remembered != juce::File() && remembered.isDirectory())
        return remembered;

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void SaveUix::remember_folder_of (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (folder.isDirectory())
        the_model.UiState.preset_folder.set (folder);
}

bool SaveUix::import_preset (const juce::File& file, const juce::StringArray& skip_list)
{
    const bool loaded = the_model.load_patch_file (file, skip_list, [] {});

    if (loaded)
        log ("Preset " + the_model.state->get_patch_name() + " has been imported from " + file.getFullPathName());
    else
        show_error ("Can't load file " + file.getFullPathName());

    // Remembered after a failed load as well, so that the next chooser opens where the file was
    // picked.
    remember_folder_of (file);
    return loaded;
}

void SaveUix::load_preset_dialog (const juce::StringArray& skip_list)
{
    chooser_in_editor().launch ({ "Load Preset", chooser_start_folder(), preset_patterns(), false, false },
                                [this, skip_list] (const juce::File& file) {
        // A cancelled chooser gives an empty file. The extension is tested here too, ignoring
        // case, and a file with another one is passed over without a message.
        if (file != juce::File() && preset_file_extensions().contains (file.getFileExtension(), true))
            import_preset (file, skip_list);
    });
}

void SaveUix::export_state()
{
    const auto name = the_model.state->get_patch_name();
    // The suggestion avoids existing files: with "Pad" taken, the name offered is "Pad (2)".
    const auto suggested = chooser_start_folder().getNonexistentChildFile (name, preset_file_extension, true);

    // The last two values ask the chooser to write a file and to pick a folder: true, false here;
    // false, false for opening; false, true for the folder in `create_pack`.
    chooser_in_editor().launch ({ "Save Patch " + name, suggested, "*" + juce::String (preset_file_extension), true, false },
                                [this] (const juce::File& file) {
        if (file == juce::File())
            return;

        // A failed write has put its own error on the message line.
        if (the_model.save_patch_file (file))
            show_message ("Current state has been exported as file '" + file.getFullPathName() + "'");

        remember_folder_of (file);
    });
}

void SaveUix::install_pack_file (const juce::File& file)
{
    const auto result = install_pack_reporting (file);

    if (result.ok())
        show_message (result.message());
    else
        show_error (result.error);
}

void SaveUix::choose_and_install_pack()
{
    const juce::String extension (pack_file_extension);
    chooser_in_editor().launch ({ "Select a " + extension + " file.", get_downloads_dir(), "*" + extension, false, false },
                                [this] (const juce::File& file) {
        if (file != juce::File())
            install_pack_file (file);
    });
}

// Works in two rounds: the first chooser picks the preset folder, the pack is built from it, and a
// second chooser asks where to store the result. Cancelling the first builds nothing, and a failed
// build ends with its error before the second opens.
void SaveUix::create_pack()
{
    chooser_in_editor().launch ({ "Select a directory containing the presets.", get_user_presets_dir(), "*", false, true },
                                [this] (const juce::File& folder) {
        if (folder == juce::File())
            return;

        // Qualified, because the member of the same name hides the free function.
        const auto made = tessaron::create_pack (folder);
        if (made.error.isNotEmpty())
            return show_error (made.error);

        const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        // Without a desktop folder the second chooser gets an empty suggestion.
        const auto suggested = desktop.isDirectory() ? desktop.getChildFile (made.file.getFileName()) : juce::File();
        const auto pack = made.file;

        // The second chooser replaces the first, whose callback this is: run it once that one
        // has returned.
        juce::MessageManager::callAsync (on_page (*this, [pack, suggested] (SaveUix& page) {
            page.chooser_in_editor().launch ({ "Select a location to store the pack.", suggested, "*", true, false },
                                             [&page, pack] (const juce::File& target) {
                // Cancelled: the pack stays in the renders folder.
                if (target != juce::File())
                    page.store_pack (pack, target);
            });
        }));
    });
}

void SaveUix::store_pack (const juce::File& pack, const juce::File& target)
{
    const auto done = "Successfully created pack " + pack.getFileName();

    // Chosen where it already is: nothing to copy, and the pack must stay.
    if (target == pack)
        return show_message (done);

    // The built pack is deleted only after a successful copy; a failed one leaves it where it was
    // made.
    if (! pack.copyFileTo (target))
        return show_error ("Can't copy the pack " + pack.getFullPathName() + " to " + target.getFullPathName());

    pack.deleteFile();
    show_message (done);
}

//==============================================================================
bool SaveUix::is_drop_interesting (const juce::StringArray& paths)
{
    return is_preset_drop (paths) || is_pack_drop (paths);
}

juce::String SaveUix::drop_text (const juce::StringArray& paths)
{
    // The order of these tests must match `on_files_dropped`, so that the text names what the drop
    // will do.
    if (is_preset_drop (paths))
        return "DROP TO LOAD PRESET";
    if (is_pack_drop (paths))
        return "DROP TO INSTALL PACK";
    return "INVALID FILE";
}

// Takes the first path only, whatever else was dropped with it; paths of neither kind are passed
// over in silence.
void SaveUix::on_files_dropped (const juce::StringArray& paths)
{
    if (is_preset_drop (paths))
        import_preset (juce::File (paths[0]), {});
    else if (is_pack_drop (paths))
        install_pack_file (juce::File (paths[0]));
}

} // namespace tessaron
