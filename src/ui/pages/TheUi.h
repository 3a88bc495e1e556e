#pragma once

#include "ui/framework/PluginUi.h"
#include "dsp/dynamics/PeakMeter.h"
#include "ui/framework/gl/OGL_Layout.h"

#include <functional>

namespace tessaron
{

class Model;
class PluginParam;
class SliderWidget;
class TessaronVisualizer;

// The editor-wide dialogs and the cable view: each page that needs one makes it.
class FileExistsDialog;
class SavePresetDialog;
class PresetDialog;
class CableView;

/** The instrument's editor: builds the kit "plugin_ui" from the embedded layout with its button
    kinds and its own widgets, binds the widgets to their parameters, builds its pages, paints the
    background through the OpenGL master layout "ogl_master" and follows the high-contrast setting
    tick by tick. */
class TheUi : public PluginUi
{
public:
    explicit TheUi (PluginProcessor& processor);
    ~TheUi() override;

    /** The button kinds of the layout text, in registration order. */
    static const juce::StringArray& button_kinds();

    /** The ids of the editor's own widgets, in registration order ("plugin_ui" first). */
    static const juce::StringArray& own_widget_ids();

    void add_widget (const juce::String& widget_id, juce::Component* component, bool owned);

    /** Builds the widgets, the kit and the pages, binds them and lays them out; once. The
        constructor calls it, except for an editor of the VST3 wrapper, which builds once it is
        first on a screen. */
    void build_content();
    /** True once build_content has run. */
    bool content_built = false;
    void parentHierarchyChanged() override;

    /** Binds every syncable widget again and rebuilds the page set. */
    void rebind() override;
    void on_editor_tick() override;
    void add_pages (UixSet& set) override;
    /** The labelled slider bound to the parameter; a tab page not built yet that holds it is
        built first. */
    juce::Component* find_param_widget (const juce::String& param_id) override;

    /** A right-button press on a slider bound to a modulatable parameter shows its cables. */
    void on_slider_mouse_down (juce::Component* labeled_slider, const juce::MouseEvent& e) override;
    /** A right-button release on a bound slider hides the cables. */
    void on_slider_mouse_up (juce::Component* labeled_slider, const juce::MouseEvent& e) override;

    /** Gives the master layout its background painter for the current colour mode. */
    void apply_colours();

    // The dialogs, each in its slot; the preset bar and the patch bar open them through these.
    /** Opens the preset browser in a new dialog on "ogl_master" (the one held before goes). */
    void show_preset_dialog();
    /** Takes the preset dialog off the screen and releases it. */
    void close_preset_dialog();
    bool is_preset_dialog_showing() const;
    /** What a press on the patch name does: closes a shown preset dialog, else opens one. */
    void toggle_preset_dialog();
    /** Opens a new save dialog (the one held before goes) for the preset file with the save
        action, after closing a shown preset dialog. */
    void show_save_preset_dialog (const juce::File& preset_file, std::function<void (juce::File)> save_action);
    /** The same for the current preset, saving through the model. */
    void show_save_preset_dialog();
    /** The one file-exists dialog, made on first use. */
    void show_file_exists_dialog (const juce::File& file, std::function<void (juce::File)> action);

    /** Brings up the tab page of that name (a page of any tabbed layout of the editor, e.g.
        "fil_tab" or "UNI_2_tab", with the tabs around it) or opens the dialog of that name (one
        of dialog_names()); logs "Cant show: <name>" and returns false when there is none. */
    bool show_named (const juce::String& name);
    static const juce::StringArray& dialog_names();

    /** The development switch: once the editor is on the screen, shows what
        TESSARON_UI_DEV_SHOW names (nothing when it is not set). Never set by the product; the
        screenshot tool sets it. */
    void show_requested_page();
    bool requested_page_shown = false;

    /** A boolean of the settings file; false when absent. */
    bool get_named_flag (const juce::String& key) const;

    std::shared_ptr<Model> model;
    std::shared_ptr<FileExistsDialog> file_exists_dialog;
    std::shared_ptr<SavePresetDialog> save_preset_dialog;
    std::shared_ptr<PresetDialog> preset_dialog;
    std::shared_ptr<CableView> cable_view;
    /** The oscillator visualizer "visualizer", owned by the kit. */
    TessaronVisualizer* visualizer = nullptr;
    bool ready = false;
    /** False until the tick has read the high-contrast setting, and again once the settings
        change. */
    bool contrast_setting_read = false;

    OGL_Layout* master = nullptr;
    juce::Component* last_focused = nullptr;

    /** What the cable-view page does with a slider's cables; empty until that page is built. */
    std::function<void (SliderWidget& anchor, const std::shared_ptr<PluginParam>& param)> show_cables_to;
    std::function<void()> hide_cables;

private:
    void register_button_kits();
    void build_widgets();
    /** The module strip and the curve and envelope widgets among the editor's own; null for
        other ids. */
    juce::Component* make_strip_or_curve_widget (const juce::String& widget_id);
    /** The editor's own display widgets of the bottom row and the keyboard; null for other ids. */
    juce::Component* make_display_widget (const juce::String& widget_id);
    void bind_widgets();
    /** The output meters, the clip lamp and the oscillator visualizer on the model's output,
        wavetable and scan trails. */
    void build_output_widgets();
    void hide_keyboard_curve_mirror();
};

} // namespace tessaron
