/*
 * Makes labels follow a slider while it is handled, turning the bound parameter's plain value into
 * text through a function the caller supplies. The connect functions subscribe lambdas to the
 * slider's observer signals on behalf of a receiver. The lambdas read slider->param when they run,
 * so a slider bound or rebound later still shows the right value. The live variant also watches
 * the parameter through the editor's poller, and that watch stays on the parameter bound at the
 * time of the call.
 */
#include "ui/widgets/LabelBindings.h"

#include "params/PluginParam.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ValueTexts.h"

namespace tessaron
{

void show_value_text (LabeledSlider& slider, const std::function<juce::String (float)>& value_text)
{
    if (slider.param != nullptr && value_text != nullptr)
        slider.label->set_text (value_text (slider.param->value->get_value()));
}

void connect_value_and_name_texts (Receiver* receiver, LabeledSlider* slider, TextLabel* label,
                                   std::function<juce::String()> name_text, std::function<juce::String (float)> value_text)
{
    if (receiver == nullptr || slider == nullptr || label == nullptr)
        return;

    // The label is captured as a raw pointer and may belong to something other than the slider, so
    // it must live as long as these connections do.
    auto show_value = [slider, label, value_text] {
        if (slider->param != nullptr && value_text != nullptr)
            label->set_text (value_text (slider->param->value->get_value()));
    };

    slider->observer._on_mouse_drag.connect (receiver, show_value);
    slider->observer._on_left_mouse_down.connect (receiver, show_value);
    // Without a name function the release leaves the last value text standing.
    slider->observer._on_mouse_up.connect (receiver, [label, name_text] {
        if (name_text != nullptr)
            label->set_text (name_text());
    });
}

void connect_value_and_caption_texts (Receiver* receiver, LabeledSlider* slider, std::function<juce::String (float)> value_text)
{
    if (receiver == nullptr || slider == nullptr)
        return;

    auto show_value = [slider, value_text] { show_value_text (*slider, value_text); };

    slider->observer._on_mouse_drag.connect (receiver, show_value);
    slider->observer._on_left_mouse_down.connect (receiver, show_value);
    slider->observer._on_mouse_up.connect (receiver, [slider] {
        slider->label->set_text (slider->param != nullptr ? slider->caption_text() : juce::String());
    });
}

void connect_live_value_text (Receiver* receiver, LabeledSlider* slider, std::function<juce::String (float)> value_text)
{
    if (receiver == nullptr || slider == nullptr)
        return;

    auto show_value = [slider, value_text] { show_value_text (*slider, value_text); };
    slider->observer._on_mouse_drag.connect (receiver, show_value);

    // The parameter's own change signal is emitted on the host's audio thread under automation,
    // where adding a subscriber would race with its delivery; the editor's tick compares the value
    // instead and runs the handler on the message thread until the receiver dies.
    if (auto param = slider->param; param != nullptr && slider->editor != nullptr)
        slider->editor->param_poller.watch (param, juce::WeakReference<Receiver> (receiver),
                                            [alive = juce::Component::SafePointer<LabeledSlider> (slider), value_text] (float) {
            // The watch is tied to the receiver, which may outlive the slider, hence the
            // SafePointer test. The polled number is ignored; show_value_text reads the value
            // afresh from the slider's current parameter.
            if (auto* s = alive.getComponent())
                show_value_text (*s, value_text);
        });

    show_value();
}

} // namespace tessaron
