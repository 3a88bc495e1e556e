/*
 * Answers questions about the current OpenGL context with plain integers, flags and strings.
 * Numbers pass through one helper and texts through another, so a rejected query comes back as 0
 * or an empty string rather than as garbage or a null pointer. The shared object keeps no state of
 * its own.
 */
#include "ui/framework/gl/GLDriver.h"

namespace tessaron
{

using namespace juce::gl;

namespace
{
int get_integer (GLenum name)
{
    GLint value = 0;
    glGetIntegerv (name, &value);
    return value;
}

juce::String to_string (const GLubyte* text)
{
    return text != nullptr ? juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (text))) : juce::String();
}
} // namespace

int GLDriver::major_version()
{
    return get_integer (GL_MAJOR_VERSION);
}

int GLDriver::minor_version()
{
    return get_integer (GL_MINOR_VERSION);
}

// "OpenGL ES 3.2" gives 3: the first two tokens read as 0 and are skipped.
int GLDriver::version_string_major()
{
    // The first blank-separated token whose leading number is not 0, as the framework reads it.
    for (const auto& token : juce::StringArray::fromTokens (get_string (GL_VERSION), false))
        if (const auto major = token.upToFirstOccurrenceOf (".", false, false).getIntValue(); major != 0)
            return major;

    return 0;
}

bool GLDriver::has_bind_vertex_array()
{
    return glBindVertexArray != nullptr;
}

bool GLDriver::has_get_stringi()
{
    return glGetStringi != nullptr;
}

int GLDriver::context_flags()
{
    return get_integer (GL_CONTEXT_FLAGS);
}

int GLDriver::num_extensions()
{
    return get_integer (GL_NUM_EXTENSIONS);
}

juce::String GLDriver::extension_at (int index)
{
    return glGetStringi != nullptr ? to_string (glGetStringi (GL_EXTENSIONS, (GLuint) index)) : juce::String();
}

juce::String GLDriver::extension_string()
{
    return to_string (glGetString (GL_EXTENSIONS));
}

juce::String GLDriver::get_string (GLenum name)
{
    return to_string (glGetString (name));
}

int GLDriver::max_draw_buffers()
{
    return get_integer (GL_MAX_DRAW_BUFFERS);
}

void GLDriver::enable_debug_messages (DebugCallback callback)
{
    // Both entry points are looked up at run time and can be null on an older context. Testing
    // them first means that debug output is not switched on without a receiver.
    if (glDebugMessageCallback == nullptr || glDebugMessageControl == nullptr)
        return;

    glEnable (GL_DEBUG_OUTPUT);
    // Synchronous delivery runs the callback inside the GL call that caused the message, so a
    // stack trace there shows the culprit.
    glEnable (GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback (callback, nullptr);
    glDebugMessageControl (GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

GLDriver& GLDriver::system()
{
    static GLDriver driver;
    return driver;
}

} // namespace tessaron
