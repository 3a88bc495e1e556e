// The page services on labels, toggle buttons, labelled sliders and the editor's message and
// tooltip lines: declared with the page base, defined here with the widgets they reach.

#include "ui/widgets/uix/UixBase.h"

#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/LabelBindings.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/NameAlert.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/buttons/ToggleButtons.h"
#include "ui/widgets/ToolTipWidget.h"
#include "ui/widgets/UserMessageWidget.h"
#include "ui/widgets/ValueTexts.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** A colour that follows the table under the name; red when the name is missing. */
NamedColour resolved_colour (const juce::String& name)
{
    // The missing-name red is given as the fallback before resolving, so an unknown name still
    // yields a visible colour.
    NamedColour colour (name, NamedColour::missing_red);
    colour.resolve();
    return colour;
}
} // namespace

void UixBase::set_label_text (const juce::String& id, const juce::String& text)
{
    // Returning the void call skips the miss report below. On a miss get_typed reports the failure
    // first, then report_miss adds the service number and the id.
    if (auto* label = get_typed<TextLabel> (id))
        return label->set_text (text);
    report_miss (598, id);
}

juce::String UixBase::get_label_text (const juce::String& id)
{
    // The result is empty both for an empty label and for a missing one; only the miss report
    // tells them apart.
    if (auto* label = get_typed<TextLabel> (id))
        return label->text;
    report_miss (638, id);
    return {};
}

void UixBase::set_label_not_editable (const juce::String& id)
{
    if (auto* label = get_typed<TextLabel> (id))
    {
        // The first two flags turn off editing by single and double click. Refusing keyboard focus
        // as well keeps the label from taking key presses.
        label->setEditable (false, false, false);
        label->setWantsKeyboardFocus (false);
        return;
    }
    report_miss (608, id);
}

void UixBase::set_label_text_colour (const juce::String& id, const juce::String& colour_name)
{
    if (auto* label = get_typed<TextLabel> (id))
        return label->set_text_colour (resolved_colour (colour_name));
    report_miss (526, id);
}

void UixBase::set_label_allowed_chars (const juce::String& id, const juce::String& chars)
{
    if (auto* label = get_typed<TextLabel> (id))
    {
        label->allowed_chars = chars;
        return;
    }
    report_miss (700, id);
}

void UixBase::on_text_entered (const juce::String& id, std::function<void (const juce::String&)> handler)
{
    // The connection is made with this page as its receiver, and the lambda adapts the signal's
    // by-value text to the handler's const reference.
    if (auto* label = get_typed<TextLabel> (id))
        return label->_on_new_text_entered.connect (this, [handler] (juce::String text) { handler (text); });
    report_miss (690, id);
}

void UixBase::on_toggle_state (const juce::String& id, Receiver* receiver, std::function<void (bool)> handler)
{
    // Icon toggles are tried first with a plain cast, since get_typed for a text toggle would
    // report a failure on an id that holds an icon toggle.
    if (auto* icon_toggle = dynamic_cast<SvgToggleButton*> (get_kit().find_component (id));
        icon_toggle != nullptr && receiver != nullptr)
        return icon_toggle->on_toggle_changed.connect (receiver, std::move (handler));

    auto* button = get_typed<TextToggleButton> (id);
    // A null receiver ends here too, so this miss report does not always mean that the id is
    // unknown.
    if (button == nullptr || receiver == nullptr)
        return report_miss (648, id);
    button->on_toggle_changed.connect (receiver, std::move (handler));
}

void UixBase::set_toggle_off_colour (const juce::String& id, const juce::String& colour_name)
{
    auto* button = get_typed<TextToggleButton> (id);
    if (button == nullptr)
        return report_miss (549, id);

    if (button->off_clr.name == colour_name)
        return; // the same name: nothing to repaint

    // The name comparison above must come before this assignment, or the early return could never
    // tell a new colour from the current one.
    button->off_clr = resolved_colour (colour_name);
    button->repaint();
}

void UixBase::link_user_message_widget (const juce::String& id)
{
    auto* widget = get_typed<UserMessageWidget> (id);
    if (widget == nullptr || editor == nullptr || editor->plugin_processor == nullptr)
        return;
    if (auto line = editor->plugin_processor->get_user_message())
        widget->listen_to (*line);
}

void UixBase::ask_for_name (const juce::String& title, const juce::String& message, const juce::String& suggested,
                            std::function<void (const juce::String&)> on_name)
{
    // An empty handler opens no alert, as the entered name would have nowhere to go.
    if (editor == nullptr || on_name == nullptr)
        return;
    show_name_alert (
        title, message, suggested, editor->getScreenBounds(),
        [on_name = std::move (on_name)] (juce::String name) { on_name (name); }, editor);
}

void UixBase::refresh_tooltip()
{
    if (editor == nullptr || editor->kit == nullptr)
        return;
    // This only raises a flag on the tooltip widget; the text is not reread within this call.
    if (auto* tips = editor->kit->get_or_fail<ToolTipWidget> ("tooltips"))
        tips->reread_requested = true;
}

std::shared_ptr<PluginParam> UixBase::get_slider_param (const juce::String& slider_id)
{
    auto* slider = get_typed<LabeledSlider> (slider_id);
    // Null has two causes: no labelled slider under the id, which get_typed reports, or a slider
    // without a parameter, which passes quietly.
    return slider != nullptr ? slider->param : nullptr;
}

void UixBase::update_sync_rate_label (const juce::String& slider_id, const juce::String& label_id, float& cached)
{
    // The plain cast avoids get_typed's failure report when the id holds no labelled slider.
    auto* slider = dynamic_cast<LabeledSlider*> (find (slider_id));
    if (slider == nullptr || slider->param == nullptr)
        return;

    auto* label = get_typed<TextLabel> (label_id);
    // The old value is kept because show_rate_division takes cached by reference. Comparing the
    // two afterwards shows whether a new division was due, so report_miss names a missing label
    // only on a change.
    const float shown = cached;
    show_rate_division (slider, label, cached);
    if (label == nullptr && cached != shown)
        report_miss (598, label_id);
}

void UixBase::update_bpm_label (const juce::String& sync_id, const juce::String& tempo_id, const juce::String& label_id,
                                float& cached)
{
    // The host tempo needs both sync on and a model; otherwise the tempo parameter is read. With
    // sync on and a host at 127.6, cached becomes 127.6 and the label reads 128.
    const auto tempo = is_param_on (sync_id) && model != nullptr ? (float) model->get_host_bpm() : get_param_value (tempo_id);
    if (tempo == cached)
        return;

    // The cache holds the unrounded tempo and is set before the label is looked up, so a missing
    // label is reported once per tempo change and not on every call. A step from 120.2 to 120.4
    // writes 120 again.
    cached = tempo;
    set_label_text (label_id, juce::String (juce::roundToInt (tempo)));
}

void UixBase::show_sync_rate_menu (const juce::String& widget_id, const juce::String& slider_id, const juce::String& undo_name,
                                   bool short_list)
{
    auto param = get_slider_param (slider_id);
    if (param == nullptr)
        return report_miss (793, slider_id);

    // The menu works on the slider's parameter but opens at the widget, which may be a different
    // component; it asks for at least 5 columns.
    show_popup_menu_at (make_sync_rate_menu (std::move (param), undo_name, short_list), widget_id, 5);
}

void UixBase::bind_value_menu (const juce::String& slider_id, juce::Component* target, const juce::StringArray& texts,
                               const juce::Array<float>& values)
{
    // Texts and values are paired by index, so lists of unequal length bind no menu at all.
    if (texts.size() != values.size())
        return;

    // The parameter is fetched once and held by the handler. If the slider is given another
    // parameter later, the menu still sets this one until it is bound again.
    auto param = get_slider_param (slider_id);
    if (param == nullptr)
        return;

    // The target may be deleted before a click arrives; the safe pointer then gives null instead
    // of a dangling address.
    juce::Component::SafePointer<juce::Component> where (target);
    // The menu is built anew on each right click from the handler's own copies of the lists, so
    // the caller's arrays need not live on.
    on_right_mouse_down (slider_id, [this, param, texts, values, where] {
        juce::PopupMenu menu;
        for (int i = 0; i < texts.size(); ++i)
        {
            // Each item copies its own value, because its action runs after the loop has ended.
            // With texts Half and Full and values 0.5 and 1, picking Full sets 1.
            const auto value = values[i];
            menu.addItem (texts[i], [this, param, value] {
                begin_undo_transaction ("Set value for param " + param->def.short_name);
                param->set_value (value);
                end_undo_transaction();
            });
        }
        show_popup_menu (menu, where.getComponent(), 2);
    });
}

//==============================================================================
// Label bindings of labelled sliders.

LabeledSlider* UixBase::get_labeled_slider (const juce::String& id)
{
    return get_typed<LabeledSlider> (id);
}

void UixBase::bind_slider_sync (const juce::String& id)
{
    // Two texts are supplied, the name for rest and the value for a press or drag. Both lambdas
    // hold the raw slider pointer, so they must not run after the slider is gone.
    if (auto* slider = get_labeled_slider (id))
        connect_value_and_name_texts (
            this, slider, slider->label.get(), [slider] { return param_name_text (*slider); },
            [slider] (float value) { return param_value_text (*slider, value); });
}

void UixBase::bind_slider_callback (const juce::String& id, std::function<juce::String (float)> value_text)
{
    if (auto* slider = get_labeled_slider (id))
        connect_value_and_caption_texts (this, slider, std::move (value_text));
}

void TheUixBase::bind_slider_text (const juce::String& id, const juce::String& prefix, const juce::String& suffix)
{
    // The signal's float is ignored: the text is made from the slider itself, and the value only
    // serves as the cue to refresh it.
    if (auto* slider = get_labeled_slider (id))
        connect_live_value_text (this, slider,
                                 [slider, prefix, suffix] (float) { return signed_value_text (*slider, prefix, suffix); });
}

} // namespace tessaron
