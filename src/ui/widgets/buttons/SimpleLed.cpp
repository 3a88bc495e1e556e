/*
 * Paints a disc in the lit colour, flat or with a diagonal gradient towards led_dark_end, and
 * rings it with shine_clr. The parameters bound in the constructor feed paint directly.
 */
#include "ui/widgets/buttons/SimpleLed.h"

namespace tessaron
{

SimpleLed::SimpleLed (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {})
{
    add_string_param ("on_clr", &on_clr.name);
    add_string_param ("shine_clr", &shine_clr.name);
    add_float_param ("pseudo_3D", &pseudo_3D);
}

juce::Colour led_dark_end (juce::Colour c)
{
    // The product is computed as int, so it can't wrap at 255: 255 * 5 = 1275, and 1275 / 9 gives
    // 141.
    const auto scaled = [] (juce::uint8 v) { return (juce::uint8) (v * 5 / 9); };
    return juce::Colour (scaled (c.getRed()), scaled (c.getGreen()), scaled (c.getBlue()), c.getAlpha());
}

void SimpleLed::paint (juce::Graphics& g)
{
    auto square = getLocalBounds();
    justify_square_in_rect (square, 0.0f, 0.0f);
    // The one-pixel margin leaves room for the outer half of the outline stroke.
    const auto lamp = square.reduced (1).toFloat();

    if (lamp.isEmpty())
        return;

    const auto colour = on_clr.colour();

    if (pseudo_3D > 0.5f)
        g.setGradientFill (juce::ColourGradient (colour, lamp.getX(), lamp.getY(), led_dark_end (colour), lamp.getRight(),
                                                 lamp.getBottom(), false));
    else
        g.setColour (colour);

    g.fillEllipse (lamp);
    g.setColour (shine_clr.colour());
    g.drawEllipse (lamp, 1.0f);
}

} // namespace tessaron
