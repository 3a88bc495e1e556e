/*
 * Builds five small GLSL programs and feeds their uniforms. Each constructor calls init(), which
 * hands texts, log tags and the kind of binding to build_program(); that compiles, binds
 * locations, links and logs. Only after success does the constructor make the program current,
 * assign the samplers and look up the uniforms its class keeps. A null `uniforms` therefore marks
 * a failed build, and the setters then write nothing, while `program` is set even after a failure.
 * Uniform values go to the program in use, so use() must precede those setters that do not call it
 * themselves.
 */
#include "ui/framework/gl/GLShaders.h"

#include "foundation/app/TheLog.h"

namespace tessaron
{

using namespace juce::gl;

namespace
{
//==============================================================================
// Shader texts.

#define TESSARON_QUAD_VERTEX(out_name)                                                                                           \
    "#version 150 core\n"                                                                                                        \
    "in vec3 a_position;\n"                                                                                                      \
    "in vec2 a_tex_coords;\n"                                                                                                    \
    "out vec2 " out_name ";\n"                                                                                                   \
    "void main()\n"                                                                                                              \
    "{\n"                                                                                                                        \
    "    " out_name " = a_tex_coords;\n"                                                                                         \
    "    gl_Position = vec4 (a_position, 1.0);\n"                                                                                \
    "}\n"

// The two vertex texts differ only in the name of their output. The linker matches stages by name,
// so it must equal the input of the fragment text: `tex_coords` for blend, additive and debug,
// `TexCoords` for blur.
constexpr const char* quad_vertex = TESSARON_QUAD_VERTEX ("tex_coords");
constexpr const char* blur_vertex = TESSARON_QUAD_VERTEX ("TexCoords");

#undef TESSARON_QUAD_VERTEX

// With b.a = 0.25 the result is three quarters of `a` and one quarter of `b`. The shader
// multiplies b.rgb by the alpha itself, so `texture_b` has to hold colours that are not
// premultiplied. The alpha of `a` plays no part.
constexpr const char* blend_fragment = "#version 150 core\n"
                                       "in vec2 tex_coords;\n"
                                       "out vec4 frag_color;\n"
                                       "uniform sampler2D texture_a;\n"
                                       "uniform sampler2D texture_b;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    vec4 a = texture (texture_a, tex_coords);\n"
                                       "    vec4 b = texture (texture_b, tex_coords);\n"
                                       "    frag_color = vec4 (a.rgb * (1.0 - b.a) + b.rgb * b.a, 1.0);\n"
                                       "}\n";

// Both gains start at 1.0 in the shader, so the result is the plain sum until a setter is called.
// They scale the colours only; the alphas are added as they are, so 0.75 and 0.5 give 1.25, which
// a normalised fixed-point target stores as 1.
constexpr const char* additive_fragment = "#version 150 core\n"
                                          "in vec2 tex_coords;\n"
                                          "out vec4 frag_color;\n"
                                          "uniform sampler2D texture_a;\n"
                                          "uniform sampler2D texture_b;\n"
                                          "uniform float scalar_a = 1.0;\n"
                                          "uniform float scalar_b = 1.0;\n"
                                          "void main()\n"
                                          "{\n"
                                          "    vec4 a = texture (texture_a, tex_coords);\n"
                                          "    vec4 b = texture (texture_b, tex_coords);\n"
                                          "    frag_color = vec4 (a.rgb * scalar_a, a.a) + vec4 (b.rgb * scalar_b, b.a);\n"
                                          "}\n";

// Weight 0 belongs to the centre and each further weight is used twice, at +i and -i texels, which
// makes 1 + 2 * 8 = 17 samples. A texel is 1 / size in texture coordinates, 0.01 for a width of
// 100. A blur in both directions takes two passes, with `horizontal` switched in between.
constexpr const char* blur_fragment = "#version 150 core\n"
                                      "in vec2 TexCoords;\n"
                                      "out vec4 frag_color;\n"
                                      "uniform sampler2D image;\n"
                                      "uniform float horizontal;\n"
                                      "const float weight[9] = float[] (0.215641, 0.189879, 0.123317, 0.063327, 0.026995,\n"
                                      "                                 0.009289, 0.002633, 0.000601, 0.000111);\n"
                                      "void main()\n"
                                      "{\n"
                                      "    vec2 texel = 1.0 / vec2 (textureSize (image, 0));\n"
                                      "    vec2 step = horizontal > 0.5 ? vec2 (texel.x, 0.0) : vec2 (0.0, texel.y);\n"
                                      "    vec4 result = weight[0] * texture (image, TexCoords);\n"
                                      "    for (int i = 1; i < 9; ++i)\n"
                                      "        result += weight[i] * (texture (image, TexCoords + float (i) * step)\n"
                                      "                               + texture (image, TexCoords - float (i) * step));\n"
                                      "    frag_color = result;\n"
                                      "}\n";

constexpr const char* point_vertex = "#version 150 core\n"
                                     "in vec2 position;\n"
                                     "uniform float thickness;\n"
                                     "void main()\n"
                                     "{\n"
                                     "    gl_PointSize = thickness;\n"
                                     "    gl_Position = vec4 (position * 2.0 - 1.0, 0.0, 1.0);\n"
                                     "}\n";

// `d` is 0 at the centre of the sprite and 1 on the circle inscribed in its square, so the corners
// are discarded. With shape 2, a fragment halfway out gets 1 - 0.25 = 0.75 of the intensity as its
// alpha. The colour is not multiplied by that alpha, so the soft edge appears only with
// source-alpha blending enabled.
constexpr const char* point_fragment = "#version 150 core\n"
                                       "out vec4 frag_color;\n"
                                       "uniform vec3 color;\n"
                                       "uniform float shape;\n"
                                       "uniform float intensity01;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    float d = 2.0 * distance (gl_PointCoord, vec2 (0.5, 0.5));\n"
                                       "    if (d > 1.0)\n"
                                       "        discard;\n"
                                       "    float falloff = 1.0 - pow (d, shape);\n"
                                       "    frag_color = vec4 (color / 255.0, falloff * intensity01);\n"
                                       "}\n";

// Forces alpha to 1, so a texture with zero alpha still shows its colours.
constexpr const char* debug_fragment = "#version 150 core\n"
                                       "in vec2 tex_coords;\n"
                                       "out vec4 frag_color;\n"
                                       "uniform sampler2D image;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    frag_color = vec4 (texture (image, tex_coords).rgb, 1.0);\n"
                                       "}\n";

//==============================================================================
// Building.

enum class Before { bind_quad_attributes, bind_point_output };

/** The log texts of one class; a null prefix writes the error text alone. */
struct LogTags
{
    const char* vertex;
    const char* fragment;
    const char* linking;
    // The program's id is appended to this text.
    const char* program_line;
    // When set, the linking text and the driver's error become two log entries instead of one
    // joined text.
    bool linking_text_as_second_error = false;
};

void log_failure (const char* prefix, const juce::String& error)
{
    log_static_error (prefix != nullptr ? juce::String (prefix) + error : error);
}

/** Compiles both stages, links, and logs as the class asks. A stage that did not compile fails
    the build even where the driver would link the program without it. */
bool build_program (std::unique_ptr<juce::OpenGLShaderProgram>& program, juce::OpenGLContext& context, const ShaderTexts& source,
                    const LogTags& tags, Before before)
{
    // Stored before anything can fail, so the caller's pointer is valid whatever the result. A
    // program from an earlier build is released here.
    program = std::make_unique<juce::OpenGLShaderProgram> (context);

    bool stages_ok = true;

    if (! program->addVertexShader (source.vertex != nullptr ? source.vertex : ""))
    {
        log_failure (tags.vertex, program->getLastError());
        // Carries on instead of returning, so that errors in both stages reach the log in one run.
        stages_ok = false;
    }

    if (! program->addFragmentShader (source.fragment != nullptr ? source.fragment : ""))
    {
        log_failure (tags.fragment, program->getLastError());
        stages_ok = false;
    }

    // The bindings below need the id now, because they take effect only at the next link.
    const auto id = program->getProgramID();

    // Every quad program gets the same fixed slots, 0 for the position and 1 for the texture
    // coordinates, so one vertex layout fits them all.
    if (before == Before::bind_quad_attributes)
    {
        glBindAttribLocation (id, 0, "a_position");
        glBindAttribLocation (id, 1, "a_tex_coords");
    }
    else
    {
        // Ties the output to colour number 0. The `position` input is not bound here, so its
        // location is the linker's choice and has to be queried from the program.
        glBindFragDataLocation (id, 0, "frag_color");
    }

    // The last error still holds the compile error when only a stage failed.
    const bool linked = program->link() && stages_ok;

    if (! linked)
    {
        if (tags.linking_text_as_second_error)
        {
            log_static_error (tags.linking);
            log_static_error (program->getLastError());
        }
        else
        {
            log_failure (tags.linking, program->getLastError());
        }
    }

    // Written after a failed build as well, so this line alone does not show that the program
    // works.
    log_static (tags.program_line + juce::String (id));
    return linked;
}

// glUniform1i writes to the program in use, so the caller must have called use() on this one. A
// name the program lacks gives location -1, which GL ignores silently.
void set_sampler (juce::OpenGLShaderProgram& program, const char* name, GLint unit)
{
    glUniform1i (glGetUniformLocation (program.getProgramID(), name), unit);
}

// Needs a linked program, since locations do not exist before that. Returns null for a uniform
// that is absent or was optimised away; the setters test for it, so replaced texts may leave
// uniforms out.
std::unique_ptr<ShaderUniform> find_uniform (juce::OpenGLShaderProgram& program, const char* name)
{
    if (glGetUniformLocation (program.getProgramID(), name) < 0)
        return {};

    return std::make_unique<ShaderUniform> (program, name);
}

// Log entries tagged BLOOM come from BlendShader; only its program line says BLEND.
const LogTags blend_tags { "[GL] BLOOM VERTEX: \n", "[GL] BLOOM FRAGMENT: \n", "[GL] BLOOM LINKING: \n",
                           "[GL] BLEND SHADER IS PROGRAM: " };
const LogTags additive_tags { "[GL] ADDITIVE VERTEX: \n", "[Gl] ADDITIVE FRAGMENT: \n", "ADDITIVE LINKING: \n",
                              "[GL] ADDITIVE BLEND SHADER IS PROGRAM: " };
const LogTags blur_tags { "[GL] BLUR VERTEX: \n", "[GL] BLUR FRAGMENT: \n", "[GL] BLUR LINKING: \n",
                          "[GL] BLUR SHADER IS PROGRAM: " };
// Compile errors of the point program appear without a prefix, and a failed link writes two
// entries.
const LogTags point_tags { nullptr, nullptr, "[GL] POINT SHADER FAILED TO LOAD!!!",
                           "[GL] POINT SHADER LINKED AS PROGRAM: ", true };
const LogTags debug_tags { "DEBUG VERTEX ERROR:\n", "DEBUG FRAGMENT ERROR:\n", "DEBUG LINK ERROR:\n",
                           "[GL] DEBUG SHADER IS PROGRAM: " };
} // namespace

//==============================================================================
const ShaderTexts BlendShader::texts { quad_vertex, blend_fragment };

BlendShader::BlendShader (juce::OpenGLContext& c, ShaderTexts s)
    : context (c),
      source (s)
{
    // After a failure the object still exists, with a program that did not build and samplers that
    // were never assigned.
    if (! init())
        return;

    use();
    // The sampler units are stored in the program, so setting them once here is enough for its
    // lifetime. Callers bind the lower picture to unit 0 and the one laid over it to unit 1.
    set_sampler (*program, "texture_a", 0);
    set_sampler (*program, "texture_b", 1);
}

BlendShader::~BlendShader() = default;

// Replaces `program` with a fresh build. Sampler units belong to the program they were set on, and
// only the constructor sets them, so a later call has to be followed by setting them again.
bool BlendShader::init()
{
    return build_program (program, context, source, blend_tags, Before::bind_quad_attributes);
}

void BlendShader::use()
{
    program->use();
}

//==============================================================================
const ShaderTexts AdditiveBlendShader::texts { quad_vertex, additive_fragment };

AdditiveBlendShader::Uniforms::Uniforms (juce::OpenGLShaderProgram& p)
    : scalar_a (find_uniform (p, "scalar_a")),
      scalar_b (find_uniform (p, "scalar_b"))
{
}

AdditiveBlendShader::AdditiveBlendShader (juce::OpenGLContext& c, ShaderTexts s)
    : context (c),
      source (s)
{
    if (! init())
        return;

    // Created only once the link has succeeded, because the locations come from the linked
    // program. The setters rely on this: no Uniforms object means there is nothing to write to.
    uniforms = std::make_unique<Uniforms> (*program);
    use();
    set_sampler (*program, "texture_a", 0);
    set_sampler (*program, "texture_b", 1);
}

AdditiveBlendShader::~AdditiveBlendShader()
{
    // Left to themselves, the members would go in reverse order of declaration, `program` first.
    // The explicit resets let the uniforms go before the program they were looked up in.
    uniforms.reset();
    program.reset();
}

// The `uniforms` object keeps the locations of the program it was made from, so a rebuild after
// construction needs a new one as well as new sampler units.
bool AdditiveBlendShader::init()
{
    return build_program (program, context, source, additive_tags, Before::bind_quad_attributes);
}

void AdditiveBlendShader::use()
{
    program->use();
}

// Makes its own program current before writing and leaves it current, so a caller in the middle of
// another pass has to select its program again. After a failed build it returns before touching
// the current program.
void AdditiveBlendShader::set_scalar_a (float value)
{
    if (uniforms == nullptr)
        return;

    use();
    if (uniforms->scalar_a != nullptr)
        uniforms->scalar_a->set (value);
}

void AdditiveBlendShader::set_scalar_b (float value)
{
    if (uniforms == nullptr)
        return;

    use();
    if (uniforms->scalar_b != nullptr)
        uniforms->scalar_b->set (value);
}

//==============================================================================
const ShaderTexts BlurShader::texts { blur_vertex, blur_fragment };

BlurShader::Uniforms::Uniforms (juce::OpenGLShaderProgram& p)
    : horizontal (find_uniform (p, "horizontal"))
{
}

// Follows the same order as the additive program, with one sampler on unit 0.
BlurShader::BlurShader (juce::OpenGLContext& c, ShaderTexts s)
    : context (c),
      source (s)
{
    if (! init())
        return;

    uniforms = std::make_unique<Uniforms> (*program);
    use();
    set_sampler (*program, "image", 0);
}

BlurShader::~BlurShader()
{
    uniforms.reset();
    program.reset();
}

bool BlurShader::init()
{
    return build_program (program, context, source, blur_tags, Before::bind_quad_attributes);
}

void BlurShader::use()
{
    program->use();
}

// Selects the program first, unlike the gain setters even when there are no uniforms to write. The
// direction stays stored in the program until the next call, so each pass should set its own.
void BlurShader::set_horizontal (bool is_horizontal)
{
    use();

    // The shader compares with 0.5, so 1 steps along x and 0 steps along y.
    if (uniforms != nullptr && uniforms->horizontal != nullptr)
        uniforms->horizontal->set (is_horizontal ? 1.0f : 0.0f);
}

//==============================================================================
const ShaderTexts PointShader::texts { point_vertex, point_fragment };

PointShader::Uniforms::Uniforms (juce::OpenGLShaderProgram& p)
    : color (find_uniform (p, "color")),
      thickness (find_uniform (p, "thickness")),
      shape (find_uniform (p, "shape")),
      intensity01 (find_uniform (p, "intensity01"))
{
}

// Unlike the blend, additive, blur and debug programs, this one is built with the output binding
// and without the quad's attribute slots.
PointShader::PointShader (juce::OpenGLContext& c, ShaderTexts s)
    : context (c),
      source (s)
{
    if (! init())
        return;

    use();
    set_sampler (*program, "image", 0); // the point program has no sampler: location -1 sets nothing
    uniforms = std::make_unique<Uniforms> (*program);
}

PointShader::~PointShader()
{
    // Same order as in the other classes. Here the declaration order would give it too, since
    // `uniforms` is declared after `program`.
    uniforms.reset();
    program.reset();
}

bool PointShader::init()
{
    return build_program (program, context, source, point_tags, Before::bind_point_output);
}

void PointShader::use()
{
    if (program != nullptr)
        program->use();
}

// Splits the value into bytes and passes them on as 0 to 255: 0xffff0000 gives 255, 0, 0, and the
// shader divides by 255. Like the other setters of this class it does not call use(), so with
// another program current the value would go to that one.
void PointShader::set_color (uint32_t argb)
{
    if (uniforms != nullptr && uniforms->color != nullptr)
        uniforms->color->set ((float) ((argb >> 16) & 0xffu), (float) ((argb >> 8) & 0xffu), (float) (argb & 0xffu));
}

// Reaches gl_PointSize, which GL honours only while GL_PROGRAM_POINT_SIZE is enabled. Drivers may
// clamp large diameters to their own limit.
void PointShader::set_thickness (float diameter)
{
    if (uniforms != nullptr && uniforms->thickness != nullptr)
        uniforms->thickness->set (diameter);
}

// A larger exponent keeps the disc opaque further out: halfway to the rim, 1 gives 0.5 and 3 gives
// 0.875. It must be above 0, because GLSL leaves pow (0, y) undefined for y of 0 or less, and that
// is the case at the centre.
void PointShader::set_shape (float exponent)
{
    if (uniforms != nullptr && uniforms->shape != nullptr)
        uniforms->shape->set (exponent);
}

// Scales the whole falloff, so it is the opacity at the centre of the sprite.
void PointShader::set_intensity (float value)
{
    if (uniforms != nullptr && uniforms->intensity01 != nullptr)
        uniforms->intensity01->set (value);
}

//==============================================================================
const ShaderTexts DebugShader::texts { quad_vertex, debug_fragment };

// Has no uniforms to look up beyond its sampler, so after a successful build the caller only binds
// a texture to unit 0 and draws.
DebugShader::DebugShader (juce::OpenGLContext& c, ShaderTexts s)
    : context (c),
      source (s)
{
    if (! init())
        return;

    use();
    set_sampler (*program, "image", 0);
}

DebugShader::~DebugShader() = default;

bool DebugShader::init()
{
    return build_program (program, context, source, debug_tags, Before::bind_quad_attributes);
}

// Relies on `program` being set, which the constructor ensures through init() even when the build
// fails.
void DebugShader::use()
{
    program->use();
}

} // namespace tessaron
