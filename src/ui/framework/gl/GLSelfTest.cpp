/*
 * Draws with the same shader and renderer classes as the interface and judges the outcome on the
 * machine's own driver. One test only asks whether a large framebuffer is complete; the other two
 * render red into a small cleared target and read pixels back. Each test owns its target and GL
 * objects for the length of the call, so the target must outlive the drawing and the reading.
 */
#include "ui/framework/gl/GLSelfTest.h"

#include "ui/framework/gl/GLShaders.h"
#include "ui/framework/gl/OffScreenRenderer.h"
#include "ui/framework/gl/PointRenderer.h"
#include "ui/framework/gl/QuadRenderer.h"

#include <vector>

namespace tessaron
{

using namespace juce::gl;

namespace
{
constexpr int target_size = 100;

// Leaves the new target bound for drawing and reading. The caller has to keep the returned object,
// since its framebuffer is what read_pixel() reads.
std::unique_ptr<OffScreenRenderer> begin_small_target()
{
    auto target = std::make_unique<OffScreenRenderer> (target_size, target_size);
    glBindFramebuffer (GL_FRAMEBUFFER, target->fbo);
    glDrawBuffer (GL_COLOR_ATTACHMENT0);
    glViewport (0, 0, target_size, target_size);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    return target;
}

struct RGB
{
    // Three bytes in this order match GL_RGB with GL_UNSIGNED_BYTE, so glReadPixels can write
    // straight into the struct.
    GLubyte r = 0, g = 0, b = 0;
};

RGB read_pixel (int x, int y)
{
    RGB pixel;
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}
} // namespace

GLSelfTest::GLSelfTest (juce::OpenGLContext& c, juce::Array<int> k)
    : kinds (std::move (k)),
      context (&c)
{
}

// A kind that is listed twice still runs once, and an empty list passes.
bool GLSelfTest::run()
{
    if (kinds.contains (offscreen) && ! test_offscreen())
        return false;

    if (kinds.contains (points) && ! test_points())
        return false;

    if (kinds.contains (textured_quad) && ! test_textured_quad())
        return false;

    return true;
}

bool GLSelfTest::test_offscreen()
{
    const OffScreenRenderer target (1920, 1080);
    return target.complete;
}

bool GLSelfTest::test_points()
{
    const auto target = begin_small_target();

    glEnable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDepthMask (GL_FALSE);
    glDisable (GL_PROGRAM_POINT_SIZE);
    glEnable (GL_PROGRAM_POINT_SIZE);
    glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);

    bool passed = false;
    {
        PointShader shader (*context);
        shader.use();
        shader.set_color (0xffff0000u);
        // The pixel read below lies about 0.7 pixels from the centre of a disc of radius 500, so
        // its opacity is nearly 1 and red stays far above the limit of 200.
        shader.set_thickness (1000.0f);
        shader.set_intensity (1.0f);
        shader.set_shape (1.03f);

        if (shader.program != nullptr)
        {
            // One point at the lower-left corner of clip space: its disc covers the whole target.
            const uint32_t corner = pack_point (0, 0);
            PointRenderer renderer (1, *shader.program);
            renderer.update (&corner, 1);
            renderer.draw();

            const auto pixel = read_pixel (0, 0);
            passed = pixel.r >= 200 && pixel.g <= 5 && pixel.b <= 5;
        }
    }

    return passed;
}

bool GLSelfTest::test_textured_quad()
{
    const auto target = begin_small_target();

    std::vector<GLubyte> red ((size_t) (target_size * target_size * 3), 0);
    for (size_t i = 0; i < red.size(); i += 3)
        red[i] = 255;

    GLuint texture = 0;
    glGenTextures (1, &texture);
    if (texture == 0)
        return false;

    glBindTexture (GL_TEXTURE_2D, texture);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Rows are packed without padding. At 300 bytes they would also fit the default alignment of
    // 4, but another target_size might not.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGB, target_size, target_size, 0, GL_RGB, GL_UNSIGNED_BYTE, red.data());

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture);

    bool passed = true;
    {
        DebugShader shader (*context);
        shader.use();
        QuadRenderer quad;
        quad.draw();

        // Samples up to ten positions from 0 to 99 on both axes and stops at the first wrong
        // colour.
        for (int i = 0; i < 10 && passed; ++i)
        {
            const auto x = random.nextInt (target_size);
            const auto y = random.nextInt (target_size);
            const auto pixel = read_pixel (x, y);
            passed = pixel.r >= 250 && pixel.g <= 5 && pixel.b <= 5;
        }

        if (passed)
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
    }

    glDeleteTextures (1, &texture);
    return passed;
}

} // namespace tessaron
