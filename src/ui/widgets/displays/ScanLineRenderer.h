#pragma once

#include "ui/framework/gl/GLShaders.h"
#include "ui/framework/gl/OffScreenRenderer.h"
#include "ui/framework/gl/PointRenderer.h"
#include "ui/framework/gl/QuadRenderer.h"

#include <juce_opengl/juce_opengl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tessaron
{

struct ScanVisuData;

/** One voice's trail as point sprites: uploads the line's written points and draws them. */
class ScanLineMesh
{
public:
    ScanLineMesh (juce::OpenGLContext& context, std::shared_ptr<ScanVisuData> source, int capacity, int line);

    /** Draws the line's points (none while its count is 0); returns how many were drawn. */
    int draw (uint32_t colour, uint32_t silent_colour, float thickness, float shape);

    juce::OpenGLContext& context;
    std::unique_ptr<PointShader> shader;
    std::unique_ptr<PointRenderer> renderer;
    std::shared_ptr<ScanVisuData> source;
    int32_t capacity = 0;
    int32_t line = 0;
    /** The points of the last draw, copied out of the shared rows. */
    std::vector<uint32_t> scratch;
    int32_t last_drawn = 0;
    /** The corners of the box around the last draw's points (packed units, 0 .. 65535), valid
        while last_drawn > 0. */
    uint32_t low_x = 0, high_x = 0, low_y = 0, high_y = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ScanLineMesh)
};

/** The voices' trails with OpenGL: every line's points as soft sprites into a colour buffer,
    blurred ten times in alternating directions, the glow added to the sharp dots by the bloom
    weight; the result is a texture with alpha. A point (0, 0) lands at the bottom-left corner,
    (65535, 65535) at the top-right. The blur runs only over the box the sprites and the glow's
    reach can cover (all else of the target is clear and stays so), which leaves the picture as
    a blur of the whole target would. GL thread only, context current. */
class ScanLines
{
public:
    ScanLines (juce::OpenGLContext& context, std::shared_ptr<ScanVisuData> source, int width, int height);
    ~ScanLines();

    /** The output texture's name. */
    GLuint render (uint32_t colour, uint32_t silent_colour, float thickness, float shape, float bloom);

    /** How far the ten passes carry a sprite's colour along each axis: five passes each way of
        the shader's eight texels to either side. */
    static constexpr int blur_reach = 5 * 8;
    /** The target's pixels the last render blurred (empty when no point was drawn). */
    juce::Rectangle<int> blurred;

    juce::OwnedArray<ScanLineMesh> meshes;
    GLuint hdr_fbo = 0;
    GLuint hdr_texture = 0;
    GLuint hdr_depth = 0;
    GLenum draw_buffers = 0;
    int32_t width = 0;
    int32_t height = 0;
    GLuint pingpong_fbos[2] {};
    GLuint pingpong_textures[2] {};
    std::unique_ptr<OffScreenRenderer> output;
    std::unique_ptr<QuadRenderer> quad;
    std::unique_ptr<BlurShader> blur_shader;
    std::unique_ptr<AdditiveBlendShader> additive_shader;

private:
    JUCE_DECLARE_NON_COPYABLE (ScanLines)
};

} // namespace tessaron
