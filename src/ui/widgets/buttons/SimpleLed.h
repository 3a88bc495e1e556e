#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** A small round lamp. It always paints lit: pages switch it off by greying it out. */
class SimpleLed : public juce::Component, public Layoutable
{
public:
    explicit SimpleLed (PluginUi* editor);

    void paint (juce::Graphics& g) override;

    NamedColour on_clr { "led_on_clr" };
    NamedColour shine_clr { "led_shine_clr" };
    float pseudo_3D = 1.0f;
};

/** The lamp's shaded end: red, green and blue times 5/9, truncated; alpha kept. */
juce::Colour led_dark_end (juce::Colour c);

} // namespace tessaron
