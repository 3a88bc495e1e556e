#pragma once

#include "ui/framework/gl/GLDriver.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

namespace tessaron
{

/** Switches an OpenGL context on and off, sets its options, decides on the GL thread whether the
    driver is good enough, turns on the driver's debug messages, logs what the driver is, and
    self-tests the rendering paths. A rejected driver is detached from the message thread and
    never used again; a failed self-test switches OpenGL off for this context's owner only.

    Flags read on both threads are atomics. Calls posted from the GL thread hold weak references,
    so they do nothing once the configurator is gone. */
class OGLConfigurator
{
public:
    explicit OGLConfigurator (juce::OpenGLContext& context, GLDriver& driver = GLDriver::system());
    virtual ~OGLConfigurator();

    /** Message thread. Switching on attaches the context to the target with the renderer,
        detaching a running one first; switching off detaches it. */
    void set_enabled (bool enabled, juce::OpenGLRenderer& renderer, juce::Component& target);

    /** Message thread: the context's options (OpenGL 3.2, linear magnification, component
        painting, no continuous repainting). */
    virtual void configure();

    /** GL thread, from the owner's context-created callback: marks the context alive, checks the
        driver, and only for an accepted driver enables debug output and runs the self-test; a
        failed self-test is posted back to switch OpenGL off. True when the driver was accepted,
        i.e. when the owner may create its GL objects. */
    bool context_created();

    /** GL thread (or the message thread while detaching), from the context-closing callback. */
    void context_closing();

    void check_driver();
    void enable_debug_output();
    bool test_render_paths();

    /** Whether a driver that draws in software on the processor is used: by default it is
        turned away as one offering no OpenGL, since it draws the interface at many times the cost
        of the software drawing; the user's explicit choice of OpenGL accepts it. */
    void allow_software_renderer (bool allow) { software_allowed = allow; }
    /** The driver of this context was turned away as a software rasteriser. */
    bool software_renderer_rejected() const { return software_rejected.load(); }

    /** GL thread first: the accepted driver draws on the processor, and the owner composes its
        frames in software there rather than drawing them through the driver. */
    bool draws_on_processor() const { return software_rasteriser.load(); }
    /** Whether an accepted software rasteriser gets frames composed in software (the default).
        A case of the GL drawing itself turns it off, on displays that have no other driver. */
    void compose_on_software_rasteriser (bool compose) { software_composition = compose; }

    /** Whether a renderer name (GL_RENDERER) is one a software rasteriser reports. */
    static bool is_software_renderer (const juce::String& renderer);
    /** Whether this process has met a software rasteriser that was turned away: later contexts
        are not made only to be turned away again. */
    static bool software_renderer_seen();

    bool is_enabled() const { return supported.load() && ! disabled.load(); }
    bool is_active() const { return attached.load() && supported.load() && ! disabled.load(); }
    bool is_disabled() const { return disabled.load(); }
    bool driver_rejected() const { return removed.load(); }

    /** The driver's debug-message callback: error kinds once each as errors, others once each. */
    static void on_debug_message (GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* text,
                                  const void* user);

    /** Whether this process has logged the GPU information (it does so at most once). */
    static bool gpu_info_logged();

    /** Detaches the context of a rejected driver on the message thread. */
    struct DetachContextMessage : juce::MessageManager::MessageBase
    {
        explicit DetachContextMessage (juce::WeakReference<OGLConfigurator> c)
            : configurator (std::move (c))
        {
        }
        void messageCallback() override;

        juce::WeakReference<OGLConfigurator> configurator;
    };

    std::atomic<bool> alive { false };
    std::atomic<bool> closing { false };
    std::atomic<bool> disabled { false };
    std::atomic<bool> supported { false };
    std::atomic<bool> attached { false };
    juce::OpenGLContext* context;
    std::atomic<bool> removed { false };
    std::atomic<bool> driver_logged { false };
    std::atomic<bool> software_allowed { false };
    std::atomic<bool> software_rejected { false };
    std::atomic<bool> software_rasteriser { false };
    std::atomic<bool> software_composition { true };

    /** The rendering self-test; replaceable so that a failing one can be played. */
    std::function<bool (juce::OpenGLContext&)> self_test;

private:
    void log_gpu_info();
    void switch_off_after_failed_self_test();

    GLDriver* driver;
    juce::Component::SafePointer<juce::Component> target_component;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OGLConfigurator)
    // Made on the message thread at construction: copies are taken on the GL thread.
    juce::WeakReference<OGLConfigurator> self_reference;

    JUCE_DECLARE_NON_COPYABLE (OGLConfigurator)
};

/** Whether the display the interface shows on offers OpenGL at all (an X server without GLX
    does not). Asked once per process. */
bool display_offers_opengl();

} // namespace tessaron
