#pragma once

#include <juce_opengl/juce_opengl.h>

namespace tessaron
{

/** A framebuffer of a fixed size with one RGBA8 colour texture (linear filters, clamped, a single
    level) and a depth-stencil renderbuffer: the target of off-screen passes. `complete` tells
    whether the driver accepted it. GL thread only, context current. */
class OffScreenRenderer
{
public:
    OffScreenRenderer (int width, int height);
    ~OffScreenRenderer();

    /** Binds the framebuffer and draws into colour attachment 0. */
    void bind();
    /** Viewport over the whole target, cleared to transparent black; binds nothing. */
    void begin();
    /** Binds framebuffer 0. */
    void unbind();

    GLuint fbo = 0;
    GLuint texture = 0;
    GLuint depth_buffer = 0;
    int width = 0;
    int height = 0;
    bool complete = false;

private:
    JUCE_DECLARE_NON_COPYABLE (OffScreenRenderer)
};

} // namespace tessaron
