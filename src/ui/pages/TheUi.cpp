#include "ui/pages/TheUi.h"

#include "ui/pages/FilterUix.h"
#include "ui/pages/OscUix.h"

#include "foundation/text/NameLookups.h"
#include "model/Model.h"
#include "model/TheModel.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/framework/layout/DeferredContent.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/kit/RadialBackground.h"
#include "ui/pages/modulation/CableViewUix.h"
#include "ui/pages/modulation/ModSysUix.h"
#include "ui/pages/presets/AuthorUix.h"
#include "ui/pages/presets/PresetUix.h"
#include "ui/pages/presets/SaveUix.h"
#include "ui/pages/UndoUix.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/buttons/ButtonKits.h"
#include "ui/widgets/displays/LevelDisplay.h"
#include "ui/widgets/modulation/AnalogADSRWidget.h"
#include "ui/widgets/modulation/BlockStripWidget.h"
#include "ui/pages/blocks/BlockStripUix.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"
#include "engine/TheSynth.h"
#include "ui/widgets/displays/ClipIndicator.h"
#include "ui/widgets/SimpleListBox.h"
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "ui/pages/MainTabUix.h"
#include "ui/pages/OtherUix.h"
#include "ui/pages/modulation/PathUix.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/pages/TheSetupUix.h"
#include "ui/pages/presets/FileExistsDialog.h"
#include "ui/pages/presets/PresetDialog.h"
#include "ui/pages/presets/SavePresetDialog.h"

namespace tessaron
{

namespace
{
/** The processor makes this editor when the interface is linked into the binary. */
[[maybe_unused]] const bool factory_installed = [] {
    editor_factory() = [] (PluginProcessor& processor) -> juce::AudioProcessorEditor* { return new TheUi (processor); };
    return true;
}();
} // namespace

const juce::StringArray& TheUi::button_kinds()
{
    return button_kit_names();
}

const juce::StringArray& TheUi::own_widget_ids()
{
    static const juce::StringArray ids {
        "plugin_ui",        "ogl_master",        "main_rows",      "plugin_logo",   "patch_layout", "new_name",
        "mpe_display",      "mpe_display_curve", "level_meter_L",  "level_meter_R", "user_message", "tooltips",
        "fx1_strip",        "visualizer",        "mouse_overlay",  "phi",           "bit8",         "record_toggle",
        "fav_icon",         "voice_indicator",   "wave_drag",      "wt_wave_drag",  "clip_ind",     "main_adsr_display",
        "main_adsr_burger", "sequencer_widget",  "corner_resizer", "wt_lock",       "dests"
    };
    return ids;
}

TheUi::TheUi (PluginProcessor& processor)
    : PluginUi (processor, juce::File()),
      model (processor.get_model())
{
    log ("TheUi ctor");

    // Through the VST3 wrapper a host's hasEditor() makes a whole editor only to destroy it at
    // once. There the widgets, pages, pictures and OpenGL context wait until the editor is on a
    // screen. Its size is settled now from the layout's aspect ratio alone, exactly as a built
    // editor's, so the build changes nothing the host has read.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_VST3)
    {
        kit->aspect_ratio = layout_reader->aspect_ratio_of (kit->id, kit->aspect_ratio);
        set_plugin_dim();
        return;
    }

    build_content();
}

void TheUi::build_content()
{
    if (content_built)
        return;
    content_built = true;

    // The parts behind the tabs not in front wait until they are first shown.
    DeferredBuildHold hold (*this);

    register_button_kits();
    build_widgets();
    layout_reader->build_kit (*kit);
    hide_keyboard_curve_mirror();
    // An editor not yet placed is sized here; a placed one keeps the size it has.
    if (hierarchy_change_count == 0)
        finish_construction();
    else
    {
        finish_construction_hooks();
        resized();
    }
    bind_widgets();
    build_uix_set();

    if (look_and_feel != nullptr)
        apply_editor_colours (*look_and_feel);

    apply_colours();
    _on_settings_changed.connect (this, [this] { contrast_setting_read = false; });
    ready = true;
    set_constructed();
}

void TheUi::parentHierarchyChanged()
{
    // The size first (a content scale the host set while the wrapper was off the screen sizes
    // the editor here), then the content, built and laid out once at the size it is shown at.
    PluginUi::parentHierarchyChanged();

    if (! content_built && ! closing && getPeer() != nullptr)
        build_content();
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

void TheUi::register_button_kits()
{
    tessaron::register_button_kits (*layout_reader, this, [this] { return new ATVSlider (this); });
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

    build_output_widgets();

    for (const auto& widget_id : own_widget_ids())
    {
        if (kit->find_component (widget_id) != nullptr)
            continue;

        if (widget_id == "patch_layout")
            add_widget (widget_id, new FileDropLayout<H_Layout> (this, LayoutMargins {}), true);
        else if (auto* own = make_strip_or_curve_widget (widget_id))
            add_widget (widget_id, own, true);
        else if (auto* display = make_display_widget (widget_id))
            add_widget (widget_id, display, true);
        else // PLACEHOLDER until the widget's class exists.
            add_widget (widget_id, new PlaceholderWidget (this, widget_id), true);
    }
}

juce::Component* TheUi::make_strip_or_curve_widget (const juce::String& widget_id)
{
    auto* the_model = dynamic_cast<TheModel*> (model.get());

    if (widget_id == "fx1_strip" && the_model != nullptr)
        return new BlockStripWidget (this, "Click to add a MODULE for FX.", the_model->get_fx_chain());

    if (widget_id == "sequencer_widget" && the_model != nullptr)
        return new SequencerWidget (*this, the_model->get_sequencer(), SequencerWidget::Build::on_first_show);

    if (widget_id == "main_adsr_display" && model != nullptr)
        return new AnalogADSRWidget2 (this, model->param_registry, "z00_main_adsr");

    // The main envelope's destinations; the modulation page fills it.
    if (widget_id == "dests")
        return new SimpleListBox (this);

    // A read-only mirror: no tree and no undo manager until the keyboard page lends it its curve.
    if (widget_id == "mpe_display_curve")
        return new LinearCurveWidget (this, juce::ValueTree(), "UNI_KBD_CURVE", nullptr);

    return nullptr;
}

void TheUi::build_output_widgets()
{
    auto the_model = std::dynamic_pointer_cast<TheModel> (model);
    auto out = the_model != nullptr ? the_model->out : nullptr;

    add_widget ("level_meter_L", new LevelDisplay (this, out != nullptr ? out->left_meter : nullptr), true);
    add_widget ("level_meter_R", new LevelDisplay (this, out != nullptr ? out->right_meter : nullptr), true);

    // The counters are atomics the audio thread writes; the lamp reads them on its timer.
    std::weak_ptr<TheOut> weak_out = out;
    add_widget ("clip_ind",
                new ClipIndicator (
                    this,
                    [weak_out] {
        auto o = weak_out.lock();
        return o != nullptr ? o->get_indicator() : 0;
                    }),
                true);

    visualizer = new TessaronVisualizer (this);
    add_widget ("visualizer", visualizer, true);
}

void TheUi::bind_widgets()
{
    if (model != nullptr)
        kit->bind_syncables (juce::ValueTree(), model->param_registry);
}

void TheUi::rebind()
{
    if (! content_built)
        return;

    bind_widgets();
    if (save_preset_dialog != nullptr)
        save_preset_dialog->relayout();
    if (file_exists_dialog != nullptr)
        file_exists_dialog->relayout();
    build_uix_set();
}

void TheUi::show_preset_dialog()
{
    preset_dialog.reset();
    preset_dialog = std::make_shared<PresetDialog> (this);
    preset_dialog->attach();
}

void TheUi::close_preset_dialog()
{
    if (preset_dialog != nullptr)
        preset_dialog->close();
    preset_dialog.reset();
}

bool TheUi::is_preset_dialog_showing() const
{
    return preset_dialog != nullptr && preset_dialog->is_attached();
}

void TheUi::toggle_preset_dialog()
{
    if (is_preset_dialog_showing())
        close_preset_dialog();
    else
        show_preset_dialog();
}

void TheUi::show_save_preset_dialog (const juce::File& preset_file, std::function<void (juce::File)> save_action)
{
    if (preset_dialog != nullptr)
        preset_dialog->close();

    save_preset_dialog.reset();
    save_preset_dialog = std::make_shared<SavePresetDialog> (this);
    save_preset_dialog->show (preset_file, std::move (save_action));
}

void TheUi::show_save_preset_dialog()
{
    auto the_model = std::dynamic_pointer_cast<TheModel> (model);
    if (the_model == nullptr)
        return;

    std::weak_ptr<TheModel> weak (the_model);
    show_save_preset_dialog (the_model->get_patch_file(), [weak] (juce::File file) {
        if (auto m = weak.lock())
            m->save_patch_file (file);
    });
}

void TheUi::show_file_exists_dialog (const juce::File& file, std::function<void (juce::File)> action)
{
    if (file_exists_dialog == nullptr)
        file_exists_dialog = std::make_shared<FileExistsDialog> (this);
    file_exists_dialog->show (file, std::move (action));
}

void TheUi::add_pages (UixSet& set)
{
    // Each page joins at its place in the fixed order as it is built: MainTabUix, SaveUix,
    // UndoUix, OtherUix, AuthorUix, ModSysUix, OscUix, BlockStripUix, TheSetupUix, PresetUix,
    // CableViewUix, PathUix, FilterUix.
    auto* the_model = dynamic_cast<TheModel*> (model.get());
    if (the_model != nullptr)
    {
        set.add (new MainTabUix (*this, *the_model));
        set.add (new SaveUix (*this, *the_model));
        set.add (new UndoUix (*this, *the_model));
        set.add (new OtherUix (*this, *the_model));
        set.add (new AuthorUix (*this, *the_model));
        set.add (new ModSysUix (*this, *the_model));
        set.add (new OscUix (*this));
        if (the_model->fx_strip != nullptr)
            set.add (new BlockStripUix (*this, the_model->fx_strip, {}, nullptr));
        set.add (new TheSetupUix (*this, *the_model));
        set.add (new PresetUix (*this, *the_model));
    }
    set.add (new CableViewUix (*this, the_model));
    if (the_model != nullptr)
        set.add (new PathUix (*this, *the_model));
    if (the_model != nullptr)
        set.add (new FilterUix (*this));
}

juce::Component* TheUi::find_param_widget (const juce::String& param_id)
{
    if (model == nullptr || model->param_registry == nullptr)
        return nullptr;

    const auto param = model->param_registry->get_param (param_id);
    if (param == nullptr)
        return nullptr;

    // A slider behind a tab not yet shown is made as it would have been with the editor.
    LabeledSlider* found = nullptr;
    build_deferred_until ([&] { return (found = find_labeled_slider<LabeledSlider> (param)) != nullptr; });
    return found;
}

void TheUi::hide_keyboard_curve_mirror()
{
    // Shown over the keyboard only while a keyboard page's curve is held (ModSrcUniUix).
    if (auto* mirror = kit->find_component ("mpe_display_curve"))
        mirror->setVisible (false);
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
    name_lookups::note();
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
        master->background_preparer = nullptr;
        return;
    }

    auto background = std::make_shared<RadialBackground>();
    master->background_painter = [top = NamedColour ("gradient_top"), back = NamedColour ("panel_back_clr"),
                                  background] (juce::Graphics& g, OGL_Layout& layout) mutable {
        background->paint (g, layout.getWidth(), layout.getHeight(), top.colour(), back.colour());
    };
    // A new size's picture is made while the window's own picture is made and the widgets are laid out.
    master->background_preparer = [top = NamedColour ("gradient_top"), back = NamedColour ("panel_back_clr"),
                                   background] (OGL_Layout& layout, float scale) mutable {
        background->prepare (layout.getWidth(), layout.getHeight(), scale, top.colour(), back.colour());
    };
}

void TheUi::on_editor_tick()
{
    if (! ready)
        return;

    show_requested_page();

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

    if (contrast_setting_read)
        return;

    contrast_setting_read = true;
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
