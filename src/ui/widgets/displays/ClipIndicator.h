#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

/** A lamp for the output: polls a state every 50 ms and paints a centred circle in the colour of
    state 0 (quiet), 1 (the limiter works) or 2 (the output clipped). */
class ClipIndicator : public juce::Component, public Layoutable, public TickedTimer
{
public:
    ClipIndicator (PluginUi* editor, std::function<int()> state_source);
    ~ClipIndicator() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** The state function's answer; 0 when there is none. */
    int current_state() const;

    int last_state = -1;
    NamedColour clip_colours[3] { NamedColour ("clip_0_clr"), NamedColour ("clip_1_clr"), NamedColour ("clip_2_clr") };
    std::function<int()> state_source;
};

} // namespace tessaron
