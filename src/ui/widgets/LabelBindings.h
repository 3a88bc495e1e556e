#pragma once

#include "foundation/signals/Signal.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

class LabeledSlider;
class TextLabel;

/** Puts the value function's text of the bound parameter's plain value into the slider's label;
    does nothing for an unbound slider. */
void show_value_text (LabeledSlider& slider, const std::function<juce::String (float)>& value_text);

/** A press or drag shows the value text in the label, the release the name text. Nothing without
    receiver, slider and label. Every handler dies with the receiver. */
void connect_value_and_name_texts (Receiver* receiver, LabeledSlider* slider, TextLabel* label,
                                   std::function<juce::String()> name_text, std::function<juce::String (float)> value_text);

/** A press or drag shows the value function's text of the plain value in the slider's label, the
    release the slider's caption (empty while unbound). Nothing without receiver and slider;
    every handler dies with the receiver. */
void connect_value_and_caption_texts (Receiver* receiver, LabeledSlider* slider, std::function<juce::String (float)> value_text);

/** A drag and every change of the parameter the slider has now show the value text; shown once
    at once. Changes, from whatever thread, arrive with the editor's next tick. */
void connect_live_value_text (Receiver* receiver, LabeledSlider* slider, std::function<juce::String (float)> value_text);

} // namespace tessaron
