/*
 * Builds the envelope page in a kit of its own and keeps its time texts in step with the SLOW
 * parameter. The constructor prepares the sub-preset menu, registers the display and the menu
 * button, has the layout reader build the kit, and only then looks up widgets to connect them.
 * Changes of the SLOW parameter and of the displayed curve both lead to update_time_texts, which
 * replaces the text functions of the time dials. A press on the menu button or the sub-preset
 * label opens the menu, which reaches parameters through the sliders in the kit.
 */
#include "ui/pages/modulation/ModSrcMainAdsrWidget.h"

#include "foundation/files/DataFolders.h"
#include "foundation/text/StringUtils.h"
#include "model/SubPresetSaveMenu.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/kit/Resources.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/modulation/AnalogADSRWidget.h"
#include "ui/widgets/LabelBindings.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/NameAlert.h"

#include <cmath>

namespace tessaron
{

namespace
{
SvgActionButton* make_burger (PluginUi& editor)
{
    int size = 0;
    const char* data = get_named_resource ("burger_menu_2_svg", size);

    // The menu symbol of the envelope page falls back to the common one until it has its own.
    if (data == nullptr)
        data = get_named_resource ("burger_menu_svg", size);

    return new SvgActionButton (&editor, data, (size_t) size);
}

// Gives null when the editor has no model; the page then works without a sub-preset menu.
VoskUndoManager* undo_manager_of (PluginUi& editor)
{
    auto model = get_the_model (editor);
    return model != nullptr ? &model->get_undo_manager() : nullptr;
}
} // namespace

// The order matters: the position of an id here is also the index of its receiver in
// text_receivers.
const juce::StringArray& ModSrcMainAdsrWidget::time_slider_ids()
{
    static const juce::StringArray ids { "slider_A", "slider_D", "slider_R" };
    return ids;
}

const juce::StringArray& ModSrcMainAdsrWidget::sub_preset_control_ids()
{
    static const juce::StringArray ids { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" };
    return ids;
}

ModSrcMainAdsrWidget::ModSrcMainAdsrWidget (PluginUi& editor, const juce::ValueTree& tree,
                                            std::shared_ptr<ModulationRegistry> modulations,
                                            std::shared_ptr<ParamRegistry> params)
    : H_Layout (&editor, LayoutMargins {}),
      ui (editor),
      kit (std::make_unique<UiKit> ("adsr_page")),
      source_id (get_object_id (tree)),
      modulation_registry (std::move (modulations)),
      param_registry (std::move (params))
{
    for (auto& receiver : text_receivers)
        receiver = std::make_unique<Receiver>();

    if (auto* undo = undo_manager_of (editor))
    {
        // The lookup keeps a raw pointer to the kit and searches it at each call, so it can be
        // made before the layout reader has built the sliders. A control that is missing, or is no
        // LabeledSlider, yields a null parameter.
        auto* page_kit = kit.get();
        auto lookup = [page_kit] (const juce::String& control_id) -> std::shared_ptr<PluginParam> {
            auto* slider = dynamic_cast<LabeledSlider*> (page_kit->find_component (control_id));
            return slider != nullptr ? slider->param : nullptr;
        };

        auto* messages = editor.plugin_processor != nullptr ? editor.plugin_processor->get_user_message().get() : nullptr;
        sub_presets = std::make_unique<SubPresetSaveMenu> (&editor, "ADSR", lookup, sub_preset_control_ids(),
                                                           get_user_sub_presets_file(), get_factory_sub_presets_file(), *undo,
                                                           messages);
        sub_presets->ask_name = [&editor] (const juce::String& title, const juce::String& message, const juce::String& suggested,
                                           std::function<void (const juce::String&)> on_name) {
            show_name_alert (
                title, message, suggested, editor.getScreenBounds(),
                [on_name = std::move (on_name)] (juce::String name) { on_name (name); }, &editor);
        };
    }

    kit->add_component ("adsr_page", this, false);
    // Index 3 gives "z01_ADSR_03", so the SLOW parameter looked up below is
    // "z01_ADSR_03_slow_adr". The prefix must be set before the display is made, because the
    // display receives it.
    prefix = "z01_ADSR_" + two_digit_index ((int) tree.getProperty (ids::MOD_SRC_INDEX, -1));

    display = new AnalogADSRWidget2 (&editor, param_registry, prefix);
    kit->add_component ("adsr_display", display, true);
    kit->add_component ("burger", make_burger (editor), true);

    if (editor.layout_reader != nullptr)
        editor.layout_reader->build_kit (*kit);

    // Without a registry or this parameter slow_param stays null, and time_factor then answers 1.
    if (param_registry != nullptr && param_registry->has_param (prefix + "_slow_adr"))
    {
        slow_param = param_registry->get_param (prefix + "_slow_adr");
        watch_param_changes (editor, *this, slow_param, [this] { update_time_texts(); });
    }

    // The scroll bars of this page take the thumb colour; the shared look and feel stays as it is.
    const auto thumb = NamedColour ("shade4").colour();
    setColour (juce::ScrollBar::thumbColourId, thumb);
    for (auto* child : getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            bar->setColour (juce::ScrollBar::thumbColourId, thumb);

    display->_on_curve_changed.connect (this, [this] { update_time_texts(); });

    for (const auto* id : { "burger", "sp_label" })
        if (auto* layoutable = as_layoutable (kit->find_component (id)))
        {
            // The press handler can outlive the widget it was made for; the safe pointer then
            // turns null, and show_page_menu places the menu at the editor instead.
            juce::Component::SafePointer<juce::Component> target (kit->find_component (id));
            layoutable->observer._on_mouse_down.connect (this, [this, target] { show_sub_preset_menu (target.getComponent()); });
        }
        else
        {
            UiKit::report_failed_lookup (id);
        }

    update_time_texts();
}

ModSrcMainAdsrWidget::~ModSrcMainAdsrWidget()
{
    // Connections are cut first, so no signal can call into the page while its members are being
    // released.
    Receiver::disconnect();
    for (auto& receiver : text_receivers)
        receiver.reset();

    slow_param.reset();
    // The menu's lookup points into the kit, so the menu has to go before the kit.
    sub_presets.reset();
    modulation_registry.reset();
    display = nullptr;
    kit.reset();
}

float ModSrcMainAdsrWidget::time_factor() const
{
    // The cast drops any fraction, so a stored 0.9 still counts as off. With SLOW on, a dial value
    // of 0.05 s is shown as 0.5 s.
    return slow_param != nullptr && (int) slow_param->value->get_value() == 1 ? 10.0f : 1.0f;
}

void ModSrcMainAdsrWidget::update_time_texts()
{
    // The factor is copied into the text functions below, so a change of SLOW reaches the dials
    // only when this method runs again.
    const float factor = time_factor();

    // There are three receivers for three ids; a longer id list needs a larger text_receivers
    // array, or the index runs past its end.
    for (int i = 0; i < time_slider_ids().size(); ++i)
    {
        auto* slider = dynamic_cast<LabeledSlider*> (kit->find_component (time_slider_ids()[i]));
        if (slider == nullptr)
            continue;

        // Without this the text function of the previous factor would stay connected beside the
        // new one, and both would write to the dial.
        text_receivers[(size_t) i]->unlink_all();
        // Snapped to the microsecond: a time stored as 0.05 s may come back from the parameter as
        // 0.0499999 s, which the whole-millisecond text would cut to "49ms".
        const auto text = [factor] (float seconds) { return time_to_string (std::round (seconds * factor * 1.0e6f) / 1.0e6f); };
        connect_value_and_caption_texts (text_receivers[(size_t) i].get(), slider, text);
    }
}

void ModSrcMainAdsrWidget::show_sub_preset_menu (juce::Component* target)
{
    // No sub_presets means the constructor found no undo manager; the press then does nothing.
    if (sub_presets != nullptr)
        show_page_menu (ui, sub_presets->build_menu(), target);
}

} // namespace tessaron
