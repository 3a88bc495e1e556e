/*
 * Places and paints the box that shows a step's value on its value line. paint_grab takes its
 * geometry from grab_rect and its text from value_to_text, and draws nothing for an unusable size.
 */
#include "ui/widgets/modulation/StepModifierGrab.h"

#include <cmath>

namespace tessaron
{

juce::String default_step_value_text (float value)
{
    return juce::String ((double) value);
}

void StepModifierGrab::register_params (Layoutable& widget)
{
    widget.add_string_param ("style", &style);
    widget.add_float_param ("grab_size", &grab_size);
    widget.add_float_param ("grab_value_corner_size", &grab_value_corner_size);
    widget.add_float_param ("text_size", &text_size);
    widget.add_float_param ("show_value_on_grab", &show_value_on_grab);
}

juce::Rectangle<float> StepModifierGrab::grab_rect (juce::Rectangle<float> cell, float centre_y, float thickness) const
{
    const float cw = cell.getWidth();
    const float c = cw * grab_height_fraction;
    const float e = style == "rectangle" ? cw : c;
    const float g = thickness * 0.5f;

    // A 100 wide cell with thickness 2 gives c = 33 and g = 1; for a square grab x is 33.5 + 1 =
    // 34.5 from the cell's left edge, the width 31 and the height 33.
    return { cell.getX() + (cw - e) * 0.5f + g, centre_y - c * 0.5f + g, e - 2.0f * g, c };
}

void StepModifierGrab::paint_grab (juce::Graphics& g, juce::Rectangle<float> cell, float centre_y, float thickness, float value,
                                   juce::Colour fill, juce::Colour outline, juce::Colour text) const
{
    if (! shows_value())
        return;

    const auto grab = grab_rect (cell, centre_y, thickness);
    // A thick outline can make the width negative, and NaN fails the comparison as well; both stop
    // here before any drawing.
    if (! (grab.getWidth() > 0.0f && grab.getHeight() > 0.0f) || ! std::isfinite (grab.getWidth() + grab.getHeight()))
        return;

    const float radius = juce::jmax (0.0f, grab.getHeight() * grab_value_corner_size);

    g.setColour (fill);
    g.fillRoundedRectangle (grab, radius);
    g.setColour (outline);
    g.drawRoundedRectangle (grab, radius, thickness);

    const float font_h = grab.getHeight() * text_size;
    g.setColour (text);
    g.setFont (std::isfinite (font_h) ? juce::jlimit (0.1f, 10000.0f, font_h) : 1.0f);
    // An empty value_to_text would throw when called, so it yields a blank box instead.
    g.drawText (value_to_text ? value_to_text (value) : juce::String(), grab, juce::Justification::centred, false);
}

} // namespace tessaron
