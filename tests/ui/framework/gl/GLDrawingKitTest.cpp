/*
 * Checks, on a real OpenGL context, that the shaders, quad and point renderers and off-screen
 * target put the expected pixels in place, and that failures are logged with the expected text. GL
 * work goes through the fixture's gl.run, where a test builds its objects, draws into a small
 * target and copies the result into variables captured by reference. The comparisons follow once
 * run has returned, so they depend on its work being finished by then. The later tests draw
 * nothing: they provoke errors and read the captured log or the object's state.
 */
#include "ui/framework/gl/GLTestSupport.h"

#include "ui/framework/gl/GLShaders.h"
#include "ui/framework/gl/OffScreenRenderer.h"
#include "ui/framework/gl/PointRenderer.h"
#include "ui/framework/gl/QuadRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaron
{
namespace gl_drawing_kit_test
{
namespace
{

using namespace juce::gl;
using test::GLLogCapture;
using test::GLTestContext;

struct RGBA
{
    uint8_t r, g, b, a;
};

// Finds a pixel in tightly packed rows of four bytes. In a 32-wide image, pixel (31, 31) starts at
// (31 * 32 + 31) * 4 = 4092. The index is not range checked, so x and y must lie inside the
// buffer.
RGBA pixel_at (const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const auto* p = &pixels[(size_t) ((y * width + x) * 4)];
    return { p[0], p[1], p[2], p[3] };
}

std::vector<uint8_t> filled (int width, int height, RGBA colour)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert (bytes.end(), { colour.r, colour.g, colour.b, colour.a });
    return bytes;
}

// Holds the log capture and the context for one test; GoogleTest builds a new fixture for each, so
// neither GL state nor log text carries over.
class GLDrawingKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without OpenGL
        // reports skipped tests, not failures.
        if (! gl.ready())
            GTEST_SKIP() << "no OpenGL context on this display";
    }

    // Declared before the context, so it is constructed first and destroyed last and exists for
    // the context's whole life.
    GLLogCapture log;
    GLTestContext gl;
};

//==============================================================================
TEST_F (GLDrawingKit, QuadCoversTheViewportWithTextureOriginAtTheLowerLeft)
{
    constexpr int size = 32;
    std::vector<uint8_t> pixels;

    gl.run ([&] {
        // Texels from the bottom row up: red, green / blue, white.
        const std::vector<uint8_t> corners { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
        const auto texture = test::make_texture (2, 2, corners);

        // The target, shader and quad are locals of the lambda, so their destructors run inside
        // gl.run too.
        OffScreenRenderer target (size, size);
        target.bind();
        target.begin();

        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, texture);
        DebugShader shader (gl.context);
        shader.use();
        QuadRenderer quad;
        quad.draw();

        pixels = test::read_rgba (0, 0, size, size);
        target.unbind();
        // make_texture hands back a bare GL name with no owner, so it is deleted by hand.
        glDeleteTextures (1, &texture);
    });

    // A fatal check: it ends the test before pixel_at could index a buffer that was never filled.
    ASSERT_EQ (pixels.size(), (size_t) (size * size * 4));
    test::save_png ("quad_corners", size, size, pixels);

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ (pixel_at (pixels, size, x, y).a, 255) << "uncovered pixel " << x << ", " << y;

    // Row 0 is the bottom row. A corner pixel's centre is at 0.5 / 32 = 0.016 of the width, well
    // outside the nearest texel centre at 0.25, so it is far from the seams between colours.
    const auto lower_left = pixel_at (pixels, size, 0, 0);
    const auto lower_right = pixel_at (pixels, size, size - 1, 0);
    const auto upper_left = pixel_at (pixels, size, 0, size - 1);
    const auto upper_right = pixel_at (pixels, size, size - 1, size - 1);
    EXPECT_EQ (lower_left.r, 255);
    EXPECT_EQ (lower_left.g, 0);
    EXPECT_EQ (lower_right.g, 255);
    EXPECT_EQ (lower_right.r, 0);
    EXPECT_EQ (upper_left.b, 255);
    EXPECT_EQ (upper_left.r, 0);
    EXPECT_EQ (upper_right.r, 255);
    EXPECT_EQ (upper_right.g, 255);
}

TEST_F (GLDrawingKit, PackedPointsLandOnTheLowerLeftAndUpperRightCorners)
{
    constexpr int size = 100;
    std::vector<uint8_t> pixels;

    gl.run ([&] {
        OffScreenRenderer target (size, size);
        target.bind();
        target.begin();
        // With blending off, the target receives the shader's own output, alpha included.
        glDisable (GL_BLEND);
        // Without this, GL ignores a point size written by the vertex shader and uses the fixed
        // glPointSize.
        glEnable (GL_PROGRAM_POINT_SIZE);

        PointShader shader (gl.context);
        shader.use();
        shader.set_color (0xffff0000u);
        shader.set_thickness (4.0f);
        shader.set_shape (1.0f);
        shader.set_intensity (1.0f);

        // The two ends of the 16-bit range. Each point is centred on a corner of the target, so
        // only a quarter of it is visible.
        const uint32_t points[] = { pack_point (0, 0), pack_point (65535, 65535) };
        PointRenderer renderer (2, *shader.program);
        renderer.update (points, 2);
        renderer.draw();

        pixels = test::read_rgba (0, 0, size, size);
        target.unbind();
    });

    ASSERT_EQ (pixels.size(), (size_t) (size * size * 4));
    test::save_png ("packed_points", size, size, pixels);

    // The centre of pixel (0, 0) is 0.707 pixels from the corner. With thickness 4 and linear
    // falloff that gives 1 - 2 * 0.707 / 4 = 0.65, an alpha near 165, so 100 leaves a margin.
    EXPECT_GT (pixel_at (pixels, size, 0, 0).a, 100);
    EXPECT_EQ (pixel_at (pixels, size, 0, 0).r, 255);
    EXPECT_GT (pixel_at (pixels, size, size - 1, size - 1).a, 100);
    // A flip of one axis would move the points to these two corners. The zeros also need begin()
    // to have left the target transparent.
    EXPECT_EQ (pixel_at (pixels, size, size - 1, 0).a, 0);
    EXPECT_EQ (pixel_at (pixels, size, 0, size - 1).a, 0);
    EXPECT_EQ (pixel_at (pixels, size, size / 2, size / 2).a, 0);
}

//==============================================================================
/** Draws a full-screen pass of two 4 x 4 textures on units 0 and 1 into an 8 x 8 target and
    returns the middle pixel. */
template <typename Prepare>
RGBA two_texture_pass (GLTestContext& gl, RGBA a, RGBA b, Prepare&& prepare_shader)
{
    RGBA result {};

    gl.run ([&] {
        const auto texture_a = test::make_texture (4, 4, filled (4, 4, a));
        const auto texture_b = test::make_texture (4, 4, filled (4, 4, b));

        OffScreenRenderer target (8, 8);
        target.bind();
        target.begin();
        glDisable (GL_BLEND);

        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, texture_a);
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, texture_b);
        // Both textures stay bound to their units; this only sends later texture calls to unit 0
        // again.
        glActiveTexture (GL_TEXTURE0);

        // The callbacks' shader objects are destroyed when they return, before the draw. GL
        // postpones deleting a program that is in use, so the draw needs the callback to leave its
        // program current.
        prepare_shader();
        QuadRenderer quad;
        quad.draw();

        result = pixel_at (test::read_rgba (0, 0, 8, 8), 8, 4, 4);
        target.unbind();
        glDeleteTextures (1, &texture_a);
        glDeleteTextures (1, &texture_b);
    });

    return result;
}

TEST_F (GLDrawingKit, BlendLaysTextureBOverAByItsAlphaAndIsOpaque)
{
    struct Case
    {
        RGBA b;
        RGBA expected;
    };

    // A's alpha of 30 is neither 0 nor 255, so it would show if it leaked into the result, which
    // must be opaque. In the last case B's alpha is 51 / 255 = 0.2, so red becomes 200 * 0.8 =
    // 160.
    const RGBA a { 200, 100, 50, 30 };
    const Case cases[] = {
        { { 10, 20, 240, 0 }, { 200, 100, 50, 255 } },  // transparent B: A's colour
        { { 10, 20, 240, 255 }, { 10, 20, 240, 255 } }, // opaque B: B's colour
        { { 0, 0, 0, 51 }, { 160, 80, 40, 255 } },      // 20 % black over A
    };

    for (const auto& c : cases)
    {
        const auto out = two_texture_pass (gl, a, c.b, [&] {
            BlendShader shader (gl.context);
            shader.use();
        });

        EXPECT_NEAR (out.r, c.expected.r, 1) << "B alpha " << (int) c.b.a;
        EXPECT_NEAR (out.g, c.expected.g, 1) << "B alpha " << (int) c.b.a;
        EXPECT_NEAR (out.b, c.expected.b, 1) << "B alpha " << (int) c.b.a;
        EXPECT_EQ (out.a, 255) << "B alpha " << (int) c.b.a;
    }
}

TEST_F (GLDrawingKit, AdditiveBlendScalesTheColoursAndAddsTheAlphas)
{
    struct Case
    {
        float gain_a, gain_b;
        RGBA expected;
    };

    const RGBA a { 100, 60, 20, 64 };
    const RGBA b { 40, 80, 120, 128 };
    // The gains scale colour only, so alpha is 64 + 128 = 192 in every case. In the last one red
    // is 0.5 * 100 + 2 * 40 = 130, and blue reaches 250, just short of clamping at 255.
    const Case cases[] = {
        { 0.0f, 0.0f, { 0, 0, 0, 192 } }, // black, alpha a + b
        { 1.0f, 1.0f, { 140, 140, 140, 192 } },
        { 0.5f, 2.0f, { 130, 190, 250, 192 } },
    };

    for (const auto& c : cases)
    {
        const auto out = two_texture_pass (gl, a, b, [&] {
            // There is no use() call here, so the draw relies on the constructor or the setters
            // making the program current.
            AdditiveBlendShader shader (gl.context);
            shader.set_scalar_a (c.gain_a);
            shader.set_scalar_b (c.gain_b);
        });

        EXPECT_NEAR (out.r, c.expected.r, 1) << c.gain_a << " " << c.gain_b;
        EXPECT_NEAR (out.g, c.expected.g, 1) << c.gain_a << " " << c.gain_b;
        EXPECT_NEAR (out.b, c.expected.b, 1) << c.gain_a << " " << c.gain_b;
        EXPECT_NEAR (out.a, c.expected.a, 1) << c.gain_a << " " << c.gain_b;
    }
}

TEST_F (GLDrawingKit, BlurOfUniformGreyBrightensByTheWeightSum)
{
    constexpr int size = 64;

    for (const bool horizontal : { true, false })
    {
        std::vector<uint8_t> pixels;

        gl.run ([&] {
            // On a uniform image only the sum of the blur weights matters, so both directions must
            // give the same value.
            const auto image = test::make_texture (size, size, filled (size, size, { 128, 128, 128, 128 }));
            OffScreenRenderer target (size, size);
            target.bind();
            target.begin();
            glDisable (GL_BLEND);
            glActiveTexture (GL_TEXTURE0);
            glBindTexture (GL_TEXTURE_2D, image);

            BlurShader shader (gl.context);
            shader.set_horizontal (horizontal);
            QuadRenderer quad;
            quad.draw();

            pixels = test::read_rgba (0, 0, size, size);
            target.unbind();
            glDeleteTextures (1, &image);
        });

        ASSERT_EQ (pixels.size(), (size_t) (size * size * 4));
        test::save_png (horizontal ? "blur_grey_horizontal" : "blur_grey_vertical", size, size, pixels);

        // 128 / 255 times the weight sum 1.047945: 0.526, "about 0.524" for a grey of 0.5.
        for (const auto& [x, y] : { std::pair { 32, 32 }, { 20, 40 }, { 40, 20 } })
        {
            const auto p = pixel_at (pixels, size, x, y);
            // The stored byte is about 134, or 0.5255, inside the tolerance; unblurred grey, 128 /
            // 255 = 0.502, would fail. Alpha is weighted like the colours.
            EXPECT_NEAR (p.r / 255.0, 0.524, 0.005) << "horizontal " << horizontal;
            EXPECT_NEAR (p.a / 255.0, 0.524, 0.005) << "horizontal " << horizontal;
        }
    }
}

TEST_F (GLDrawingKit, PointFalloffIsLinearAtShapeOneAndFlatterAbove)
{
    constexpr int size = 100;
    constexpr float thickness = 60.0f;

    for (const float shape : { 1.0f, 3.0f })
    {
        std::vector<uint8_t> pixels;

        gl.run ([&] {
            OffScreenRenderer target (size, size);
            target.bind();
            target.begin();
            glDisable (GL_BLEND);
            glEnable (GL_PROGRAM_POINT_SIZE);

            PointShader shader (gl.context);
            shader.use();
            shader.set_color (0xff00ff00u);
            shader.set_thickness (thickness);
            shader.set_shape (shape);
            shader.set_intensity (1.0f);

            const uint32_t centre = pack_point (32768, 32768);
            PointRenderer renderer (1, *shader.program);
            renderer.update (&centre, 1);
            renderer.draw();

            pixels = test::read_rgba (0, 0, size, size);
            target.unbind();
        });

        ASSERT_EQ (pixels.size(), (size_t) (size * size * 4));
        test::save_png ("point_falloff_shape_" + juce::String (shape), size, size, pixels);

        // The packed centre lands at 50.0008, practically on the boundary between pixels 49 and
        // 50.
        const double centre_x = (32768.0 / 65535.0) * size;

        for (int x = 50; x < size; x += 3)
        {
            // The distance from the pixel's centre as a fraction of the radius, which is half the
            // thickness. At x = 65 it is 2 * 15.5 / 60 = 0.517, so alpha is 0.483 for shape 1 and
            // 0.862 for shape 3. From x = 80 on it exceeds 1 and nothing is drawn.
            const double d = 2.0 * std::abs (x + 0.5 - centre_x) / thickness;
            const double expected = d > 1.0 ? 0.0 : 1.0 - std::pow (d, (double) shape);
            EXPECT_NEAR (pixel_at (pixels, size, x, 50).a / 255.0, expected, 0.02) << "shape " << shape << " x " << x;
        }
    }
}

//==============================================================================
TEST_F (GLDrawingKit, AFragmentThatDoesNotCompileLogsFragmentLinkingAndProgramLinesInOrder)
{
    // Paired with each class's own vertex text, so only the fragment stage fails and no VERTEX
    // line may appear.
    static constexpr const char* broken = "#version 150 core\nvoid main() { this is not glsl }\n";

    struct Case
    {
        const char* fragment_tag; // null: the error text alone
        const char* linking_tag;
        const char* program_tag;
        std::function<bool (juce::OpenGLContext&)> build; // true when the class kept no uniforms
    };

    // Tags are matched exactly, case included, so "[Gl]" and the tags without a prefix must stay
    // as the classes write them.
    const Case cases[] = {
        { "[GL] BLOOM FRAGMENT: \n", "[GL] BLOOM LINKING: \n", "[GL] BLEND SHADER IS PROGRAM: ",
          [] (auto& c) { BlendShader s (c, { BlendShader::texts.vertex, broken }); return true; } },
        { "[Gl] ADDITIVE FRAGMENT: \n", "ADDITIVE LINKING: \n", "[GL] ADDITIVE BLEND SHADER IS PROGRAM: ",
          [] (auto& c) { AdditiveBlendShader s (c, { AdditiveBlendShader::texts.vertex, broken }); return s.uniforms == nullptr; } },
        { "[GL] BLUR FRAGMENT: \n", "[GL] BLUR LINKING: \n", "[GL] BLUR SHADER IS PROGRAM: ",
          [] (auto& c) { BlurShader s (c, { BlurShader::texts.vertex, broken }); return s.uniforms == nullptr; } },
        { nullptr, "[GL] POINT SHADER FAILED TO LOAD!!!", "[GL] POINT SHADER LINKED AS PROGRAM: ",
          [] (auto& c) { PointShader s (c, { PointShader::texts.vertex, broken }); return s.uniforms == nullptr; } },
        { "DEBUG FRAGMENT ERROR:\n", "DEBUG LINK ERROR:\n", "[GL] DEBUG SHADER IS PROGRAM: ",
          [] (auto& c) { DebugShader s (c, { DebugShader::texts.vertex, broken }); return true; } },
    };

    for (const auto& c : cases)
    {
        // The log grows across the loop; remembering its length limits each search to what this
        // case wrote.
        const auto before = log.text().length();
        bool no_uniforms = false;
        gl.run ([&] { no_uniforms = c.build (gl.context); });
        EXPECT_TRUE (no_uniforms) << c.linking_tag;

        const auto written = log.text().substring (before);
        // A fragment error names the offending line; a tagged one carries its class's tag first.
        const auto fragment = c.fragment_tag != nullptr ? written.indexOf (c.fragment_tag) : written.indexOf ("ERROR: ");
        const auto linking = written.indexOf (c.linking_tag);
        const auto program = written.indexOf (c.program_tag);

        // indexOf gives -1 for a missing tag. With the fragment at 0 or later, the two strict
        // comparisons prove that the other lines exist as well as their order.
        EXPECT_GE (fragment, 0) << written;
        EXPECT_GT (linking, fragment) << written;
        EXPECT_GT (program, linking) << written;
        EXPECT_FALSE (written.contains ("VERTEX")) << written;
    }
}

TEST_F (GLDrawingKit, AnIncompleteFramebufferIsLoggedAndLeavesFramebufferZeroBound)
{
    // Both start at values the test rejects, so it cannot pass if the lambda never runs.
    bool complete = true;
    GLint bound = -1;

    gl.run ([&] {
        OffScreenRenderer other (8, 8);
        // Binding another framebuffer first shows that the failed constructor itself resets the
        // binding, as zero would otherwise just be the default.
        glBindFramebuffer (GL_FRAMEBUFFER, other.fbo);

        OffScreenRenderer empty (0, 0);
        complete = empty.complete;
        // Read while both targets still exist, because deleting a bound framebuffer also sets the
        // binding to zero.
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
    });

    EXPECT_FALSE (complete);
    EXPECT_EQ (bound, 0);
    EXPECT_EQ (log.count ("[GL] Scanline Framebuffer creation unsuccessful"), 1);
}

TEST_F (GLDrawingKit, AMeshWithoutNamesLogsTheDeletionErrorTwice)
{
    // The mesh is destroyed as the lambda ends, without buffers ever being made; that one object
    // accounts for both log lines.
    gl.run ([] { PointsMesh never_made; });
    EXPECT_EQ (log.count ("[GL] Unable to delete vertex buffer, does not exist"), 2);
}

TEST_F (GLDrawingKit, UpdateWithoutPointsStillSetsTheCount)
{
    int count = -1;
    GLenum error = GL_NO_ERROR;

    gl.run ([&] {
        PointShader shader (gl.context);
        PointRenderer renderer (16, *shader.program);
        // 7 differs from the starting -1 and from the 16 given to the constructor, so the count
        // can only come from this call.
        renderer.update (nullptr, 7);
        count = renderer.count;
        // Must be read inside run, while the context is current. GL holds an error until it is
        // queried, so this also covers the shader and renderer construction.
        error = glGetError();
    });

    EXPECT_EQ (count, 7);
    EXPECT_EQ (error, (GLenum) GL_NO_ERROR);
}

} // namespace
} // namespace gl_drawing_kit_test
} // namespace tessaron
