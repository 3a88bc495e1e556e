#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <future>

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
    opaque is filled by the framework itself.

    A new size (a step of the corner grip) can have its picture made ahead, on a thread of its
    own, while the window's own picture is made and the widgets are laid out: the paint at that
    size, scale and colours then only copies it. */
class RadialBackground
{
public:
    RadialBackground() = default;
    /** Waits for a picture being made. */
    ~RadialBackground();
    RadialBackground (const RadialBackground&) = delete;
    RadialBackground& operator= (const RadialBackground&) = delete;

    void paint (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour back);

    /** Starts making the picture of the area at that scale and in those colours on a thread of its
        own, for the next paint; nothing when that picture is kept or being made already, or where
        a paint would not use it (a colour that is not opaque). Called on the thread that paints
        or under its lock. */
    void prepare (int width, int height, float scale, juce::Colour top, juce::Colour back);

    /** The framework's own fill of the gradient over the area. */
    static void fill_directly (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour back);

    /** The area's picture at the scale from logical to physical pixels, as the software renderer
        fills it in a context that scales by that much; null for an empty area. It is drawn into
        the storage where given and large enough (an RGB image that nothing else draws from; the
        picture is then the part of it the area takes), else into a new image. */
    static juce::Image make_picture (int width, int height, float scale, juce::Colour top, juce::Colour back,
                                     const juce::Image& storage = {});

private:
    /** What a picture is made for. */
    struct Made
    {
        int width = 0;
        int height = 0;
        float scale = 0.0f;
        juce::Colour top;
        juce::Colour back;

        bool operator== (const Made& other) const
        {
            return width == other.width && height == other.height && scale == other.scale && top == other.top
                && back == other.back;
        }
        bool operator!= (const Made& other) const { return ! operator== (other); }
    };

    /** A picture and the image its pixels are in. */
    struct Picture
    {
        juce::Image storage;
        juce::Image area;
    };

    /** A picture for that, in the storage given where it fits, else in new storage with room for
        a few steps of a growing window. */
    static Picture make_in (const Made& made, juce::Image storage);
    /** Keeps a new picture; the storage of the one before is kept for the next, for a while. */
    void keep (Picture made, const Made& what);

    Picture picture;
    Made picture_made;
    // The storage of the picture before: a picture made ahead is drawn into memory already in
    // use, without the page faults that would slow the window's own new picture meanwhile.
    juce::Image spare;
    juce::uint32 spare_since = 0;
    std::future<Picture> making;
    Made making_made;
};

} // namespace tessaron
