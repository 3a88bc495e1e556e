#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/pages/presets/AuthorEditor.h"
#include "ui/pages/presets/TagListWidget.h"

#include <functional>
#include <memory>

namespace tessaron
{

/** The overlay in which the user names the sound, sets its author and tags, picks a sub-folder
    of the user preset folder and saves. It decides the target file and hands it to the owner's
    save action; of its own it only creates a missing sub-folder. */
class SavePresetDialogBase : public V_Layout
{
public:
    explicit SavePresetDialogBase (PluginUi* editor);
    ~SavePresetDialogBase() override;

    /** Fills the fields for a save of the current sound whose preset file is given (it may be
        empty or lie outside the user presets) and shows the dialog; without an action nothing
        happens. */
    void show (const juce::File& preset_file, std::function<void (juce::File)> save_action);
    void close();
    void attach();
    bool is_attached() const;

    juce::String directory_text();
    juce::File target_file (const juce::String& name, const juce::String& directory);
    /** The file a save writes now: the state's patch name in the typed directory. */
    juce::File current_target_file();
    void update_save_buttons (const juce::String& name, const juce::String& directory);
    void refresh_save_buttons();
    void set_preset_name (const juce::String& name);
    void set_directory (const juce::String& name);
    void create_directory_if_missing();
    void generate_name();
    void show_directory_menu();
    juce::StringArray list_user_preset_subfolders();

    void on_cancel();
    void on_overwrite();
    void on_save_pressed();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** A sub-folder name as a setting may hold it: one legal folder name (no separator, no
        "." or "..", not absolute, not over-long), else empty. */
    static juce::String checked_subdir (const juce::String& stored);

    UiKit kit { "SavePresetDialog" };
    std::unique_ptr<TagsDialogUixBase> tags;
    std::unique_ptr<AuthorDialogUixBase> author;
    NamedColour background { "trans_dark" };
    float center_h = 0.6f;
    float center_w = 0.5f;
    std::function<void (juce::File)> on_save;
    bool was_attached = false;
    TheModel* model = nullptr;

private:
    juce::Component* find (const juce::String& id) const { return kit.find_component (id); }
    juce::String get_patch_name_text();
};

class SavePresetDialog : public SavePresetDialogBase
{
public:
    using SavePresetDialogBase::SavePresetDialogBase;
};

} // namespace tessaron
