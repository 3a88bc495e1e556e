/*
 * Runs the save overlay: it turns a patch name and a sub-folder text into one target file and
 * passes that file to the action given to `show`. The name lives in the model's state and the
 * sub-folder only in the "directory" label, so a save works the target out afresh from these two.
 * Edits of either field pass through `update_save_buttons`, which asks the disk whether the target
 * already exists. `show` must come before a save, since without `on_save` the save buttons merely
 * close the dialog.
 */
#include "ui/pages/presets/SavePresetDialog.h"

#include "foundation/files/UserFile.h"
#include "foundation/files/DataFolders.h"
#include "foundation/files/FileHelper.h"
#include "foundation/files/Settings.h"
#include "foundation/app/TheLog.h"
#include "model/TheModel.h"
#include "presets/PresetNameGenerator.h"
#include "ui/framework/kit/ResourceImage.h"
#include "ui/pages/presets/DialogKit.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

namespace
{
const char* const name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789.+-";
// Differs from the name set only by the missing dot.
const char* const directory_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz _0123456789+-";
} // namespace

SavePresetDialogBase::SavePresetDialogBase (PluginUi* editor_ui)
    : V_Layout (editor_ui, LayoutMargins {})
{
    auto the_model = editor_ui != nullptr ? get_the_model (*editor_ui) : nullptr;
    // A plain pointer that does not own the model. It stays null without an editor, and `tags` and
    // `author` then stay null too.
    model = the_model.get();
    if (model != nullptr)
    {
        tags = std::make_unique<TagsDialogUixBase> (*editor_ui, *model, kit);
        author = std::make_unique<AuthorDialogUixBase> (*editor_ui, *model, kit);
    }

    add_float_param ("center_h", &center_h);
    add_float_param ("center_w", &center_w);

    kit.add_component ("SavePresetDialog", this, false);
    kit.add_component ("new_name", new ImageActionButton (editor_ui, load_binary_image ("new_name_png"), 0.8f, 0.9f, 1.0f), true);
    kit.add_component ("tags0", new TagListWidget (editor_ui), true);
    kit.add_component ("tags1", new TagListWidget (editor_ui), true);

    build_dialog_kit<SavePresetDialogBase> (*this, editor_ui,
                                            { { "cancel", &SavePresetDialogBase::on_cancel },
                                              { "overwrite", &SavePresetDialogBase::on_overwrite },
                                              { "save", &SavePresetDialogBase::on_save_pressed } },
                                            [this] (bool was_shown) {
        if (was_shown)
            attach();
    });

    // Both parts were given the kit before the components above were in it, so they are linked
    // only now. Without a model both are null and skipped.
    for (auto* part : { static_cast<UixBase*> (tags.get()), static_cast<UixBase*> (author.get()) })
    {
        if (part == nullptr)
            continue;
        part->link_state();
        part->link_signals();
        part->link_widgets();
        part->sync_widgets();
    }

    auto* preset = kit.get_or_fail<TextLabel> ("preset");
    auto* directory = kit.get_or_fail<TextLabel> ("directory");

    if (preset != nullptr && model != nullptr)
    {
        preset->set_text (model->state->get_patch_name());
        // The connection belongs to the dialog and may outlive the label, so the label is reached
        // through a safe pointer.
        juce::Component::SafePointer<TextLabel> safe (preset);
        model->state->_on_patch_name_change.connect (this, [this, safe] {
            if (safe != nullptr && model != nullptr)
                safe->set_text (model->state->get_patch_name());
        });
        preset->allowed_chars = name_characters;
        preset->max_len = 36.0f;
    }

    if (directory != nullptr)
    {
        // Typing moves the buttons with the text handed over by the signal; entering a text reads
        // the label again.
        directory->_on_text_changed.connect (this, [this] (juce::String typed) {
            update_save_buttons (get_patch_name_text(), typed.trim());
        });
        directory->_on_new_text_entered.connect (this, [this] (juce::String) { refresh_save_buttons(); });
        directory->allowed_chars = directory_characters;
        directory->max_len = 30.0f;
    }

    if (preset != nullptr)
    {
        // While a name is being typed only the buttons follow it. The state takes the name once it
        // is entered, and it is the state's name that a save uses.
        preset->_on_text_changed.connect (this,
                                          [this] (juce::String typed) { update_save_buttons (typed.trim(), directory_text()); });
        preset->_on_new_text_entered.connect (this, [this] (juce::String entered) { set_preset_name (entered); });
    }

    if (auto* button = kit.get_layoutable_or_fail ("new_name"))
        button->observer._on_mouse_down.connect (this, [this] { generate_name(); });
    if (auto* burger = kit.get_layoutable_or_fail ("dir_burger"))
        burger->observer._on_mouse_down.connect (this, [this] { show_directory_menu(); });
}

SavePresetDialogBase::~SavePresetDialogBase()
{
    // Signals are cut first, so no callback reaches the dialog while its parts are being torn
    // down.
    Receiver::disconnect();
    tags.reset();
    author.reset();
    close();
}

juce::String SavePresetDialogBase::get_patch_name_text()
{
    return model != nullptr ? model->state->get_patch_name() : juce::String();
}

bool SavePresetDialogBase::is_attached() const
{
    return dialog_covers_master (*this, editor);
}

juce::String SavePresetDialogBase::checked_subdir (const juce::String& stored)
{
    const auto name = stored.trim();
    // Apart from the trimmed ends a name is taken whole or not at all; a refused one gives empty
    // text and is not repaired. The length is counted in UTF-8 bytes: 200 two-byte letters make
    // 400 bytes and are refused, though they are only 200 characters.
    if (child_file_of (get_user_presets_dir(), name) == juce::File() || juce::File::isAbsolutePath (name)
        || name.getNumBytesAsUTF8() > 255)
        return {};

    // Control characters are refused too, such as a tab between two words; a tab at either end has
    // already gone with the trim.
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return {};

    return name;
}

juce::String SavePresetDialogBase::directory_text()
{
    if (auto* label = dynamic_cast<TextLabel*> (find ("directory")))
        return label->text.trim();
    return {};
}

// An empty or refused directory means the user preset folder itself. A name such as "Pad 2.1" may
// hold dots, so only the preset extension counts as one: it is added unless the name already ends
// with it.
juce::File SavePresetDialogBase::target_file (const juce::String& name, const juce::String& directory)
{
    auto folder = get_user_presets_dir();
    // An existing sub-folder is matched whatever its letter case, so no twin of it is made.
    if (const auto sub = checked_subdir (directory); sub.isNotEmpty())
        folder = child_folder_matching_case (folder, sub);

    const juce::String extension (preset_file_extension);
    return child_file_of (folder, name.endsWith (extension) ? name : name + extension);
}

juce::File SavePresetDialogBase::current_target_file()
{
    return target_file (get_patch_name_text(), directory_text());
}

// Keeps the buttons in step with `on_save_pressed`. For a free target the save button reads "SAVE"
// and "overwrite" is hidden; for an existing file "overwrite" appears and the other reads
// "VERSIONIZE", because it then writes under an unused sibling name. Name and directory are
// parameters so that text still being typed can be judged.
void SavePresetDialogBase::update_save_buttons (const juce::String& name, const juce::String& directory)
{
    const auto target = target_file (name, directory);
    const bool exists = target.getFullPathName().isNotEmpty() && target.existsAsFile();

    if (auto* overwrite = find ("overwrite"))
        overwrite->setVisible (exists);
    if (auto* save = dynamic_cast<TextActionButton*> (find ("save")))
        save->set_text (exists ? "VERSIONIZE" : "SAVE");
}

void SavePresetDialogBase::refresh_save_buttons()
{
    update_save_buttons (get_patch_name_text(), directory_text());
}

void SavePresetDialogBase::set_preset_name (const juce::String& name)
{
    if (model != nullptr)
        model->state->set_patch_name (name, true);
    // Comes after the state is set, because the refresh reads the name back from it.
    refresh_save_buttons();
}

void SavePresetDialogBase::set_directory (const juce::String& name)
{
    if (auto* label = dynamic_cast<TextLabel*> (find ("directory")))
        label->set_text (name);
    refresh_save_buttons();
}

void SavePresetDialogBase::show (const juce::File& preset_file, std::function<void (juce::File)> save_action)
{
    if (! save_action)
        return;

    auto subdir = TheModel::get_user_preset_subdir (preset_file);
    // For the answer "<>" the sub-folder kept in the settings is offered instead. With no
    // settings, or with a stored name that is refused, the field stays empty and the save goes to
    // the user preset folder itself.
    if (subdir == "<>")
    {
        // The setting is outside input: only a single legal folder name is taken.
        auto* settings = editor != nullptr ? editor->get_settings() : nullptr;
        subdir = checked_subdir (settings != nullptr ? settings->getValue (setting_keys::last_user_preset_subdir)
                                                     : juce::String());
    }

    if (auto* label = dynamic_cast<TextLabel*> (find ("directory")))
        label->set_text (subdir);
    on_save = std::move (save_action);
    refresh_save_buttons();
    if (author != nullptr)
        author->refresh();
    attach();
}

void SavePresetDialogBase::attach()
{
    cover_master_with (*this, editor);
}

void SavePresetDialogBase::close()
{
    uncover_master (*this, editor);
}

void SavePresetDialogBase::on_save_pressed()
{
    if (on_save)
    {
        // The disk is asked again here, since files may have come or gone after the buttons were
        // last refreshed.
        auto file = current_target_file();
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            file = FileHelper::get_unused_sibling (file);

        // An empty file means that no target could be formed; the dialog then closes without
        // calling the action.
        if (file != juce::File())
        {
            create_directory_if_missing();
            // A copy: the action may replace this dialog.
            auto action = on_save;
            // Closing needs the live dialog, so it comes before the action, after which no member
            // is touched.
            close();
            action (file);
            return;
        }
    }
    close();
}

void SavePresetDialogBase::on_overwrite()
{
    if (on_save)
    {
        create_directory_if_missing();
        // The action and the target are both taken before closing, so the call below works on
        // locals alone.
        auto action = on_save;
        const auto file = current_target_file();
        close();
        action (file);
        return;
    }
    close();
}

void SavePresetDialogBase::on_cancel()
{
    close();
}

// A press on the overlay itself counts as cancelling: it closes without saving.
void SavePresetDialogBase::mouseDown (const juce::MouseEvent&)
{
    close();
}

void SavePresetDialogBase::paint (juce::Graphics& g)
{
    g.fillAll (background.colour());
}

// Picks the folder just as `target_file` does. The two must stay in step, or the action could be
// given a file whose folder does not exist. With no sub-folder it is the user preset folder itself
// that is created when missing.
void SavePresetDialogBase::create_directory_if_missing()
{
    auto folder = get_user_presets_dir();
    if (const auto sub = checked_subdir (directory_text()); sub.isNotEmpty())
        folder = child_folder_matching_case (folder, sub);

    if (folder != juce::File() && ! folder.isDirectory())
    {
        log_static ("Create subdir in User Presets:  " + folder.getFullPathName());
        folder.createDirectory();
    }
}

void SavePresetDialogBase::generate_name()
{
    if (tags == nullptr)
        return;

    // With the right button down the suggestions come as a menu whose choice sets the name;
    // otherwise one name is generated straight away.
    if (UixBase::is_right_button_down())
    {
        auto menu = tags->make_name_suggestion_menu ([this] (const juce::String& name) { set_preset_name (name); });
        tags->show_popup_menu (menu, find ("new_name"), 1);
        return;
    }

    // The generator is built and trained anew for each press, so no training is kept between
    // names.
    PresetNameGenerator generator;
    generator.train_on_corpus (preset_name_corpus());
    set_preset_name (shorten_to_words (generator.generate_name (0.0f), 25));
}

juce::StringArray SavePresetDialogBase::list_user_preset_subfolders()
{
    juce::StringArray names;
    for (const auto& folder : FileHelper::list_subfolders_sorted (get_user_presets_dir()))
    {
        // Names are listed in upper case, so "Bass" and "BASS" make one entry. Choosing it still
        // finds an existing folder, since `target_file` matches without regard to case.
        const auto name = folder.getFileName().toUpperCase();
        if (! names.contains (name))
            names.add (name);
    }
    return names;
}

void SavePresetDialogBase::show_directory_menu()
{
    if (tags == nullptr)
        return;

    // The menu can outlive the dialog; the items that set the directory then do nothing.
    juce::Component::SafePointer<SavePresetDialogBase> safe (this);
    juce::PopupMenu menu;
    menu.addItem ("USER PRESETS/", [safe] {
        if (safe != nullptr)
            safe->set_directory ({});
    });
    for (const auto& name : list_user_preset_subfolders())
        if (name.isNotEmpty())
            menu.addItem (name, [safe, name] {
                if (safe != nullptr)
                    safe->set_directory (name);
            });
    menu.addSeparator();
    menu.addItem ("REVEAL USER PRESETS DIR", [] {
        // The desktop's opener with the folder itself; no shell.
        const auto folder = get_user_presets_dir();
        if (folder.isDirectory())
            if (auto& opener = UixBase::file_opener())
                opener (folder);
    });

    tags->show_popup_menu (menu, nullptr, 1);
}

} // namespace tessaron
