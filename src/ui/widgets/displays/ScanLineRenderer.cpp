/*
 * Turns the voices' scan points into a glowing picture in an OpenGL texture. Points go from
 * ScanVisuData through one ScanLineMesh per voice into the texture on hdr_fbo; ScanLines::render()
 * then blurs that picture back and forth between two ping-pong textures and combines dots and blur
 * in output. A mesh leaves the box around its last points in its fields, and render() joins these
 * boxes to limit the blur and the final pass. The steps share GL state (blend function, scissor,
 * bound framebuffer), so their order matters.
 */
#include "ui/widgets/displays/ScanLineRenderer.h"

#include "foundation/app/TheLog.h"
#include "modulation/ScanVisuData.h"
#include "ui/widgets/displays/VisualizerSupport.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

using namespace juce::gl;

namespace
{
// Allocates storage without filling it, so the contents are undefined until a clear or a draw.
// Clamping makes blur samples past the border repeat the edge texel instead of wrapping to the
// opposite side. The texture stays bound on return.
void make_colour_texture (GLuint texture, int width, int height)
{
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}
} // namespace

//==============================================================================
ScanLineMesh::ScanLineMesh (juce::OpenGLContext& c, std::shared_ptr<ScanVisuData> data, int points_per_line, int line_number)
    : context (c),
      source (std::move (data)),
      capacity (points_per_line),
      line (line_number)
{
    // When the shader has no program, renderer stays null and draw() returns 0 for this line.
    shader = std::make_unique<PointShader> (context);
    if (shader->program != nullptr)
        renderer = std::make_unique<PointRenderer> (capacity, *shader->program);
    scratch.resize ((size_t) juce::jmax (0, capacity));
}

int ScanLineMesh::draw (uint32_t colour, uint32_t silent_colour, float thickness, float shape)
{
    // Reset before the early returns, so that a skipped draw does not leave the old box marked as
    // valid.
    last_drawn = 0;
    if (source == nullptr || renderer == nullptr || ! ScanVisuData::is_voice (line))
        return 0;

    // The count is read once, so that the loop, the upload and the returned number agree.
    const int c = source->point_count (line);
    if (c <= 0)
        return 0;

    const int k = juce::jmin (c, capacity);
    // The box starts inside out, so the first point sets both ends of each axis.
    uint32_t x0 = 0xffffu, x1 = 0, y0 = 0xffffu, y1 = 0;
    for (int i = 0; i < k; ++i)
    {
        // A point packs x into the low 16 bits and y into the high 16: 0x80004000 is x = 16384, y
        // = 32768.
        const auto m = source->get_point (line, i);
        scratch[(size_t) i] = m;
        const auto x = m & 0xffffu, y = m >> 16;
        x0 = std::min (x0, x), x1 = std::max (x1, x);
        y0 = std::min (y0, y), y1 = std::max (y1, y);
    }
    low_x = x0, high_x = x1, low_y = y0, high_y = y1;
    renderer->update (scratch.data(), k);

    // Depth stays out of the drawing because render() clears colour only. Colour blends by the
    // sprite's alpha while alpha adds up: overlapping alphas of 0.3 and 0.5 give 0.8, limited to 1
    // by the 8-bit target. GL_PROGRAM_POINT_SIZE lets the vertex shader set the sprite's size.
    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDepthMask (GL_FALSE);
    glEnable (GL_PROGRAM_POINT_SIZE);
    glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);

    // As the software dots: the voice's level picks an intensity step, whose colour runs from the
    // silent colour to the trail's and whose opacity is the step's.
    const int step = scan_dot_step (source->get_level (line));
    shader->use();
    shader->set_color (scan_dot_colour (juce::Colour (colour), juce::Colour (silent_colour), step).getARGB());
    shader->set_thickness (thickness);
    shader->set_shape (shape);
    shader->set_intensity (scan_dot_opacity (step));

    renderer->draw();
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    last_drawn = k;
    return k;
}

//==============================================================================
ScanLines::ScanLines (juce::OpenGLContext& context, std::shared_ptr<ScanVisuData> source, int w, int h)
    : draw_buffers (GL_COLOR_ATTACHMENT0),
      width (juce::jmax (1, w)),
      height (juce::jmax (1, h))
{
    // These objects create GL resources, so the context must already be current here.
    output = std::make_unique<OffScreenRenderer> (width, height);
    quad = std::make_unique<QuadRenderer>();
    blur_shader = std::make_unique<BlurShader> (context);
    additive_shader = std::make_unique<AdditiveBlendShader> (context);

    // Without a source there are no meshes, and render() then finds nothing to blur or add.
    if (source != nullptr)
        for (int n = 0; n < ScanVisuData::voice_count; ++n)
            meshes.add (new ScanLineMesh (context, source, ScanVisuData::length, n));

    log_static ("[GL] " + juce::String (meshes.size()) + " SCANLINE MESHES ADDED");

    log_static ("[GL] INITIALIZING SCANLINE RENDERER");
    // Colours are to be stored as written, without a conversion to sRGB.
    glDisable (GL_FRAMEBUFFER_SRGB);
    glGenFramebuffers (1, &hdr_fbo);
    glBindFramebuffer (GL_FRAMEBUFFER, hdr_fbo);
    glGenTextures (1, &hdr_texture);
    make_colour_texture (hdr_texture, width, height);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, hdr_texture, 0);
    log_static ("[GL] SCANLINE COLOR BUFFERS ARE: " + juce::String (hdr_texture));
    glGenRenderbuffers (1, &hdr_depth);
    glBindRenderbuffer (GL_RENDERBUFFER, hdr_depth);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, hdr_depth);
    log_static ("[GL] SCANLINE RENDER BUFFER IS: " + juce::String (hdr_depth));
    glBindFramebuffer (GL_FRAMEBUFFER, hdr_fbo);
    // The draw buffer choice belongs to the bound framebuffer, hence the bind just before it.
    glDrawBuffers (1, &draw_buffers);
    // An incomplete framebuffer is only logged; construction goes on.
    if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log_static_error ("[GL] SCANLINE FRAMEBUFFER CREATION UNSUCCESSFUL");
    glBindFramebuffer (GL_FRAMEBUFFER, 0);

    log_static ("[GL] INITIALIZING PING PONG BUFFERS");
    glGenFramebuffers (2, pingpong_fbos);
    glGenTextures (2, pingpong_textures);
    // Each texture gets its own framebuffer, so that a pass can read one while writing the other;
    // reading the texture being drawn to is undefined in GL.
    for (int i = 0; i < 2; ++i)
    {
        glBindFramebuffer (GL_FRAMEBUFFER, pingpong_fbos[i]);
        make_colour_texture (pingpong_textures[i], width, height);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pingpong_textures[i], 0);
        if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            log_static_error ("[GL] Ping-Pong Framebuffer Not Complete!");
        glBindTexture (GL_TEXTURE_2D, 0);
    }
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    log_static ("[GL] PING PONG BUFFERS ARE: " + juce::String (pingpong_fbos[0]) + " AND " + juce::String (pingpong_fbos[1]));
    log_static ("[GL] PING PONG COLOR BUFFERS ARE: " + juce::String (pingpong_textures[0]) + " AND "
                + juce::String (pingpong_textures[1]));
    if (pingpong_textures[0] == 0 || pingpong_textures[1] == 0)
        log_static_error ("[GL] PINGPONG TEXTURES INVALID");
    if (pingpong_fbos[0] == 0 || pingpong_fbos[1] == 0)
        log_static_error ("[GL] PING PONG FRAMEBUFFERS INVALID");
}

// The names are deleted in the context that made them, which must still be current. GL ignores a
// name of 0, so a failed creation needs no special case.
ScanLines::~ScanLines()
{
    log_static ("[GL] Deconstructing ScanLines");
    log_static ("[GL] Deleting HDR FBO with ID: " + juce::String (hdr_fbo));
    glDeleteFramebuffers (1, &hdr_fbo);
    log_static ("[GL] Deleting Color Buffer with IDs: " + juce::String (hdr_texture));
    glDeleteTextures (1, &hdr_texture);
    log_static ("[GL] Deleting RBO Depth Buffer with ID: " + juce::String (hdr_depth));
    glDeleteRenderbuffers (1, &hdr_depth);
    log_static ("[GL] Deleting Ping Pong Buffers with IDs: " + juce::String (pingpong_fbos[0]) + " "
                + juce::String (pingpong_fbos[1]));
    glDeleteFramebuffers (2, pingpong_fbos);
    log_static ("[GL] Deleting Ping Pong Color Buffers with IDs: " + juce::String (pingpong_textures[0]) + " "
                + juce::String (pingpong_textures[1]));
    glDeleteTextures (2, pingpong_textures);

    additive_shader.reset();
    blur_shader.reset();
    quad.reset();
    output.reset();
    for (int i = meshes.size(); --i >= 0;)
        meshes.remove (i);
}

// Draws all lines, blurs them and adds the glow. The returned texture belongs to output and is
// drawn over by the next call. When no line has points, the blur and the final pass are both
// skipped.
GLuint ScanLines::render (uint32_t colour, uint32_t silent_colour, float thickness, float shape, float bloom)
{
    glBindFramebuffer (GL_FRAMEBUFFER, hdr_fbo);
    glUseProgram (0);
    glDrawBuffers (1, &draw_buffers);
    glDisable (GL_DEPTH_TEST);
    glViewport (0, 0, width, height);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);

    // The box around every sprite drawn: a point lands at its position times the target's size
    // (y up, as the scissor counts), and its sprite reaches half the point size around it.
    uint32_t x0 = 0xffffu, x1 = 0, y0 = 0xffffu, y1 = 0;
    bool drawn = false;
    // A mesh's corners count only when it drew something; otherwise they are left from an earlier
    // draw.
    for (auto* mesh : meshes)
        if (mesh->draw (colour, silent_colour, thickness, shape) > 0)
        {
            drawn = true;
            x0 = std::min (x0, mesh->low_x), x1 = std::max (x1, mesh->high_x);
            y0 = std::min (y0, mesh->low_y), y1 = std::max (y1, mesh->high_y);
        }

    // Both textures are cleared in full because the passes write inside the scissor box only.
    // Leftovers of the previous picture outside it would be sampled at the box's edge and bleed
    // in.
    for (auto fbo : pingpong_fbos)
    {
        glBindFramebuffer (GL_FRAMEBUFFER, fbo);
        glDrawBuffer (GL_COLOR_ATTACHMENT0);
        glClear (GL_COLOR_BUFFER_BIT);
    }

    // Past the sprites' box and the passes' reach the blur of a clear target is clear: only
    // that box is blurred (a pixel or two more for the rounding).
    blurred = {};
    if (drawn)
    {
        // For example, with a width of 200, a thickness of 6 and x from 16384 to 32768, the points
        // span about 50.0 to 100.0. Half a sprite is 3 and the margin 40 + 2, so left is 47 - 42 =
        // 5 and right is 104 + 42 = 146. A thickness below 1 counts as 1.
        const auto to_pixels = [] (uint32_t v, int size) { return (float) v / 65535.0f * (float) size; };
        const float sprite = juce::jmax (1.0f, thickness) / 2.0f;
        const int margin = blur_reach + 2;
        const int left = (int) std::floor (to_pixels (x0, width) - sprite) - margin;
        const int right = (int) std::ceil (to_pixels (x1, width) + sprite) + margin;
        const int bottom = (int) std::floor (to_pixels (y0, height) - sprite) - margin;
        const int top = (int) std::ceil (to_pixels (y1, height) + sprite) + margin;
        // The rectangle's "top" receives the lower edge, so getY() is already the y-up origin that
        // glScissor expects.
        blurred = juce::Rectangle<int>::leftTopRightBottom (left, bottom, right, top).getIntersection ({ 0, 0, width, height });
    }

    // If the blur shader is missing, the cleared ping-pong textures add no glow, but the sharp
    // dots still reach the output.
    const bool can_blur = blur_shader->program != nullptr && blur_shader->uniforms != nullptr && ! blurred.isEmpty();
    if (can_blur)
    {
        blur_shader->use();
        glEnable (GL_SCISSOR_TEST);
        glScissor (blurred.getX(), blurred.getY(), blurred.getWidth(), blurred.getHeight());
    }
    quad->bind();

    // Even passes write texture 1 and odd passes texture 0, each reading the other one; pass 0
    // reads the sharp picture instead. The last pass, 9, leaves the result in texture 0, which the
    // final step samples, so the number of passes must stay even.
    for (int pass = 0; pass < 10 && can_blur; ++pass)
    {
        const bool horizontal = pass % 2 == 0;
        const int h = horizontal ? 1 : 0;
        glBindFramebuffer (GL_FRAMEBUFFER, pingpong_fbos[h]);
        glViewport (0, 0, width, height);
        glDisable (GL_DEPTH_TEST);
        glEnable (GL_BLEND);
        // Replaces the sprites' blend function for colour and alpha alike: a pass overwrites its
        // target instead of mixing with what an earlier pass left there.
        glBlendFunc (GL_ONE, GL_ZERO);
        blur_shader->use();
        blur_shader->set_horizontal (horizontal);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, pass == 0 ? hdr_texture : pingpong_textures[1 - h]);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }

    // The scissor also limits glClear, so leaving it on would confine the next render's clears to
    // this box.
    if (can_blur)
        glDisable (GL_SCISSOR_TEST);
    quad->unbind();
    output->bind();
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ZERO);
    glViewport (0, 0, width, height);

    // The output is clear outside the sprites' box as well: the glow is added inside it alone.
    if (additive_shader->program != nullptr && additive_shader->uniforms != nullptr && ! blurred.isEmpty())
    {
        glEnable (GL_SCISSOR_TEST);
        glScissor (blurred.getX(), blurred.getY(), blurred.getWidth(), blurred.getHeight());
        additive_shader->use();
        additive_shader->set_scalar_a (1.0f);
        additive_shader->set_scalar_b (bloom);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, hdr_texture);
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, pingpong_textures[0]);
        // The samplers must match the units bound above: unit 0 holds the sharp dots, unit 1 the
        // blur.
        const auto id = additive_shader->program->getProgramID();
        glUniform1i (glGetUniformLocation (id, "texture_a"), 0);
        glUniform1i (glGetUniformLocation (id, "texture_b"), 1);
        quad->draw();
        glDisable (GL_SCISSOR_TEST);
    }

    // Both units are released, ending with unit 0 active, so that later GL code does not inherit
    // these bindings.
    glBindVertexArray (0);
    glActiveTexture (GL_TEXTURE1);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, 0);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    return output->texture;
}

} // namespace tessaron
