#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

/** The looper's position display: a grid of dots, one row per looper voice, in which the one lit
    dot of a row marks where that voice plays in its loop. Polls the block's state function every
    50 ms and repaints only when the state changed; takes no mouse input. */
class LooperMatrix : public juce::Component, public Layoutable, public TickedTimer
{
public:
    /** Called with the number of columns; one entry per looper voice: the column it plays in, or
        -1 without a loop. The block reads its voices' positions as atomics. */
    using StateFunction = std::function<juce::Array<int> (int columns)>;

    LooperMatrix (PluginUi* editor, StateFunction state_function);
    ~LooperMatrix() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    NamedColour off_clr { "shade4" };
    NamedColour on_clr { "green" };
    float size = 0.5f;

    int rows = 6;
    int columns = 6;
    StateFunction state_function;
    std::shared_ptr<const juce::Array<int>> cells = std::make_shared<const juce::Array<int>>();
    juce::Array<juce::Rectangle<float>> dot_bounds;
};

} // namespace tessaron
