/*
 * Draws one grey picture, chosen or mixed from a stack of blur levels, into an off-screen texture
 * with contrast and tint applied. Table uploads the stack once as a single-channel texture and
 * builds the shader program; TableMesh supplies the rectangle it is drawn on. render() passes the
 * look's four values to the shader and remembers them, so that asking for the same look again
 * returns the finished texture without drawing. Construction, rendering and destruction all make
 * GL calls and need the context current.
 */
#include "ui/widgets/displays/TableRenderer.h"

#include "foundation/app/TheLog.h"

#include <vector>

namespace tessaron
{

using namespace juce::gl;

namespace
{
// A vertex is five floats, x, y, z, u, v, which makes 20 bytes. It must match what TableMesh
// writes.
constexpr GLsizei table_vertex_stride = 5 * sizeof (GLfloat);

// Returns null for a name the linked program does not have, which includes uniforms the linker
// dropped because they do not affect the result. Callers test for null before setting a value.
std::unique_ptr<juce::OpenGLShaderProgram::Uniform> find_table_uniform (juce::OpenGLShaderProgram& p, const char* name)
{
    if (glGetUniformLocation (p.getProgramID(), name) < 0)
        return {};
    return std::make_unique<juce::OpenGLShaderProgram::Uniform> (p, name);
}

// A missing attribute has location -1, which is no valid array index, so null is returned and
// render() skips its setup.
std::unique_ptr<juce::OpenGLShaderProgram::Attribute> find_attribute (juce::OpenGLShaderProgram& p, const char* name)
{
    if (glGetAttribLocation (p.getProgramID(), name) < 0)
        return {};
    return std::make_unique<juce::OpenGLShaderProgram::Attribute> (p, name);
}
} // namespace

// The x axis is mirrored here and u is mirrored in TableMesh, so the two cancel out: the vertex at
// x = 1 has u = 0 and lands on the left edge.
const char* const Table::vertex_text = "#version 150 core\n"
                                       "in vec3 a_position;\n"
                                       "in vec2 a_texture_coordinates;\n"
                                       "out vec2 TexCoord;\n"
                                       "out vec3 normal;\n"
                                       "out vec3 fragment_position;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    TexCoord = a_texture_coordinates;\n"
                                       "    fragment_position = a_position;\n"
                                       "    normal = vec3 (0.0, 0.0, 1.0);\n"
                                       "    gl_Position = vec4 (-a_position.x, a_position.y, a_position.z, 1.0);\n"
                                       "}\n";

// The texture holds each pixel's grey in its red channel. The level pictures lie one below the
// other, each 1 / levelCount of the texture's height; a sample stays half a row inside its
// picture so that the linear filter never reaches the next.
const char* const Table::fragment_text = "#version 150 core\n"
                                         "in vec2 TexCoord;\n"
                                         "in vec3 normal;\n"
                                         "in vec3 fragment_position;\n"
                                         "out vec4 frag_color;\n"
                                         "uniform sampler2D texture1;\n"
                                         "uniform vec3 tintColor;\n"
                                         "uniform float vibeAmount;\n"
                                         "uniform vec3 lightPosition;\n"
                                         "uniform float contrast = 1.0;\n"
                                         "uniform float blur = 0.0;\n"
                                         "uniform float levelCount = 10.0;\n"
                                         "void main()\n"
                                         "{\n"
                                         "    float n = max (levelCount, 1.0);\n"
                                         "    float frame_height = 1.0 / n;\n"
                                         "    float half_row = 0.5 / float (textureSize (texture1, 0).y);\n"
                                         "    float y = clamp (TexCoord.y * frame_height, half_row, frame_height - half_row);\n"
                                         "    float lower = floor (blur);\n"
                                         "    float upper = min (lower + 1.0, n - 1.0);\n"
                                         "    vec4 a = texture (texture1, vec2 (TexCoord.x, y + lower * frame_height)).rrra;\n"
                                         "    vec4 b = texture (texture1, vec2 (TexCoord.x, y + upper * frame_height)).rrra;\n"
                                         "    vec4 s = mix (a, b, blur - lower);\n"
                                         "    vec3 c = s.rgb * 2.0 - 1.0;\n"
                                         "    if (abs (contrast) > 1.0e-6)\n"
                                         "        c = tanh (c * contrast) / tanh (contrast);\n"
                                         "    vec3 g = c * 0.5 + 0.5;\n"
                                         "    vec3 tinted = g * (1.0 + vibeAmount * (tintColor / 255.0 - 1.0));\n"
                                         "    frag_color = vec4 (tinted, 1.0);\n"
                                         "}\n";

//==============================================================================
TableMesh::TableMesh (int c, int r)
{
    // The vertex array object is bound first so that it records the element buffer bound below.
    // Attribute pointers are left to render(), since their locations depend on the program.
    glGenVertexArrays (1, &vao);
    glBindVertexArray (vao);
    glGenBuffers (1, &vbo);
    glBindBuffer (GL_ARRAY_BUFFER, vbo);

    std::vector<GLfloat> vertices;
    // Vertices run column by column, so vertex (i, j) has index i * r + j, which the index loop
    // relies on. Both c and r must be at least 2, since c - 1 and r - 1 are divisors.
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < r; ++j)
        {
            const float x = 2.0f * (float) i / (float) (c - 1) - 1.0f;
            const float y = 2.0f * (float) j / (float) (r - 1) - 1.0f;
            // Both texture coordinates run against the position: the corner (-1, -1) gets (1, 1)
            // and the corner (1, 1) gets (0, 0).
            vertices.insert (vertices.end(), { x, y, 1.0f, 1.0f - (x / 2.0f + 0.5f), 1.0f - (y / 2.0f + 0.5f) });
        }
    vertex_count = c * r;
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (GLfloat)), vertices.data(), GL_DYNAMIC_DRAW);

    glGenBuffers (1, &ebo);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, ebo);
    std::vector<GLuint> indices;
    for (int i = 0; i < c - 1; ++i)
        for (int j = 0; j < r - 1; ++j)
        {
            // Two triangles per cell, sharing a diagonal. In a 2 by 2 grid f is 1 and r is 2,
            // giving 0, 1, 2 and 2, 1, 3.
            const auto f = (GLuint) (i * r + j + 1);
            indices.insert (indices.end(), { f - 1, f, (GLuint) r + f - 1, (GLuint) r + f - 1, f, (GLuint) r + f });
        }
    index_count = (int32_t) indices.size();
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (indices.size() * sizeof (GLuint)), indices.data(), GL_DYNAMIC_DRAW);

    glBindVertexArray (0);
}

TableMesh::~TableMesh()
{
    glDeleteBuffers (1, &vbo);
    glDeleteBuffers (1, &ebo);
    glDeleteVertexArrays (1, &vao);
}

//==============================================================================
namespace
{
/** The grey pictures' first byte of each RGB pixel: uploaded as one channel, the driver neither
    converts nor stores the two equal copies. */
std::vector<uint8_t> grey_of (const uint8_t* rgb, int w, int h)
{
    // Null data or a negative size gives an empty result. The sides are widened before
    // multiplying, so a large picture does not overflow int. The source must hold 3 * w * h bytes
    // without row padding; pixel 2 is read from byte 6.
    std::vector<uint8_t> grey (rgb != nullptr ? (size_t) juce::jmax (0, w) * (size_t) juce::jmax (0, h) : 0u);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = rgb[3 * i];
    return grey;
}
} // namespace

// Here h is the height of the whole stack: 1000 rows with 10 levels give a target 100 rows high.
// The grey copy is a temporary that lives only until texture is constructed, so the upload must be
// finished by then.
Table::Table (juce::OpenGLContext& c, const uint8_t* rgb, int w, int h, int level_count)
    : context (c),
      texture (w, h, rgb != nullptr ? grey_of (rgb, w, h).data() : nullptr, Texture::SingleChannel {}),
      width (w),
      height (h),
      levels (juce::jmax (1, level_count))
{
    // Two by two vertices make a single rectangle covering the whole target.
    mesh = std::make_unique<TableMesh> (2, 2);
    // The target holds one picture, not the whole stack.
    target = std::make_unique<OffScreenRenderer> (width, juce::jmax (1, height / levels));

    program = std::make_unique<juce::OpenGLShaderProgram> (context);
    // A compile error is logged but does not stop here; it shows up as a failed link below.
    if (! program->addVertexShader (vertex_text))
        log_static_error ("[GL] TABLE VERTEX: \n" + program->getLastError());
    if (! program->addFragmentShader (fragment_text))
        log_static_error ("[GL] TABLE FRAGMENT: \n" + program->getLastError());
    const bool linked = program->link();
    if (! linked)
        log_static_error ("[GL] TABLE SHADER LINKING: \n" + program->getLastError());
    log_static ("[GL] TABLE SHADER LINKED AS PROGRAM: " + juce::String (program->getProgramID()));

    // Leaves uniforms and attributes null, which render() takes as the sign that nothing can be
    // drawn.
    if (! linked)
        return;

    uniforms = std::make_unique<Uniforms>();
    uniforms->tint_color = find_table_uniform (*program, "tintColor");
    uniforms->vibe_amount = find_table_uniform (*program, "vibeAmount");
    uniforms->light_position = find_table_uniform (*program, "lightPosition");
    uniforms->contrast = find_table_uniform (*program, "contrast");
    uniforms->blur = find_table_uniform (*program, "blur");
    uniforms->level_count = find_table_uniform (*program, "levelCount");

    attributes = std::make_unique<Attributes>();
    attributes->position = find_attribute (*program, "a_position");
    attributes->texture_coordinates = find_attribute (*program, "a_texture_coordinates");

    // glUniform1i writes to the program in use, hence use() first. The value stays with the
    // program, so texture unit 0 needs setting only once.
    program->use();
    glUniform1i (glGetUniformLocation (program->getProgramID(), "texture1"), 0);
}

// The uniforms and attributes hold locations within the program, so they go before it.
Table::~Table()
{
    uniforms.reset();
    attributes.reset();
    program.reset();
}

// Returns the target's texture, or 0 when the shader did not link. The tint is 0xAARRGGBB with its
// alpha ignored, and blur is a position in the stack: 2.25 mixes three quarters of picture 2 with
// one quarter of picture 3.
GLuint Table::render (uint32_t tint, float vibe, float contrast, float blur)
{
    const Drawn wanted { tint, vibe, contrast, blur };
    if (drawn == wanted && program != nullptr && uniforms != nullptr)
        return target->texture;

    // Forgotten before the target is cleared, so that a render which gives up below is not taken
    // for a finished picture next time.
    drawn.reset();
    target->bind();
    glViewport (0, 0, target->width, target->height);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    if (program == nullptr || uniforms == nullptr)
    {
        target->unbind();
        return 0;
    }

    glDisable (GL_DEPTH_TEST);
    glDisable (GL_BLEND);
    texture.bind();
    program->use();

    // Channels go over as 0 to 255 and the shader divides by 255: 0xff804020 is sent as 128, 64,
    // 32.
    if (uniforms->tint_color != nullptr)
        uniforms->tint_color->set ((GLfloat) ((tint >> 16) & 0xff), (GLfloat) ((tint >> 8) & 0xff), (GLfloat) (tint & 0xff));
    // The amount fades the tint in: 0 leaves the grey as it is, 1 multiplies it fully by the tint.
    if (uniforms->vibe_amount != nullptr)
        uniforms->vibe_amount->set (vibe);
    // The curve keeps black, middle grey and white in place and steepens what lies between: with a
    // contrast of 2, a grey of 0.75 becomes about 0.895. A contrast near 0 skips the curve, which
    // would otherwise divide by zero.
    if (uniforms->contrast != nullptr)
        uniforms->contrast->set (contrast);
    if (uniforms->blur != nullptr)
        uniforms->blur->set (blur);
    if (uniforms->level_count != nullptr)
        uniforms->level_count->set ((GLfloat) levels);

    glBindVertexArray (mesh->vao);
    // glVertexAttribPointer takes the array buffer bound at the time of the call, so this must
    // come before the pointers are set.
    glBindBuffer (GL_ARRAY_BUFFER, mesh->vbo);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, mesh->ebo);

    auto* position = attributes->position.get();
    auto* coordinates = attributes->texture_coordinates.get();
    if (position != nullptr)
    {
        glVertexAttribPointer (position->attributeID, 3, GL_FLOAT, GL_FALSE, table_vertex_stride, nullptr);
        glEnableVertexAttribArray (position->attributeID);
    }
    if (coordinates != nullptr)
    {
        // The texture coordinates follow the three position floats, 12 bytes into the vertex.
        glVertexAttribPointer (coordinates->attributeID, 2, GL_FLOAT, GL_FALSE, table_vertex_stride,
                               reinterpret_cast<const void*> (3 * sizeof (GLfloat)));
        glEnableVertexAttribArray (coordinates->attributeID);
    }

    glDrawElements (GL_TRIANGLES, mesh->index_count, GL_UNSIGNED_INT, nullptr);

    if (position != nullptr)
        glDisableVertexAttribArray (position->attributeID);
    if (coordinates != nullptr)
        glDisableVertexAttribArray (coordinates->attributeID);

    glBindVertexArray (0);
    target->unbind();
    // Stored only once the picture is complete, which lets the check at the top reuse it. The
    // counter below therefore counts real draws, not reused pictures or failed attempts.
    drawn = wanted;
    ++renders;
    return target->texture;
}

} // namespace tessaron
