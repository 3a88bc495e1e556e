#pragma once

#include <juce_opengl/juce_opengl.h>

namespace tessaron
{

/** What the configurator asks of the graphics driver, in one place, so that an old or broken
    driver can be played on top of a working one. Every query runs on the GL thread with the
    context current. */
struct GLDriver
{
    using DebugCallback = GLDEBUGPROC;

    virtual ~GLDriver() = default;

    /** GL_MAJOR_VERSION / GL_MINOR_VERSION into a value set to 0 first: a driver that does not
        know the query reads as 0. */
    virtual int major_version();
    virtual int minor_version();

    /** The major number as the framework reads it from the GL_VERSION string (0 when absent). */
    virtual int version_string_major();

    virtual bool has_bind_vertex_array();
    virtual bool has_get_stringi();

    virtual int context_flags();
    virtual int num_extensions();
    virtual juce::String extension_at (int index);
    virtual juce::String extension_string();

    /** GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION. */
    virtual juce::String get_string (GLenum name);
    virtual int max_draw_buffers();

    /** Turns on synchronous debug output with every message enabled, delivered to the callback. */
    virtual void enable_debug_messages (DebugCallback callback);

    /** The driver of the current context. */
    static GLDriver& system();
};

} // namespace tessaron
