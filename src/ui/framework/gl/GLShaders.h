#pragma once

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <memory>

namespace tessaron
{

/** The interface's own GLSL 1.50 core programs for full-screen passes and point sprites. Each
    builds its program from one vertex and one fragment text at construction, logs every failure
    with its own tag, and offers setters for its uniforms. GL thread only, context current.

    The texts can be replaced at construction (tests plant broken ones); the programs' own texts
    are the classes' static members. */
struct ShaderTexts
{
    const char* vertex = nullptr;
    const char* fragment = nullptr;
};

using ShaderUniform = juce::OpenGLShaderProgram::Uniform;

/** `texture_b` laid over `texture_a` by its alpha; opaque result. Samplers on units 0 and 1. */
class BlendShader
{
public:
    static const ShaderTexts texts;

    explicit BlendShader (juce::OpenGLContext& context, ShaderTexts source = texts);
    ~BlendShader();

    bool init();
    void use();

    std::unique_ptr<juce::OpenGLShaderProgram> program;
    juce::OpenGLContext& context;

private:
    ShaderTexts source;
    JUCE_DECLARE_NON_COPYABLE (BlendShader)
};

/** The sum of two textures, each colour scaled by its gain: (a.rgb * scalar_a + b.rgb * scalar_b,
    a.a + b.a), not clamped by the shader. */
class AdditiveBlendShader
{
public:
    static const ShaderTexts texts;

    struct Uniforms
    {
        explicit Uniforms (juce::OpenGLShaderProgram& program);
        std::unique_ptr<ShaderUniform> scalar_a, scalar_b;
    };

    explicit AdditiveBlendShader (juce::OpenGLContext& context, ShaderTexts source = texts);
    ~AdditiveBlendShader();

    bool init();
    void use();
    void set_scalar_a (float value);
    void set_scalar_b (float value);

    std::unique_ptr<Uniforms> uniforms;
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    juce::OpenGLContext& context;

private:
    ShaderTexts source;
    JUCE_DECLARE_NON_COPYABLE (AdditiveBlendShader)
};

/** One direction of a 17-tap Gaussian blur of `image` (unit 0). Its weights sum to 1.047945:
    every pass brightens by about 4.8 %. */
class BlurShader
{
public:
    static const ShaderTexts texts;

    struct Uniforms
    {
        explicit Uniforms (juce::OpenGLShaderProgram& program);
        std::unique_ptr<ShaderUniform> horizontal;
    };

    explicit BlurShader (juce::OpenGLContext& context, ShaderTexts source = texts);
    ~BlurShader();

    bool init();
    void use();
    void set_horizontal (bool horizontal);

    std::unique_ptr<Uniforms> uniforms;
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    juce::OpenGLContext& context;

private:
    ShaderTexts source;
    JUCE_DECLARE_NON_COPYABLE (BlurShader)
};

/** Circular, soft-edged point sprites from packed positions: the opacity falls from
    `intensity01` at the centre as 1 - d^shape to 0 at the rim. The caller enables program point
    size; the setters expect the program in use. */
class PointShader
{
public:
    static const ShaderTexts texts;

    struct Uniforms
    {
        explicit Uniforms (juce::OpenGLShaderProgram& program);
        std::unique_ptr<ShaderUniform> color, thickness, shape, intensity01;
    };

    explicit PointShader (juce::OpenGLContext& context, ShaderTexts source = texts);
    ~PointShader();

    bool init();
    void use();
    /** 32-bit ARGB; alpha ignored. */
    void set_color (uint32_t argb);
    void set_thickness (float diameter_pixels);
    void set_shape (float exponent);
    void set_intensity (float intensity01);

    std::unique_ptr<juce::OpenGLShaderProgram> program;
    juce::OpenGLContext& context;
    std::unique_ptr<Uniforms> uniforms;

private:
    ShaderTexts source;
    JUCE_DECLARE_NON_COPYABLE (PointShader)
};

/** The colour of `image` (unit 0), opaque. */
class DebugShader
{
public:
    static const ShaderTexts texts;

    explicit DebugShader (juce::OpenGLContext& context, ShaderTexts source = texts);
    ~DebugShader();

    bool init();
    void use();

    std::unique_ptr<juce::OpenGLShaderProgram> program;
    juce::OpenGLContext& context;

private:
    ShaderTexts source;
    JUCE_DECLARE_NON_COPYABLE (DebugShader)
};

} // namespace tessaron
