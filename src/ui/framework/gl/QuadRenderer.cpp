/*
 * Draws a rectangle over the whole clip square from four fixed vertices. The constructor uploads
 * them and stores the layout of attributes 0 and 1 in a vertex array, so draw() has only that
 * array to bind. The caller puts its shader program in use beforehand.
 */
#include "ui/framework/gl/QuadRenderer.h"

#include "foundation/app/TheLog.h"

namespace tessaron
{

using namespace juce::gl;

namespace
{
// x, y, z, u, v per vertex; a triangle strip over the clip square.
constexpr GLfloat quad_vertices[] = {
    -1.0f, 1.0f, 0.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f, 0.0f,
};
// 20 bytes: the position starts at byte 0 of a vertex, the texture coordinate at byte 12.
constexpr GLsizei vertex_stride = 5 * sizeof (GLfloat);
} // namespace

QuadRenderer::QuadRenderer()
{
    log_static ("[GL] SETTING UP QUAD RENDERER");

    glGenVertexArrays (1, &vao);
    log_static ("[GL] QUAD VAO IS: " + juce::String (vao));
    if (vao == 0)
        log_static_error ("[GL] FAILED TO CREATE VAO");

    glGenBuffers (1, &vbo);
    log_static ("[GL] QUAD VBO IS: " + juce::String (vbo));
    if (vbo == 0)
        log_static_error ("[GL] FAILED TO CREATE VBO");

    // Bound before the attribute calls, which write into the current vertex array and take their
    // source from the buffer bound at that time.
    glBindVertexArray (vao);
    glBindBuffer (GL_ARRAY_BUFFER, vbo);
    glBufferData (GL_ARRAY_BUFFER, sizeof (quad_vertices), quad_vertices, GL_STATIC_DRAW);

    glVertexAttribPointer (0, 3, GL_FLOAT, GL_FALSE, vertex_stride, nullptr);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (1, 2, GL_FLOAT, GL_FALSE, vertex_stride, reinterpret_cast<const void*> (3 * sizeof (GLfloat)));
    glEnableVertexAttribArray (1);

    glBindVertexArray (0);
}

QuadRenderer::~QuadRenderer()
{
    log_static ("[GL] Deconstructing Quad Renderer");
    log_static ("[GL] Deleting quad VAO with ID: " + juce::String (vao));
    glDeleteVertexArrays (1, &vao);
    log_static ("[GL] Deleting quad VBO with ID: " + juce::String (vbo));
    glDeleteBuffers (1, &vbo);
}

void QuadRenderer::draw()
{
    glBindVertexArray (vao);
    // The order top left, bottom left, top right, bottom right makes two triangles, both
    // counter-clockwise.
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray (0);
}

void QuadRenderer::bind()
{
    glBindVertexArray (vao);
}

void QuadRenderer::unbind()
{
    glBindVertexArray (0);
}

} // namespace tessaron
