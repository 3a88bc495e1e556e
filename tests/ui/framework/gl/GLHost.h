#pragma once

#include "ui/framework/gl/OGLConfigurator.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace tessaron::test
{

/** A window that owns a context and a configurator and runs the configurator's sequence from its
    renderer callbacks, counting what reaches it. */
class GLHost : public juce::Component, private juce::OpenGLRenderer
{
public:
    explicit GLHost (GLDriver& driver = GLDriver::system(), bool start_enabled = true)
        : configurator (context, driver)
    {
        // The suite's displays have only Mesa's software rasteriser: these cases are of the
        // driver check and the context's sequence, so the host takes it as a user who chose
        // OpenGL does.
        configurator.allow_software_renderer (true);
        setOpaque (true);
        setBounds (40, 40, 120, 90);
        addToDesktop (0);
        setVisible (true);

        if (start_enabled)
            enable (true);
    }

    ~GLHost() override { removeFromDesktop(); }

    void enable (bool on) { configurator.set_enabled (on, *this, *this); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    juce::OpenGLContext context;
    OGLConfigurator configurator;

    std::atomic<int> created { 0 }, initialised { 0 }, sequences_done { 0 }, rendered { 0 }, closed { 0 };
    std::atomic<bool> closed_on_message_thread { false };

private:
    void newOpenGLContextCreated() override
    {
        ++created;
        if (configurator.context_created())
            ++initialised;
        ++sequences_done;
    }

    void renderOpenGL() override
    {
        if (configurator.is_enabled())
            ++rendered;
    }

    void openGLContextClosing() override
    {
        configurator.context_closing();
        closed_on_message_thread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++closed;
    }
};

/** A driver that answers the version and vertex-array questions as told and counts every later
    question (debug output, extensions). */
struct PlayedDriver : GLDriver
{
    int major = 4;
    bool vertex_arrays = true;
    int string_major = 4;
    bool indexed_extensions = true;
    juce::StringArray extensions;
    juce::String extension_list;
    juce::String renderer { "Played GPU" };

    std::atomic<int> later_calls { 0 };
    std::atomic<int> debug_enabled { 0 };

    int major_version() override { return major; }
    bool has_bind_vertex_array() override { return vertex_arrays; }

    int version_string_major() override
    {
        ++later_calls;
        return string_major;
    }
    bool has_get_stringi() override
    {
        ++later_calls;
        return indexed_extensions;
    }
    int context_flags() override
    {
        ++later_calls;
        return 0;
    }
    int num_extensions() override
    {
        ++later_calls;
        return extensions.size();
    }
    juce::String extension_at (int index) override
    {
        ++later_calls;
        return extensions[index];
    }
    juce::String extension_string() override
    {
        ++later_calls;
        return extension_list;
    }
    void enable_debug_messages (DebugCallback) override
    {
        ++later_calls;
        ++debug_enabled;
    }
    juce::String get_string (GLenum name) override
    {
        return name == juce::gl::GL_RENDERER ? renderer : GLDriver::get_string (name);
    }
};

} // namespace tessaron::test
