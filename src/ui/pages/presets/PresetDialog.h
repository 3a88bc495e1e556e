#pragma once

#include "presets/PresetInfo.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/widgets/uix/UixBase.h"

#include <functional>

namespace tessaron
{

class PresetDialog;
class PresetCollectionGroup;

/** The page of the preset dialog: binds the dialog's filter lists, header and preset table to
    the model's preset browser, and acts on single presets (load, favourite, menu, rename,
    delete). Its look-ups resolve in the dialog's kit. */
class PresetDialogUix : public UixBase
{
public:
    PresetDialogUix (PluginUi& editor, TheModel& model, UiKit& dialog_kit);
    ~PresetDialogUix() override;

    UiKit& get_kit() override { return *kit; }

    void link_signals() override;
    void link_widgets() override;
    void sync_widgets() override;

    void update_header();
    void update_filter_slots();
    void link_filter_slots();
    void link_reset();

    // Actions on one preset, each by its file's full path.
    void load_preset_file (const juce::String& path, const juce::StringArray& skip_list);
    void toggle_favourite (const PresetInfo& entry);
    void show_preset_menu (const PresetInfo& entry, int index);
    /** Asks for a new name in an alert (Escape and CANCEL change nothing) and renames the file. */
    void rename_preset (const PresetInfo& entry, const juce::String& path, juce::Component* table_component);
    /** Renames to the entered name; a name that exists opens the file-exists dialog. */
    void rename_to (const PresetInfo& entry, const juce::String& path, const juce::String& entered);
    /** Moves the file to the trash and then drops it from every collection; a failed move
        changes nothing and is shown in the message line. */
    void delete_preset (const juce::String& path);
    void show_file_exists_dialog (const juce::File& file, std::function<void (juce::File)> action);

    UiKit* kit = nullptr;
};

/** The overlay in which the user browses the presets: four filter lists, the favourites switch,
    the reset button, the number of presets and the preset table, on a darkened cover of the
    editor's "ogl_master" from the fraction `top` of its height down to `bottom`. A press on the
    cover closes it; a rebuild of its kit while it is shown closes and shows it again. */
class PresetDialog : public V_Layout
{
public:
    explicit PresetDialog (PluginUi* editor);
    ~PresetDialog() override;

    void attach();
    void close();
    bool is_attached() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    UiKit kit { "PresetDialog" };
    std::unique_ptr<PresetDialogUix> page;
    juce::Component* ogl_master = nullptr;
    NamedColour background { "trans_dark" };
    bool was_attached = false;
    float top = 0.0f;
    float bottom = 0.0f;
};

} // namespace tessaron
