/*
 * Draws a selection marker as eight lines, two from each corner, with arms and thickness scaled by
 * the rectangle's shorter side.
 */
#include "ui/framework/layout/SelectableLayout.h"

namespace tessaron
{

void draw_selection_brackets (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, float arm_fraction,
                              float sel_frame)
{
    const float side = juce::jmin (w, h);
    // A side of 150 with sel_frame 1 gives 10 pixels; a side of 30 would give 2 and is raised to
    // 3.
    const float t = juce::jmax (3.0f, side * sel_frame / 15.0f);
    const float a = side * arm_fraction;

    g.setColour (colour);
    g.drawLine (x, y, x + a, y, t);
    g.drawLine (x, y, x, y + a, t);
    g.drawLine (x + w, y, x + w - a, y, t);
    g.drawLine (x + w, y, x + w, y + a, t);
    g.drawLine (x, y + h, x + a, y + h, t);
    g.drawLine (x, y + h, x, y + h - a, t);
    g.drawLine (x + w, y + h, x + w - a, y + h, t);
    g.drawLine (x + w, y + h, x + w, y + h - a, t);
}

} // namespace tessaron
