#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tessaron
{

/** A window's background: a radial gradient from its top centre in the top colour to its bottom
    edge in the back colour, drawn as the framework's software renderer fills such a gradient,
    pixel for pixel.

    The renderer computes a square root for every pixel of every paint, which at a content scale
    of 2 is most of a full repaint. In a software context that only scales, the picture is made
    once for the area's size and scale and each paint copies the part it covers. The picture is
    made with the renderer's own arithmetic (its colour table, its distances), but each pixel's
    colour is found among the distances at which the colour index changes, walked along the row,
    in place of a root per pixel. Any other context (OpenGL, a rotation) or a colour that is not
    opaque is filled by the framework itself. */
class RadialBackground
{
public:
    void paint (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour back);

    /** The framework's own fill of the gradient over the area. */
    static void fill_directly (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour back);

    /** The area's picture at the scale from logical to physical pixels, as the software renderer
        fills it in a context that scales by that much; null for an empty area. */
    static juce::Image make_picture (int width, int height, float scale, juce::Colour top, juce::Colour back);

private:
    juce::Image picture;
    int picture_width = 0;
    int picture_height = 0;
    float picture_scale = 0.0f;
    juce::Colour picture_top;
    juce::Colour picture_back;
};

} // namespace tessaron
