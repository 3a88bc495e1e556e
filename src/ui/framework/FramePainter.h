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

} // namespace tessaron
