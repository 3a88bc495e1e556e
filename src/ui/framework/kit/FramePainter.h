#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

class Layoutable;

/** Debug outlines around every framed component, switched on by the layout text. */
inline bool FLAG_OUTER_RECT = false;
inline bool FLAG_INNER_RECT = false;

/** Draws the frame, fill or plate that the Layoutable's frame options choose (and the debug
    outlines); components call it from their paint. */
void paint_frame (Layoutable& layoutable, juce::Graphics& g, juce::Component& component);

/** A two-colour inset frame: dark along the bottom, left and top, light along bottom and right. */
void paint_frame_lines (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour light, juce::Colour dark);

/** A number from the layout text as a whole number of pixels: finite and within +-1e7. */
inline int layout_int (float v)
{
    return juce::roundToInt (juce::jlimit (-1.0e7f, 1.0e7f, std::isfinite (v) ? v : 0.0f));
}

/** A font height a widget's text can be drawn at, whatever the layout text asked for: finite and
    within 2 .. 10000 pixels. */
inline float usable_font_height (float wanted)
{
    return juce::jlimit (2.0f, 10000.0f, std::isfinite (wanted) ? wanted : 2.0f);
}

} // namespace tessaron
