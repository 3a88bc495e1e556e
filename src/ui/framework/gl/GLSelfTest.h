#pragma once

#include <juce_opengl/juce_opengl.h>

namespace tessaron
{

/** A self-test of the three ways the interface renders with OpenGL. GL thread, context current.
    The tests leave the GL state they change (blending, depth, program point size) as it is:
    every renderer sets its own. */
class GLSelfTest
{
public:
    enum Kind {
        offscreen = 0,     // an off-screen target of 1920 x 1080 is complete
        textured_quad = 1, // a red texture drawn through the debug program reads back red
        points = 2         // one large red point sprite covers the corner it is centred on
    };

    GLSelfTest (juce::OpenGLContext& context, juce::Array<int> kinds);

    /** Runs the listed kinds in the order 0, 2, 1; false at the first that fails. */
    bool run();

    bool test_offscreen();
    bool test_textured_quad();
    bool test_points();

    juce::Array<int> kinds;
    juce::OpenGLContext* context;

private:
    // Pixel positions of the textured-quad test: a generator of its own, for the GL thread.
    juce::Random random;
};

} // namespace tessaron
