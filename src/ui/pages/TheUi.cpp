#include "ui/pages/TheUi.h"

#include "model/Model.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/BuiltinWidgets.h"
#include "ui/framework/FileDropLayout.h"
#include "ui/framework/LookAndFeel.h"
#include "model/TheModel.h"
#include "engine/TheSynth.h"
#include "ui/widgets/LevelDisplay.h"
#include "ui/widgets/TessaronVisualizer.h"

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
    finish_construction();
    rebind();

    if (look_and_feel != nullptr)
        apply_editor_colours (*look_and_feel);

    apply_colours();
    build_uix_set();
    ready = true;
    set_constructed();
}

TheUi::~TheUi()
{
    log ("TheUi dtor ...");
    closing = true;
    juce::PopupMenu::dismissAllActiveMenus();
    Receiver::disconnect();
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

    master = new MasterLayout (this);
    add_widget ("ogl_master", master, true);
    add_widget ("main_rows", new FileDropLayout<V_Layout> (this, LayoutMargins {}), true);

    build_output_widgets();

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

void TheUi::build_output_widgets()
{
    auto the_model = std::dynamic_pointer_cast<TheModel> (model);
    auto out = the_model != nullptr ? the_model->out : nullptr;

    add_widget ("level_meter_L", new LevelDisplay (this, out != nullptr ? out->left_meter : nullptr), true);
    add_widget ("level_meter_R", new LevelDisplay (this, out != nullptr ? out->right_meter : nullptr), true);

    // The counters are atomics the audio thread writes; the lamp reads them on its timer.
    std::weak_ptr<TheOut> weak_out = out;
    add_widget ("clip_ind", new ClipIndicator (this, [weak_out] {
        auto o = weak_out.lock();
        return o != nullptr ? o->get_indicator() : 0;
    }), true);

    visualizer = new TessaronVisualizer (this);
    add_widget ("visualizer", visualizer, true);

    // INTERIM until the oscillator and global-controls pages exist: the editor itself hands the
    // visualizer the model's wavetable (again whenever it is applied) and the voices' scan data.
    if (the_model != nullptr)
    {
        visualizer->set_wavetable (the_model->get_wavetable());
        if (the_model->synth != nullptr)
            visualizer->set_source (the_model->synth->scan_data);

        the_model->_on_wave_table_applied.connect_async (this, [this] {
            if (visualizer != nullptr)
                if (auto m = std::dynamic_pointer_cast<TheModel> (model))
                    visualizer->set_wavetable (m->get_wavetable());
        });
    }
}

void TheUi::rebind()
{
    if (model != nullptr)
        kit->bind_syncables (juce::ValueTree(), model->param_registry);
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
        master->background_painter = [] (juce::Graphics& g, juce::Rectangle<int>) { g.fillAll (juce::Colour (0xff000000)); };
        return;
    }

    master->background_painter = [top = NamedColour ("gradient_top"), back = NamedColour ("panel_back_clr")] (
                                     juce::Graphics& g, juce::Rectangle<int> area) mutable
    {
        const auto w = (float) area.getWidth();
        const auto h = (float) area.getHeight();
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
