#include "ui/widgets/CornerResizer.h"

namespace tessaron
{

CornerResizer::CornerResizer (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {})
{
    add_float_param ("line_thickness", &line_thickness);
}

void CornerResizer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);
    const auto dx = w - s;
    const auto dy = h - s;
    const auto t = s * line_thickness;

    // A stroke that is not a number, not positive or wider than any screen draws nothing: the
    // renderer rounds a stroke's outline to integer pixels, which such a width would overflow.
    if (! (s > 0.0f) || ! (t > 0.0f && t < 1.0e5f))
        return;

    const auto light = light_clr.colour();
    const auto dark = dark_clr.colour();

    for (float f = 0.0f; f < 1.0f; f += 0.3f)
    {
        g.setColour (light);
        g.drawLine (dx + s * f, dy + s + 1.0f, dx + s + 1.0f, dy + s * f, t);
        g.setColour (dark);
        g.drawLine (dx + s * f + t, dy + s + 1.0f, dx + s + 1.0f, dy + s * f + t, t);
    }
}

} // namespace tessaron
