#pragma once

#include <juce_opengl/juce_opengl.h>

namespace tessaron
{

/** One quad over the whole viewport: attribute 0 the position (x, y, z), attribute 1 the texture
    coordinate (u, v), (0, 0) at the lower-left corner. Drawn as a triangle strip for full-screen
    passes. Made, drawn and destroyed on the GL thread with the context current. */
class QuadRenderer
{
public:
    QuadRenderer();
    ~QuadRenderer();

    void draw();
    void bind();
    void unbind();

    GLuint vao = 0;
    GLuint vbo = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (QuadRenderer)
};

} // namespace tessaron
