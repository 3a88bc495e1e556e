#include "ui/pages/TheUi.h"

#include "model/Model.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/BuiltinWidgets.h"
#include "ui/framework/FileDropLayout.h"
#include "ui/framework/LookAndFeel.h"
#include "ui/widgets/LabeledSlider.h"
#include "ui/widgets/SliderWidget.h"

namespace tessaron
{

namespace
{
/** The processor makes this editor when the interface is linked into the binary. */
[[maybe_unused]] const bool factory_installed = []
{
    editor_factory() = [] (PluginProcessor& processor) -> juce::AudioProcessorEditor* { return new TheUi (processor); };
    return true;
}();
} // namespace

const juce::StringArray& TheUi::button_kinds()
{
    static const juce::StringArray kinds { "Atv",  "Burger", "Power",  "SqrPowerBtn", "RoundedBtn", "RemoveBtn", "PauseBtn",
                                           "PrevBtn", "NextBtn", "PointBtn", "CircleBtn", "Gear",   "Refresh",
                                           "Reload", "Reset",  "Dice",   "Next",        "Prev",       "Link",      "vosk_logo" };
    return kinds;
}

const juce::StringArray& TheUi::own_widget_ids()
{
    static const juce::StringArray ids { "plugin_ui",         "ogl_master",      "main_rows",         "plugin_logo",
                                         "patch_layout",      "new_name",        "mpe_display",       "mpe_display_curve",
                                         "level_meter_L",     "level_meter_R",   "user_message",      "tooltips",
                                         "fx1_strip",         "visualizer",      "mouse_overlay",     "phi",
                                         "bit8",              "record_toggle",   "fav_icon",          "voice_indicator",
                                         "wave_drag",         "wt_wave_drag",    "clip_ind",          "main_adsr_display",
                                         "main_adsr_burger",  "sequencer_widget", "corner_resizer",   "wt_lock" };
    return ids;
}

TheUi::TheUi (PluginProcessor& processor)
    : PluginUi (processor, juce::File()),
      model (processor.get_model())
{
    log ("TheUi ctor");

    register_button_kinds();
    build_widgets();
    layout_reader->build_kit (*kit);
    // Sizes the editor and hands the reader its rebuild hooks.
    finish_construction();
    bind_widgets();
    build_uix_set();

    if (look_and_feel != nullptr)
        apply_editor_colours (*look_and_feel);

    apply_colours();
    ready = true;
    set_constructed();
}

TheUi::~TheUi()
{
    log ("TheUi dtor ...");
    closing = true;
    juce::PopupMenu::dismissAllActiveMenus();
    save_preset_dialog.reset();
    file_exists_dialog.reset();
    Receiver::disconnect();
    cable_view.reset();
    preset_dialog.reset();
}

void TheUi::register_button_kinds()
{
    // PLACEHOLDER until each button class exists: a box that shows the kind and its id.
    for (const auto& kind : button_kinds())
        layout_reader->register_widget (kind, [this, kind] { return new PlaceholderWidget (this, kind); });
}

void TheUi::add_widget (const juce::String& widget_id, juce::Component* component, bool owned)
{
    kit->add_component (widget_id, component, owned);
}

void TheUi::build_widgets()
{
    add_widget ("plugin_ui", this, false);

    master = new OGL_Layout (this, LayoutMargins {});
    add_widget ("ogl_master", master, true);
    add_widget ("main_rows", new FileDropLayout<V_Layout> (this, LayoutMargins {}), true);

    for (const auto& widget_id : own_widget_ids())
    {
        if (kit->find_component (widget_id) != nullptr)
            continue;

        if (widget_id == "patch_layout")
            add_widget (widget_id, new FileDropLayout<H_Layout> (this, LayoutMargins {}), true);
        else // PLACEHOLDER until the widget's class exists.
            add_widget (widget_id, new PlaceholderWidget (this, widget_id), true);
    }
}

void TheUi::bind_widgets()
{
    if (model != nullptr)
        kit->bind_syncables (juce::ValueTree(), model->param_registry);
}

void TheUi::rebind()
{
    bind_widgets();
    // PLACEHOLDER: the file-exists and save-preset dialogs are laid out again here once they exist.
    build_uix_set();
}

void TheUi::add_pages (UixSet&)
{
    // Each page joins at its place in the fixed order as it is built: MainTabUix, SaveUix,
    // UndoUix, OtherUix, AuthorUix, ModSysUix, OscUix, BlockStripUix, TheSetupUix, PresetUix,
    // CableViewUix, PathUix, FilterUix.
}

juce::Component* TheUi::find_param_widget (const juce::String& param_id)
{
    if (model == nullptr || model->param_registry == nullptr)
        return nullptr;

    return find_labeled_slider<LabeledSlider> (model->param_registry->get_param (param_id));
}

void TheUi::on_slider_mouse_down (juce::Component* labeled_slider, const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<LabeledSlider*> (labeled_slider);
    if (slider == nullptr || ! e.mods.isRightButtonDown())
        return;

    const auto param = slider->get_synced_param();
    if (param == nullptr || ! param->def.modulatable || slider->slider == nullptr)
        return;

    if (show_cables_to)
        show_cables_to (*slider->slider, param);
}

void TheUi::on_slider_mouse_up (juce::Component* labeled_slider, const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<LabeledSlider*> (labeled_slider);
    if (slider == nullptr || ! e.mods.isRightButtonDown() || slider->get_synced_param() == nullptr)
        return;

    if (hide_cables)
        hide_cables();
}

bool TheUi::get_named_flag (const juce::String& key) const
{
    auto* settings = get_settings();
    return settings != nullptr && settings->getBoolValue (key, false);
}

void TheUi::apply_colours()
{
    if (master == nullptr)
        return;

    if (high_contrast)
    {
        master->background_painter = [] (juce::Graphics& g, OGL_Layout&) { g.fillAll (juce::Colour (0xff000000)); };
        return;
    }

    master->background_painter = [top = NamedColour ("gradient_top"), back = NamedColour ("panel_back_clr")] (
                                     juce::Graphics& g, OGL_Layout& layout) mutable
    {
        const auto w = (float) layout.getWidth();
        const auto h = (float) layout.getHeight();
        g.setGradientFill (juce::ColourGradient (top.colour(), w * 0.5f, 0.0f, back.colour(), w * 0.5f, h, true));
        g.fillAll();
    };
}

void TheUi::on_editor_tick()
{
    if (! ready)
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != last_focused)
    {
        last_focused = focused;
        auto* layoutable = as_layoutable (focused);

        if (layoutable == nullptr)
            return;

        if (focused->getName().isEmpty())
            grabKeyboardFocus();
    }

    const bool wanted = get_named_flag ("HighContrastMode");

    if (wanted != high_contrast)
    {
        high_contrast = wanted;
        apply_colours();
        apply_alpha (true);
        ColourRegistry::set_high_contrast (wanted);
        if (colour_updater != nullptr)
            colour_updater->reload();
        repaint();
    }
}

} // namespace tessaron
