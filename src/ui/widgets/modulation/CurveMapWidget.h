#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class PluginParam;

/** The response of a modulation curve block: y = t ^ (curvature ^ -v) over 0..1, v being the
    bound parameter's modulated value. Polls the value every 50 ms and repaints only when it
    moved; takes no mouse input. Without a parameter it draws nothing. */
class CurveMapWidget : public juce::Component, public Layoutable, public TickedTimer
{
public:
    CurveMapWidget (PluginUi* editor, std::shared_ptr<PluginParam> param);
    ~CurveMapWidget() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The number of points a widget of that width draws: max (20, width / 5). */
    static int point_count (int width);
    /** The line as drawn at the current size and value. */
    juce::Path make_line() const;

    NamedColour line_clr { "shade6" };
    float thick = 2.0f;
    float curvature = 2.0f;
    std::shared_ptr<PluginParam> param;
    float shown_value = -1000.0f;
};

} // namespace tessaron
