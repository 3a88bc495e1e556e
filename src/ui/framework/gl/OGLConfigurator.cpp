#include "ui/framework/gl/OGLConfigurator.h"

#include "foundation/app/TheLog.h"
#include "ui/framework/gl/GLSelfTest.h"

namespace tessaron
{

using namespace juce::gl;

namespace
{
std::atomic<bool> gpu_info_done { false };
std::atomic<bool> software_renderer_met { false };

constexpr const char* software_renderer_line =
    "[GL] the renderer is a software rasteriser - drawing in software (switch USE OPENGL on in the main menu to use it anyway): ";

/** True when the name occurs in the blank-separated list as a whole word. */
bool contains_word (const juce::String& list, const juce::String& name)
{
    for (int i = list.indexOf (name); i >= 0; i = list.indexOf (i + 1, name))
    {
        const auto before_ok = i == 0 || list[i - 1] == ' ';
        const auto after = i + name.length();
        const auto after_ok = after == list.length() || list[after] == ' ';

        if (before_ok && after_ok)
            return true;
    }

    return false;
}

juce::String debug_type_name (GLenum type)
{
    switch (type)
    {
        case GL_DEBUG_TYPE_ERROR: return "ERROR";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "DEPRECATED";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "UNDEFINED";
        case GL_DEBUG_TYPE_PORTABILITY: return "PORTABILITY";
        case GL_DEBUG_TYPE_PERFORMANCE: return "PERFORMANCE";
        default: return "OTHER";
    }
}
} // namespace

OGLConfigurator::OGLConfigurator (juce::OpenGLContext& c, GLDriver& d)
    : context (&c),
      self_test ([] (juce::OpenGLContext& gl) {
          return GLSelfTest (gl, { GLSelfTest::offscreen, GLSelfTest::textured_quad, GLSelfTest::points }).run();
      }),
      driver (&d)
{
    self_reference = this;
}

OGLConfigurator::~OGLConfigurator()
{
    closing.exchange (true);

    // Detaching waits for the GL thread to leave its frame, so nothing of ours runs afterwards.
    if (context->isAttached())
        context->detach();

    masterReference.clear();
}

void OGLConfigurator::set_enabled (bool enabled, juce::OpenGLRenderer& renderer, juce::Component& target)
{
    disabled = ! enabled;
    target_component = &target;

    log_static (enabled ? "open_gl enabled in plugin settings - trying to activate opengl."
                        : "open_gl disabled in plugin settings - not trying to activate opengl.");

    if (! enabled)
    {
        context->detach();
        return;
    }

    // A rejected driver is not tried again: a new context on it would run the same missing entry
    // points in the framework's own set-up.
    if (removed.load())
        return;

    if (! display_offers_opengl())
    {
        log_static_once ("[GL] the display offers no OpenGL (GLX) - drawing in software.");
        return;
    }

    if (software_renderer_met.load() && ! software_allowed.load())
    {
        log_static_once ("[GL] this process's renderer is a software rasteriser - drawing in software.");
        return;
    }

    log_static ("[GL] Trying to activate ... ");

    // The framework re-attaches nothing to the component it is already attached to.
    if (context->isAttached())
        context->detach();

    configure();
    attached = true;
    context->setRenderer (&renderer);
    context->attachTo (target);
    log_static ("[GL] Masterlayout has been set as renderer.");
}

void OGLConfigurator::configure()
{
    context->setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context->setTextureMagnificationFilter (juce::OpenGLContext::linear);
    context->setComponentPaintingEnabled (true);
    // The swap interval of 1 is set by the framework when it creates the native context, on the
    // GL thread: this runs only while the context is detached.
    context->setContinuousRepainting (false);
}

bool OGLConfigurator::context_created()
{
    alive.exchange (true);
    check_driver();

    // A rejected driver may lack the entry points of everything that follows.
    if (! supported.load())
        return false;

    enable_debug_output();

    if (! test_render_paths())
    {
        juce::MessageManager::callAsync ([self = self_reference] {
            if (auto* configurator = self.get())
                configurator->switch_off_after_failed_self_test();
        });
    }

    return true;
}

void OGLConfigurator::context_closing()
{
    log_static ("[GL] Closing context");
    closing.exchange (true);
    alive.exchange (false);
}

void OGLConfigurator::switch_off_after_failed_self_test()
{
    // As set_enabled (false): the renderer and the target are not needed to switch off.
    disabled = true;
    log_static ("open_gl disabled in plugin settings - not trying to activate opengl.");
    context->detach();

    if (auto* target = target_component.getComponent())
        target->repaint();
}

void OGLConfigurator::check_driver()
{
    if (removed.load() || ! juce::OpenGLHelpers::isContextActive() || ! context->isActive())
        return;

    const auto major = driver->major_version();

    if (major < 3 || ! driver->has_bind_vertex_array())
    {
        log_static ("[GL] forcibly removed context because card/version is not supported:");

        if (! closing.load() && alive.load())
            log_gpu_info();

        (new DetachContextMessage (self_reference))->post();
        removed = true;
        return;
    }

    const auto software = is_software_renderer (driver->get_string (GL_RENDERER));

    if (! software_allowed.load())
    {
        // Drawing the interface on the processor through OpenGL costs many times the software
        // drawing: such a driver counts as one that offers no OpenGL.
        if (software)
        {
            const auto renderer = driver->get_string (GL_RENDERER);
            log_static (software_renderer_line + renderer);

            if (! closing.load() && alive.load())
                log_gpu_info();

            software_rejected = true;
            software_renderer_met = true;
            (new DetachContextMessage (self_reference))->post();
            return;
        }
    }

    software_rasteriser = software && software_composition.load();

    if (! driver_logged.load())
    {
        log_static ("[GL] detected supported card and driver:");

        if (! closing.load() && alive.load())
            log_gpu_info();

        driver_logged = true;
        supported = true;
    }
}

void OGLConfigurator::log_gpu_info()
{
    // Once per process, whichever editor and thread asks first. Asked directly on the GL thread
    // rather than queued: a job still queued would hold up a detach that follows at once.
    if (gpu_info_done.exchange (true))
        return;

    const auto major = driver->major_version();
    const auto minor = driver->minor_version();
    const auto draw_buffers = driver->max_draw_buffers();

    log_static ("[GL] OpenGL/GPU: Vendor:  " + driver->get_string (GL_VENDOR));
    log_static ("[GL] OpenGL/GPU: Render:  " + driver->get_string (GL_RENDERER));
    log_static ("[GL] OpenGL/GPU: Version: " + driver->get_string (GL_VERSION) + " (" + juce::String (major) + "."
                + juce::String (minor) + ")");
    log_static ("[GL] OpenGL/GPU: Shader:  " + driver->get_string (GL_SHADING_LANGUAGE_VERSION));
    log_static ("[GL] Number of draw buffers: " + juce::String (draw_buffers));
}

bool OGLConfigurator::gpu_info_logged()
{
    return gpu_info_done.load();
}

bool OGLConfigurator::is_software_renderer (const juce::String& renderer)
{
    for (const auto* name : { "llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer" })
        if (renderer.containsIgnoreCase (name))
            return true;
    return false;
}

bool OGLConfigurator::software_renderer_seen()
{
    return software_renderer_met.load();
}

void OGLConfigurator::enable_debug_output()
{
    const auto debug_context = (driver->context_flags() & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    log_static (juce::String ("[GL] context DEBUG? ") + (debug_context ? "YES" : "NO"));

    constexpr const char* wanted = "GL_KHR_debug";
    bool found = false;

    if (driver->version_string_major() >= 3 && driver->has_get_stringi())
    {
        const auto n = driver->num_extensions();
        for (int i = 0; i < n && ! found; ++i)
            found = driver->extension_at (i) == wanted;
    }
    else
    {
        found = contains_word (driver->extension_string(), wanted);
    }

    if (found)
        driver->enable_debug_messages (&OGLConfigurator::on_debug_message);
}

bool OGLConfigurator::test_render_paths()
{
    return self_test != nullptr && self_test (*context);
}

void OGLConfigurator::on_debug_message (GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* text, const void*)
{
    const auto name = debug_type_name (type);
    const juce::String message (juce::CharPointer_UTF8 (text != nullptr ? text : ""));

    if (name == "ERROR" || name == "DEPRECATED" || name == "UNDEFINED" || name == "PORTABILITY")
        log_error_once ("[GL] ERROR [" + name + "] " + message);
    else
        log_static_once ("[GL] DEBUG [" + name + "] " + message);
}

void OGLConfigurator::DetachContextMessage::messageCallback()
{
    if (auto* c = configurator.get())
    {
        if (c->context->isAttached())
            c->context->detach();

        // The software drawing takes over from the frames the context no longer draws.
        if (auto* target = c->target_component.getComponent())
            target->repaint();
    }
}

} // namespace tessaron
