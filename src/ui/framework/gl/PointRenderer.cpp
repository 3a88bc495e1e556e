/*
 * Streams packed points into a vertex buffer and draws them as GL_POINTS through the shader's
 * "position" attribute. update() binds the mesh's vertex array and buffer and leaves them bound
 * for draw(). draw() ends by unbinding the buffer, so drawing the same points again takes a bind()
 * first.
 */
#include "ui/framework/gl/PointRenderer.h"

#include "foundation/app/TheLog.h"

#include <cstring>

namespace tessaron
{

using namespace juce::gl;

namespace
{
constexpr uint32_t opaque_indigo = 0xff4b0082u;
constexpr const char* missing_buffer_error = "[GL] Unable to delete vertex buffer, does not exist";
} // namespace

PointsMesh::PointsMesh (int capacity_)
{
    glGenVertexArrays (1, &vao);
    glBindVertexArray (vao);
    if (vao == 0)
        log_static_error ("[GL] Failed to create Scanline VAO!!!");

    glGenBuffers (1, &vbo);
    glBindBuffer (GL_ARRAY_BUFFER, vbo);
    if (vbo == 0)
        log_static_error ("[GL] Failed to create Scanline Vertex Buffer!!!");

    capacity = capacity_;
    colour = opaque_indigo;
    // Null data reserves the storage without filling it: 1000 points take 4000 bytes. update()
    // writes into this storage and does not enlarge it.
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) capacity * (GLsizeiptr) sizeof (uint32_t), nullptr, GL_STREAM_DRAW);
}

PointsMesh::~PointsMesh()
{
    log_static ("[GL] Deleting Point Mesh Vertex Buffer ID: " + juce::String (vbo));

    if (vbo == 0 || glIsBuffer (vbo) == GL_FALSE)
        log_static_error (missing_buffer_error);
    // glDeleteBuffers ignores 0 and names that are no buffer, so it may run after the error too.
    glDeleteBuffers (1, &vbo);

    if (vao == 0 || glIsVertexArray (vao) == GL_FALSE)
        log_static_error (missing_buffer_error);
    else
        glDeleteVertexArrays (1, &vao);
}

// The attribute location is -1 when the linked program has no active "position"; `position` then
// stays null, and enabling and disabling do nothing.
PointRenderer::PointRenderer (int capacity, juce::OpenGLShaderProgram& program)
    : mesh (std::make_unique<PointsMesh> (capacity))
{
    // getProgramID makes the program's name when it has none yet.
    if (glGetAttribLocation (program.getProgramID(), "position") >= 0)
        position = std::make_unique<juce::OpenGLShaderProgram::Attribute> (program, "position");
}

// n must not exceed the mesh's capacity, as n * 4 bytes are copied into the mapped storage.
void PointRenderer::update (const uint32_t* points, int n)
{
    count = n;
    bind();

    if (auto* target = glMapBuffer (GL_ARRAY_BUFFER, GL_WRITE_ONLY))
    {
        if (points != nullptr)
            std::memcpy (target, points, (size_t) n * sizeof (uint32_t));

        // The buffer must be unmapped before draw() reads from it.
        glUnmapBuffer (GL_ARRAY_BUFFER);
    }
}

void PointRenderer::enable_position()
{
    if (position == nullptr)
        return;

    // The attribute remembers the buffer bound to GL_ARRAY_BUFFER now, so bind() comes first; the
    // null pointer means offset 0 in it. Normalising maps 0..65535 to 0..1: on a little-endian
    // machine pack_point (65535, 0) arrives as (1.0, 0.0).
    glVertexAttribPointer (position->attributeID, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof (uint32_t), nullptr);
    glEnableVertexAttribArray (position->attributeID);
}

void PointRenderer::disable_position()
{
    if (position != nullptr)
        glDisableVertexAttribArray (position->attributeID);
}

void PointRenderer::draw()
{
    enable_position();
    glDrawArrays (GL_POINTS, 0, count);
    disable_position();
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void PointRenderer::bind()
{
    glBindVertexArray (mesh->vao);
    glBindBuffer (GL_ARRAY_BUFFER, mesh->vbo);
}

} // namespace tessaron
