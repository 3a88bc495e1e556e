/*
 * Renders tables and scan lines with real OpenGL and checks the pixels, meshes and counters that
 * come back. The first tests run the renderers in a bare context: they make them inside gl.run,
 * read a framebuffer back and compare it with values worked out from the input. The later tests
 * open an editor window with one visualizer, where the message thread asks for frames and waits
 * while the GL thread draws them, copies each one under a lock and then counts it. Pixel rows are
 * stored from the bottom, as OpenGL reads them, but the tests address them from the top.
 */
#include "ui/framework/gl/GLTestSupport.h"
#include "ui/framework/gl/SettingsProcessor.h"
#include "ui/VisualizerTestSupport.h"

#include "modulation/ScanVisuData.h"
#include "support/MessageLoop.h"
#include "ui/UiTestSupport.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/displays/ScanLineRenderer.h"
#include "ui/widgets/displays/TableRenderer.h"
#include "ui/widgets/displays/TessaronVisualizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessaron
{
namespace
{

using namespace juce::gl;
using test::GLLogCapture;
using test::GLTestContext;
using test::pump_messages;
using test::pump_until;

struct ReadRGBA
{
    int r, g, b, a;
};

/** Reads a framebuffer back: rows from the bottom. */
struct ReadBack
{
    // Four bytes a pixel, width * height * 4 in all, with no padding between rows; at_top relies
    // on that.
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;

    /** (x, y) with y from the top. */
    ReadRGBA at_top (int x, int y) const
    {
        // Turns the row over: in a 64 x 64 picture (0, 63) is byte 0 and (63, 0) is byte (63 * 64
        // + 63) * 4 = 16380. Nothing checks the range, so x and y must lie inside the picture and
        // the picture must not be empty.
        const auto* p = &bytes[(size_t) (((height - 1 - y) * width + x) * 4)];
        return { p[0], p[1], p[2], p[3] };
    }
};

// Needs the context current on the calling thread, so the tests call it from inside gl.run.
ReadBack read_fbo (GLuint fbo, int width, int height)
{
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);
    ReadBack r { test::read_rgba (0, 0, width, height), width, height };
    // Leaves framebuffer 0 bound, whatever was bound before; a caller that goes on drawing must
    // bind its own target again.
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    return r;
}

/** levels pictures of 16 x 16, each one grey value, stacked. */
std::vector<uint8_t> stacked_greys (const std::vector<int>& greys, int size = 16)
{
    // At the usual size a grey takes 16 * 16 * 3 = 768 bytes, so ten greys give 7680 bytes, from
    // which render_table works out a height of 160 rows.
    std::vector<uint8_t> rgb;
    for (int grey : greys)
        for (int i = 0; i < size * size * 3; ++i)
            rgb.push_back ((uint8_t) grey);
    return rgb;
}

// Fixture for the tests that need a context but no window.
class VisualizerGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so the tests need no check of
        // their own.
        if (! gl.ready())
            GTEST_SKIP() << "no OpenGL context on this display";
    }

    /** Renders a Table of the stacked pictures once and reads its target back. */
    ReadBack render_table (const std::vector<uint8_t>& rgb, int width, int levels, uint32_t tint, float vibe, float contrast,
                           float blur)
    {
        // Filled from inside the lambda by reference and returned straight after, so this counts
        // on gl.run coming back only when the lambda is done.
        ReadBack result;
        gl.run ([&] {
            // The height is that of the whole stack, not of one level: 7680 bytes at width 16 are
            // 7680 / 48 = 160 rows, ten levels of 16.
            const int height = (int) (rgb.size() / (3u * (size_t) width));
            // A local of the lambda, so that its GL objects are made and freed while the context
            // is there. The target has to be read before the lambda ends.
            Table table (gl.context, rgb.data(), width, height, levels);
            const auto texture = table.render (tint, vibe, contrast, blur);
            EXPECT_EQ (texture, table.target->texture);
            result = read_fbo (table.target->fbo, table.target->width, table.target->height);
        });
        return result;
    }

    // Declared before the context and so destroyed after it: the log is still there while the
    // context is taken down.
    GLLogCapture log;
    GLTestContext gl;
};

constexpr uint32_t white = 0xffffffffu;
constexpr float flat = 1.0e-4f; // a contrast that leaves the values as they are

// Blur is a position in the stack: its whole part picks a level and its fraction mixes in the next
// one.
TEST_F (VisualizerGL, TableBlurMixesNeighbouringLevelsAndStaysInsideTheStack)
{
    const std::vector<int> ten { 0, 20, 40, 80, 100, 120, 140, 160, 180, 250 };
    struct Case
    {
        float blur;
        int grey;
    };
    // Blur 2.5 lies halfway between level 2 (40) and level 3 (80), hence 60; 9.0 is the last of
    // the ten levels, which has none above it to mix with.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 2.5f, 60 }, Case { 3.0f, 80 }, Case { 9.0f, 250 } })
    {
        const auto r = render_table (stacked_greys (ten), 16, 10, white, 0.0f, flat, c.blur);
        SCOPED_TRACE (c.blur);
        // The first and last rows matter most: there a lookup that strays over the seam would pick
        // up the grey of the level next to it in the stack.
        for (int y : { 0, 8, 15 })
            EXPECT_NEAR (r.at_top (8, y).g, c.grey, 2) << "row " << y;
    }

    // The same blur of 3.0 that lands inside the stack of ten is the very top of this one, so the
    // range has to follow the table's own level count.
    const std::vector<int> four { 10, 60, 110, 240 };
    const auto r = render_table (stacked_greys (four), 16, 4, white, 0.0f, flat, 3.0f);
    EXPECT_NEAR (r.at_top (8, 8).g, 240, 2) << "the top level of a 4-level table at blur 3";
    // Halfway between level 1 (60) and level 2 (110): 85.
    const auto mid = render_table (stacked_greys (four), 16, 4, white, 0.0f, flat, 1.5f);
    EXPECT_NEAR (mid.at_top (8, 8).g, 85, 2);
}

TEST_F (VisualizerGL, TableOfAnyLevelCountFillsTheHeightWithLevelZero)
{
    // With two level counts, a lookup that takes the number of levels as fixed fails for one of
    // them.
    for (int levels : { 4, 10 })
    {
        SCOPED_TRACE (levels);
        // Level 0 runs from white at its first row to black at its last; the others are grey.
        std::vector<uint8_t> rgb;
        // Level 0 falls by 17 a row, from 255 at row 0 to 255 - 15 * 17 = 0 at row 15, so a grey
        // read back tells which row it came from.
        for (int d = 0; d < levels; ++d)
            for (int row = 0; row < 16; ++row)
                for (int col = 0; col < 16; ++col)
                    for (int k = 0; k < 3; ++k)
                        rgb.push_back ((uint8_t) (d == 0 ? 255 - row * 17 : 128));

        const auto r = render_table (rgb, 16, levels, white, 0.0f, flat, 0.0f);
        // The stack is 64 or 160 rows high, but the target takes the height of a single level.
        EXPECT_EQ (r.height, 16) << "the target holds one picture";
        EXPECT_NEAR (r.at_top (8, 0).g, 255, 3) << "the top is the first row";
        EXPECT_NEAR (r.at_top (8, 15).g, 0, 3) << "the bottom is the last row of level 0";
        // Row 8 holds 119 and its neighbours 136 and 102, so a tolerance of 6 still catches a
        // picture shifted by one row.
        EXPECT_NEAR (r.at_top (8, 8).g, 255 - 8 * 17, 6);
    }
}

TEST_F (VisualizerGL, TableContrastKeepsTheEndsAndMidGreyAndVibeScalesByTheTint)
{
    // Three columns of level 0: black, mid grey, white.
    std::vector<uint8_t> rgb;
    // Four equal rows of three pixels make 36 bytes, so render_table finds a height of 36 / 9 = 4
    // and one level.
    for (int row = 0; row < 4; ++row)
        for (int grey : { 0, 128, 255 })
            for (int k = 0; k < 3; ++k)
                rgb.push_back ((uint8_t) grey);
    {
        const auto r = render_table (rgb, 3, 1, white, 0.0f, 1.0f, 0.0f);
        EXPECT_NEAR (r.at_top (0, 1).g, 0, 1);
        EXPECT_NEAR (r.at_top (1, 1).g, 128, 1);
        EXPECT_NEAR (r.at_top (2, 1).g, 255, 1);
        // 128 lies just above the true middle of 127.5, so a steep curve may push it up slightly;
        // hence 130 with a tolerance of 2.
        const auto steep = render_table (rgb, 3, 1, white, 0.0f, 10.0f, 0.0f);
        EXPECT_NEAR (steep.at_top (1, 1).g, 130, 2) << "mid grey stays at any contrast";
    }

    const uint32_t tint = 0xffc86432u; // 200, 100, 50
    // At vibe 1 the white column takes on the tint itself, which makes its three channels easy to
    // tell apart if they were swapped.
    const auto full = render_table (rgb, 3, 1, tint, 1.0f, 1.0f, 0.0f);
    EXPECT_NEAR (full.at_top (2, 1).r, 200, 1);
    EXPECT_NEAR (full.at_top (2, 1).g, 100, 1);
    EXPECT_NEAR (full.at_top (2, 1).b, 50, 1);
    // At vibe 0 the tint has no effect and white stays white.
    const auto none = render_table (rgb, 3, 1, tint, 0.0f, 1.0f, 0.0f);
    EXPECT_NEAR (none.at_top (2, 1).r, 255, 1);
    EXPECT_NEAR (none.at_top (2, 1).b, 255, 1);
    // Vibe 0.5 goes halfway from white to the tint: blue is (255 + 50) / 2 = 152.5.
    const auto half = render_table (rgb, 3, 1, tint, 0.5f, 1.0f, 0.0f);
    EXPECT_NEAR (half.at_top (2, 1).b, 153, 2);
}

TEST_F (VisualizerGL, TableMeshIsOneQuadWithItsTextureOriginTopLeft)
{
    gl.run ([&] {
        TableMesh mesh (2, 2);
        EXPECT_EQ (mesh.vertex_count, 4);
        EXPECT_EQ (mesh.index_count, 6);

        // The vertex array is bound first because the element buffer binding belongs to it; bound
        // later, the index buffer would be attached to whichever vertex array was current.
        glBindVertexArray (mesh.vao);
        glBindBuffer (GL_ARRAY_BUFFER, mesh.vbo);
        // Four vertices of five floats each: 20 floats, or the 80 bytes read below.
        std::vector<float> v (20);
        glGetBufferSubData (GL_ARRAY_BUFFER, 0, 80, v.data());
        const std::vector<float> expected { -1, -1, 1, 1, 1, -1, 1, 1, 1, 0, 1, -1, 1, 0, 1, 1, 1, 1, 0, 0 };
        // Exact equality works here because -1, 0 and 1 have exact float values.
        EXPECT_EQ (v, expected);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, mesh.ebo);
        std::vector<GLuint> i (6);
        glGetBufferSubData (GL_ELEMENT_ARRAY_BUFFER, 0, 24, i.data());
        // Two triangles that share the edge between vertices 1 and 2; six 4-byte indices are the
        // 24 bytes read.
        EXPECT_EQ (i, (std::vector<GLuint> { 0, 1, 2, 2, 1, 3 }));
        glBindVertexArray (0);
    });
}

// ---- scan lines --------------------------------------------------------------------------------

TEST_F (VisualizerGL, ScanLinesDrawTheRingsPointsAndNothingOfEndedVoices)
{
    // Four kinds of voice: more points than a ring holds, a few points, none at all, and voice 3,
    // which is never touched.
    auto data = std::make_shared<ScanVisuData>();
    test::fill_line (*data, 0, 5000, 1.0f);
    test::fill_line (*data, 1, 3, 0.5f);
    test::fill_line (*data, 2, 0, 1.0f);

    gl.run ([&] {
        ScanLines lines (gl.context, data, 64, 32);
        // A failed ASSERT leaves only the lambda, not the test; it keeps the lines below from
        // indexing meshes that are not there.
        ASSERT_EQ (lines.meshes.size(), ScanVisuData::voice_count);
        EXPECT_NE (lines.render (white, white, 3.0f, 1.0f, 1.0f), 0u);
        // 5000 points went in and 1024 are drawn: the ring's size caps a line.
        EXPECT_EQ (lines.meshes[0]->last_drawn, 1024);
        EXPECT_EQ (lines.meshes[1]->last_drawn, 3);
        EXPECT_EQ (lines.meshes[2]->last_drawn, 0);
        EXPECT_EQ (lines.meshes[3]->last_drawn, 0);
    });

    gl.run ([&] {
        ScanLines without (gl.context, nullptr, 64, 32);
        EXPECT_EQ (without.meshes.size(), 0) << "no source yet: no meshes";
        // Even with nothing to draw, render gives a texture, so a caller can compose it without a
        // special case.
        EXPECT_NE (without.render (white, white, 3.0f, 1.0f, 1.0f), 0u);
        const auto r = read_fbo (without.output->fbo, 64, 32);
        // The middle pixel is fully transparent: the target was cleared, not left with undefined
        // contents.
        EXPECT_EQ (r.at_top (32, 16).a, 0);
    });
}

TEST_F (VisualizerGL, ScanPointsLandOnTheCornersAndBloomZeroLeavesTheSharpDots)
{
    auto data = std::make_shared<ScanVisuData>();
    // The voice is started before its points are added, and gets its level last.
    data->push_voice (0);
    data->add_point (0, 0.0f, 0.0f);
    data->add_point (0, 1.0f, 1.0f);
    data->set_level (0, 1.0f);

    ReadBack sharp, glowing;
    gl.run ([&] {
        ScanLines lines (gl.context, data, 64, 64);
        lines.render (white, white, 6.0f, 1.0f, 0.0f);
        // Both renders go to the same output, so the sharp picture has to be read before the
        // second render replaces it.
        sharp = read_fbo (lines.output->fbo, 64, 64);
        lines.render (white, white, 6.0f, 1.0f, 1.0f);
        glowing = read_fbo (lines.output->fbo, 64, 64);
    });

    // Point y counts upwards while at_top counts down, so (0, 0) is found in row 63.
    EXPECT_GT (sharp.at_top (0, 63).r, 50) << "(0, 0) at the bottom-left";
    EXPECT_GT (sharp.at_top (63, 0).r, 50) << "(65535, 65535) at the top-right";
    // The other two corners stay empty, which a picture flipped in one direction would not pass.
    EXPECT_EQ (sharp.at_top (63, 63).a, 0);
    EXPECT_EQ (sharp.at_top (0, 0).a, 0);

    // Six pixels in from the corner: beyond the dot, within the glow.
    EXPECT_EQ (sharp.at_top (6, 57).r, 0) << "bloom 0: no glow in colour";
    // Pixel (6, 57) is six columns from the left and 63 - 57 = 6 rows from the bottom, the same
    // place that was empty without bloom.
    EXPECT_GT (glowing.at_top (6, 57).r, 0) << "bloom 1 adds the glow";
}

TEST_F (VisualizerGL, TheGlowOfATrailIsWholeWhereverTheOtherTrailsLie)
{
    // The blur runs over the box that the trails and their glow can cover: a trail's glow must
    // come out the same whether its own box is blurred or a box that another trail far away
    // stretches over the whole target, and must end inside its box.
    constexpr int w = 512, h = 256;
    // Draws the same trail with or without a distant second voice, with new data and new targets
    // each time, so that nothing carries over between the two pictures.
    const auto render = [&] (bool with_far_voice) {
        auto data = std::make_shared<ScanVisuData>();
        data->push_voice (0);
        // An upright trail at x = 0.25, column 128 of 512, with y running from 0.35 to 0.65 in 40
        // points.
        for (int k = 0; k < 40; ++k)
            data->add_point (0, 0.25f, 0.35f + 0.3f * (float) k / 39.0f);
        data->set_level (0, 1.0f);
        if (with_far_voice)
        {
            // One dot near the bottom-right corner, at about column 497, is enough to stretch the
            // box over most of the width.
            data->push_voice (5);
            data->add_point (5, 0.97f, 0.05f);
            data->set_level (5, 1.0f);
        }

        ReadBack picture;
        juce::Rectangle<int> box;
        gl.run ([&] {
            ScanLines lines (gl.context, data, w, h);
            lines.render (white, white, 12.5f, 0.1f, 1.0f);
            picture = read_fbo (lines.output->fbo, w, h);
            // Read after render, which works out the box for the points it has just drawn.
            box = lines.blurred;
        });
        return std::make_pair (picture, box);
    };

    const auto [alone, own_box] = render (false);
    const auto [beside, wide_box] = render (true);
    ASSERT_FALSE (own_box.isEmpty());
    // The limits are 256 and 384 of 512 columns; if the two boxes were alike, the comparison below
    // would prove nothing.
    EXPECT_LT (own_box.getWidth(), w / 2) << "one trail's box is narrow";
    EXPECT_GT (wide_box.getWidth(), w * 3 / 4) << "a far voice stretches it";

    // Around the first trail (the far voice's glow stays well away from it).
    int glowing = 0, differing = 0;
    // Only the left half is compared, since the right half holds the far voice in one of the two
    // pictures.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
        {
            const auto a = alone.at_top (x, y), b = beside.at_top (x, y);
            // Counts lit pixels more than 8 columns from the trail's column, 128. Without this
            // count two pictures with no glow at all would also pass as equal.
            glowing += a.a > 0 && std::abs (x - w / 4) > 8;
            differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
        }
    EXPECT_GT (glowing, 500) << "the glow spreads past the sprites";
    EXPECT_EQ (differing, 0) << "the same glow in a narrow and in a wide box";

    // Nothing reaches the edge of the trail's own box: the glow ended inside it. (The picture's
    // rows count from the top, the box's from the bottom.)
    int on_edge = 0;
    // The first and last row of the box. A box row of 10 is picture row 255 - 10 = 245; getBottom
    // and getRight lie one past the box, hence the - 1.
    for (int x = own_box.getX(); x < own_box.getRight(); ++x)
        for (int y : { own_box.getY(), own_box.getBottom() - 1 })
            on_edge += alone.at_top (x, h - 1 - y).a > 0;
    // The first and last column. The corners are counted a second time, which does not matter when
    // the sum must be 0.
    for (int y = own_box.getY(); y < own_box.getBottom(); ++y)
        for (int x : { own_box.getX(), own_box.getRight() - 1 })
            on_edge += alone.at_top (x, h - 1 - y).a > 0;
    EXPECT_EQ (on_edge, 0);
}

TEST_F (VisualizerGL, ATableDrawnAgainWithTheSameValuesKeepsItsPictureAndAChangedValueRedrawsIt)
{
    std::vector<uint8_t> rgb;
    for (int row = 0; row < 4; ++row)
        for (int grey : { 0, 128, 255 })
            for (int k = 0; k < 3; ++k)
                rgb.push_back ((uint8_t) grey);
    const uint32_t tint = 0xffc86432u;

    gl.run ([&] {
        // One table for all the steps: what is tested is what it remembers from one render to the
        // next.
        Table table (gl.context, rgb.data(), 3, 4, 1);
        table.render (tint, 0.0f, 1.0f, 0.0f);
        table.render (tint, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ (table.renders, 1) << "the same values: the target keeps its picture";
        // Vibe is 0, so the white column keeps its full blue in spite of the tint.
        EXPECT_EQ (read_fbo (table.target->fbo, 3, 4).at_top (2, 1).b, 255);

        struct Change
        {
            const char* what;
            uint32_t tint;
            float vibe, contrast;
            int blue;
        };
        int expected_renders = 1;
        // Each case starts from the values of the one before it. White stays 255 under the
        // contrast change, so there only the render count shows that the table was drawn again.
        for (const auto& c :
             { Change { "vibe", tint, 1.0f, 1.0f, 50 }, Change { "tint", 0xffc864ffu, 1.0f, 1.0f, 255 },
               Change { "contrast", 0xffc864ffu, 1.0f, 10.0f, 255 }, Change { "vibe back", tint, 0.5f, 1.0f, 153 } })
        {
            SCOPED_TRACE (c.what);
            table.render (c.tint, c.vibe, c.contrast, 0.0f);
            // Each change must cost exactly one render, so the expected count goes up by one per
            // case.
            EXPECT_EQ (table.renders, ++expected_renders);
            EXPECT_NEAR (read_fbo (table.target->fbo, 3, 4).at_top (2, 1).b, c.blue, 2);
        }
    });
}

// ---- the visualizer in a window --------------------------------------------------------------

/** An editor window whose master layout holds one visualizer. */
struct VisualizerWindow
{
    // Empty visualizer bounds give a context that is made before the visualizer has a size.
    explicit VisualizerWindow (bool opengl_on, float scale = 1.0f, juce::Rectangle<int> visualizer_bounds = { 0, 0, 256, 160 })
    {
        editor->setSize (256, 160);
        layout = std::make_unique<OGL_Layout> (editor.get(), LayoutMargins {});
        layout->id = "ogl_master";
        // The children's own GL drawing, on this suite's software rasteriser.
        layout->configurator.compose_on_software_rasteriser (false);
        layout->set_opengl_enabled (opengl_on);
        editor->addAndMakeVisible (*layout);
        layout->setBounds (editor->getLocalBounds());
        visualizer = std::make_unique<TessaronVisualizer> (editor.get());
        // Set before the window is shown, so that the very first GL frame is counted too.
        visualizer->after_frame = [this] { on_frame(); };
        layout->addAndMakeVisible (*visualizer);
        visualizer->setBounds (visualizer_bounds);

        // As a host shows an editor: in a window of its own, scaled by its content scale.
        editor->setScaleFactor (scale);
        window.addAndMakeVisible (*editor);
        // The window is sized in scaled pixels: 512 x 320 at scale 2, while the editor keeps its
        // own 256 x 160.
        window.setBounds (1200, 60, juce::roundToInt (256 * scale), juce::roundToInt (160 * scale));
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~VisualizerWindow()
    {
        // The visualizer has to go first and by hand: on_frame, called from the GL thread, uses
        // the lock, the frame and the counter, which are declared after it and would otherwise be
        // destroyed before it.
        visualizer.reset();
        layout.reset();
        window.removeFromDesktop();
    }

    /** GL thread: keeps the visualizer's area of the frame. */
    void on_frame()
    {
        GLint viewport[4] {};
        // Brings viewport_x, viewport_y and the size up to date; the read below depends on them.
        visualizer->compute_viewport (*visualizer);
        viewport[2] = visualizer->viewport_w;
        viewport[3] = visualizer->viewport_h;
        // Read before the lock is taken, so that the message thread never waits on a read from
        // OpenGL, just on the move of the bytes.
        auto bytes = test::read_rgba (visualizer->viewport_x, visualizer->viewport_y, viewport[2], viewport[3]);
        const juce::ScopedLock sl (frame_lock);
        frame = { std::move (bytes), viewport[2], viewport[3] };
        // Counted after the frame is stored: whoever sees the new count finds that frame or a
        // later one.
        ++frames;
    }

    /** Asks for frames until n more have drawn the visualizer; says how far the window and its
        context had come when they do not. */
    ::testing::AssertionResult wait_frames (int n, int timeout_ms = 20000)
    {
        // Counts from here on, so frames drawn before the call do not satisfy it.
        const int start = frames.load();
        if (pump_until (
                [&] {
            // Asked for again at each check, as the context is not set to repaint by itself and
            // one request may come before it is attached.
            layout->context.triggerRepaint();
            return frames.load() >= start + n;
                },
                timeout_ms))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure()
            << (frames.load() - start) << " of " << n << " GL frames within " << timeout_ms << " ms; window showing "
            << window.isShowing() << ", on the desktop " << window.isOnDesktop() << ", layout painted "
            << layout->frame_painted.load() << ", context attach pending " << layout->attach_pending << ", attached "
            << layout->context.isAttached() << ", GL enabled " << layout->is_gl_enabled() << ", frames in all " << frames.load();
    }

    ReadBack last_frame()
    {
        // Returns a copy made under the lock, because the GL thread may replace the frame at any
        // moment.
        const juce::ScopedLock sl (frame_lock);
        return frame;
    }

    juce::Component window;
    // Declared before the editor, which is built on it, and so destroyed after it. The false
    // leaves OpenGL enabled in the settings.
    test::SettingsProcessor processor { false };
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
    std::unique_ptr<OGL_Layout> layout;
    std::unique_ptr<TessaronVisualizer> visualizer;
    // Guards frame, which the GL thread writes and the message thread reads.
    juce::CriticalSection frame_lock;
    ReadBack frame;
    std::atomic<int> frames { 0 };
};

// Fixture for the tests that open a whole window; each test makes its own VisualizerWindow.
class VisualizerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! display_offers_opengl())
            GTEST_SKIP() << "the display offers no OpenGL";

        // The registry is shared by the whole process, so colours left by an earlier test are
        // dropped before these are read.
        ColourRegistry::clear();
        const juce::String text ("panel_back_clr = 0xff123456\ninvisible = 0x00000000\nshade9 = 0xffffffff\n"
                                 "scan_clr_1 = 0xffffff00\nscan_clr_center = 0xffffff00\nscan_clr_outside = 0x00ff8000\n"
                                 "scan_clr_silent = 0xffff4000\n");
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (colours);
    }

    GLLogCapture log;
};

TEST_F (VisualizerWindowTest, OpenGLAndSoftwareShowTheSameTableTheSameWayUp)
{
    const auto table = test::orientation_table();

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        VisualizerWindow w (true, scale);
        w.visualizer->set_wavetable (table);
        // Waits for the table's picture, without which neither path has anything to show.
        ASSERT_TRUE (test::picture_built (*w.visualizer, 30000));
        ASSERT_TRUE (pump_until (
            [&] {
            w.layout->context.triggerRepaint();
            return w.visualizer->last_table_texture != 0;
            },
            20000))
            << "the GL path composes";
        // The frame kept so far may be older than the table; two more make sure that last_frame
        // has it.
        ASSERT_TRUE (w.wait_frames (2));
        const auto gl_frame = w.last_frame();
        ASSERT_EQ (gl_frame.width, juce::roundToInt (256 * scale)) << "the frame in physical pixels";

        // A second view, in no window, draws the same table in software with the visualizer's own
        // tint names; gl_active is forced off so that it really paints.
        TessaronWaveTableView view (nullptr, &w.visualizer->tint_names);
        view.gl_active = [] { return false; };
        view.setBounds (0, 0, 256, 160);
        view.set_wavetable (table);
        juce::Image image (juce::Image::ARGB, gl_frame.width, gl_frame.height, true);
        {
            juce::Graphics g (image);
            // The view stays 256 x 160 and the transform enlarges it to the image, which has the
            // GL frame's physical size.
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paintEntireComponent (g, true);
        }
        test::keep_artefact (image, "visualizer_software_x" + juce::String ((int) scale));

        for (auto [fx, fy] :
             { std::pair { 0.02f, 0.25f }, { 0.02f, 0.75f }, { 0.98f, 0.25f }, { 0.98f, 0.75f }, { 0.5f, 0.02f }, { 0.3f, 0.4f } })
        {
            // Fractions give the same spot at both scales: 0.02 is column 5 of 256 and column 10
            // of 512.
            const int x = (int) (fx * (float) (gl_frame.width - 1)), y = (int) (fy * (float) (gl_frame.height - 1));
            EXPECT_NEAR ((int) image.getPixelAt (x, y).getGreen(), gl_frame.at_top (x, y).g, 24) << "at " << fx << ", " << fy;
        }
        // Agreement alone would also hold if both pictures were upside down, so these two checks
        // fix the direction: phase 0.75 is a quarter of the way down from the top.
        EXPECT_LT (gl_frame.at_top (2, gl_frame.height / 4).g, 40) << "phase 0.75 of the first frame is dark";
        EXPECT_GT (gl_frame.at_top (2, gl_frame.height * 3 / 4).g, 215) << "phase 0.25 of the first frame is bright";
    }
}

TEST_F (VisualizerWindowTest, AContextMadeBeforeTheFirstLayoutUsesASquareScanTarget)
{
    // Empty bounds: there is no shape yet from which the scan target could take its proportions.
    VisualizerWindow w (true, 1.0f, {});
    ASSERT_TRUE (pump_until (
        [&] {
        w.layout->context.triggerRepaint();
        return w.frames.load() > 0 || w.visualizer->scan_lines != nullptr;
        },
        20000));
    ASSERT_TRUE (pump_until ([&] { return w.visualizer->scan_lines != nullptr; }, 20000));
    EXPECT_EQ (w.visualizer->scan_lines->width, 1080);
    EXPECT_EQ (w.visualizer->scan_lines->height, 1080);

    w.visualizer->setBounds (0, 0, 256, 160);
    // The new source makes the scan lines anew, this time with the visualizer's bounds known: 1080
    // * 160 / 256 = 675.
    w.visualizer->set_source (std::make_shared<ScanVisuData>());
    ASSERT_TRUE (w.wait_frames (2));
    EXPECT_EQ (w.visualizer->scan_lines->height, 675) << "a new source after the layout: 160 / 256 of 1080";
    // One mesh for each voice, written out as a number: it has to follow any change of
    // ScanVisuData::voice_count.
    EXPECT_EQ (w.visualizer->scan_lines->meshes.size(), 24);
}

TEST_F (VisualizerWindowTest, ModeSwitchesMoveTheSoftwareViewsAndANewContextRebuildsTheTexture)
{
    VisualizerWindow w (false);
    auto& v = *w.visualizer;
    EXPECT_EQ (v.table_view.getParentComponent(), &v) << "OpenGL off: the software views";
    EXPECT_EQ (v.scan_display.getParentComponent(), &v);

    // Set while OpenGL is off and not again later, so both contexts have to work from the kept
    // picture.
    v.set_wavetable (test::orientation_table (4));
    ASSERT_TRUE (test::picture_built (v, 30000));

    w.layout->set_opengl_enabled (true);
    ASSERT_TRUE (pump_until ([&] { return v.table_view.getParentComponent() == nullptr; }, 20000)) << "on: they leave";
    EXPECT_EQ (v.scan_display.getParentComponent(), nullptr);
    ASSERT_TRUE (pump_until (
        [&] {
        w.layout->context.triggerRepaint();
        return v.last_table_texture != 0;
        },
        20000));

    w.layout->set_opengl_enabled (false);
    ASSERT_TRUE (pump_until ([&] { return v.table_view.getParentComponent() == &v; }, 20000)) << "off again: they return";
    EXPECT_EQ (v.scan_display.getParentComponent(), &v);
    // The renderer belongs to the context and goes with it; the dirty flag checked next makes the
    // following context upload the picture again.
    EXPECT_EQ (v.table_renderer, nullptr);
    EXPECT_TRUE (v.table_dirty.load());

    w.layout->set_opengl_enabled (true);
    ASSERT_TRUE (pump_until (
        [&] {
        w.layout->context.triggerRepaint();
        // The renderer was null after the switch off, so finding one now proves that the new
        // context made its own.
        return v.table_renderer != nullptr && v.last_table_texture != 0;
        },
        20000))
        << "a new context rebuilds the texture from the kept picture";
}

TEST_F (VisualizerWindowTest, ANewContextsFirstFrameAlreadyShowsTheTable)
{
    // The window shows the software frame until the context's first one: a first frame without
    // the table would flash black where the table was.
    // Before the window: the GL thread writes them until the visualizer has gone.
    juce::CriticalSection drawn_lock;
    std::vector<bool> drawn_with_table;

    // Starts without OpenGL, so that the picture is ready and the callback in place before any GL
    // frame can come.
    VisualizerWindow w (false);
    auto& v = *w.visualizer;
    v.set_wavetable (test::orientation_table (4));
    ASSERT_TRUE (test::picture_built (v, 30000));
    // Wraps the callback that the window installed and calls it at the end; without that call the
    // window's frames would no longer be kept or counted.
    v.after_frame = [&, keep = v.after_frame] {
        {
            const juce::ScopedLock sl (drawn_lock);
            drawn_with_table.push_back (v.last_table_texture != 0);
        }
        keep();
    };

    w.layout->set_opengl_enabled (true);
    const auto with_table = [&] {
        const juce::ScopedLock sl (drawn_lock);
        // Waits until some frame has the table, so that a table that never comes and one that
        // comes late fail with different messages.
        return ! drawn_with_table.empty() && drawn_with_table.back();
    };
    ASSERT_TRUE (pump_until (with_table, 20000)) << "no frame with the table came";

    // Frames go on arriving, so the vector is read under the lock. Declared after the window, the
    // lock is let go before the window closes and its GL thread has to finish.
    const juce::ScopedLock sl (drawn_lock);
    EXPECT_TRUE (drawn_with_table.front()) << "the context's first frame left the table out";
}

/** Holds a new context's thread in its set-up (the self-test) until let go, so the window goes
    on showing the frames painted in software; lets go when it goes, at the latest. */
struct HeldContextSetUp
{
    explicit HeldContextSetUp (OGL_Layout& layout)
    {
        // Takes the place of the layout's self-test, so it must be installed before messages are
        // pumped and the context starts up.
        layout.configurator.self_test = [this] (juce::OpenGLContext&) {
            held = true;
            while (! released.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            // Reports a passed self-test, so that the layout goes on with OpenGL after the wait.
            return true;
        };
    }
    // Declare this after the window: it is then destroyed first, and the waiting thread is let go
    // even when an ASSERT leaves the test early.
    ~HeldContextSetUp() { released = true; }

    std::atomic<bool> held { false }, released { false };
};

struct StandInCase
{
    const char* name;
    bool table;
    float scale;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo (const StandInCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the display check and the colours from VisualizerWindowTest and adds the case as a
// parameter.
class VisualizerStandIn : public VisualizerWindowTest, public ::testing::WithParamInterface<StandInCase>
{
};

// The window shows the frames painted in software until the context's first frame, which comes
// far later: those frames show the visualizer as that frame does (the table's picture, or black
// without a table), not the layout's background behind it, and the first GL frame changes
// nothing there.
TEST_P (VisualizerStandIn, FramesBeforeTheFirstGLFrameShowTheVisualizerAsTheGLFrameDoes)
{
    const auto c = GetParam();
    VisualizerWindow w (true, c.scale);
    auto& v = *w.visualizer;
    HeldContextSetUp set_up (*w.layout);
    if (c.table)
    {
        v.set_wavetable (test::orientation_table (4));
        ASSERT_TRUE (test::picture_built (v, 30000));
    }

    // The context is made once the first frame was painted in software.
    ASSERT_TRUE (pump_until ([&] { return set_up.held.load(); }, 20000)) << "no context was made";
    // Gives the software frame time to reach the screen, which is what the grab reads.
    pump_messages (200);
    // No GL frame may have come yet, or the grab would compare OpenGL with itself.
    ASSERT_EQ (w.frames.load(), 0);
    const auto area = w.window.getScreenBounds();
    const auto software = test::grab_screen (area);
    ASSERT_EQ (software.size(), (size_t) area.getWidth() * (size_t) area.getHeight()) << "no screen to grab";
    test::save_png_argb ("visualizer_stand_in_" + juce::String (c.name), area.getWidth(), area.getHeight(), software);

    set_up.released = true;
    // The software views leave once GL frames have taken over, so this marks the change from one
    // to the other.
    ASSERT_TRUE (pump_until ([&] { return v.table_view.getParentComponent() == nullptr; }, 20000))
        << "the software views stayed after the GL frames came";
    ASSERT_TRUE (w.wait_frames (2));
    pump_messages (200);
    const auto gl = test::grab_screen (area);
    ASSERT_EQ (gl.size(), software.size());
    test::save_png_argb ("visualizer_gl_" + juce::String (c.name), area.getWidth(), area.getHeight(), gl);

    // Probes in the first frames' column (phase 0.75 dark, 0.25 bright) and in the middle.
    const auto probe = [&] (const std::vector<uint32_t>& pixels, float fx, float fy) {
        // Takes the prevailing colour around a spot rather than a single pixel, and keeps the spot
        // at least 4 pixels from the edges: in a width of 256, x stays within 4 and 251.
        return test::prevailing_colour (pixels, area.getWidth(),
                                        { juce::jlimit (4, area.getWidth() - 5, (int) (fx * (float) area.getWidth())),
                                          juce::jlimit (4, area.getHeight() - 5, (int) (fy * (float) area.getHeight())) });
    };
    for (auto [fx, fy] : { std::pair { 0.03f, 0.25f }, { 0.03f, 0.75f }, { 0.5f, 0.5f } })
    {
        SCOPED_TRACE (juce::String (fx) + ", " + juce::String (fy));
        const auto before = probe (software, fx, fy), after = probe (gl, fx, fy);
        EXPECT_NEAR (before.getRed(), after.getRed(), 24)
            << before.toDisplayString (false) << " then " << after.toDisplayString (false);
        EXPECT_NEAR (before.getGreen(), after.getGreen(), 24)
            << before.toDisplayString (false) << " then " << after.toDisplayString (false);
        EXPECT_NEAR (before.getBlue(), after.getBlue(), 24)
            << before.toDisplayString (false) << " then " << after.toDisplayString (false);
    }

    // The names fit the cases with a table; without one both spots have to be black.
    const auto dark = probe (software, 0.03f, 0.25f), bright = probe (software, 0.03f, 0.75f);
    if (c.table)
    {
        EXPECT_LT (dark.getGreen(), 40) << "phase 0.75 of the first frame, before the GL frame: " << dark.toDisplayString (false);
        EXPECT_GT (bright.getGreen(), 215) << "phase 0.25 of the first frame, before the GL frame: "
                                           << bright.toDisplayString (false);
    }
    else
    {
        // The mask drops the alpha byte, so only red, green and blue have to be 0.
        for (auto colour : { dark, bright, probe (software, 0.5f, 0.5f) })
            EXPECT_EQ (colour.getARGB() & 0xffffffu, 0u)
                << "no table: black before the GL frame, not " << colour.toDisplayString (false);
    }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P (Tables, VisualizerStandIn,
                          ::testing::Values (StandInCase { "Table", true, 1.0f }, StandInCase { "TableAtScaleTwo", true, 2.0f },
                                             StandInCase { "NoTable", false, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (VisualizerWindowTest, AHiddenVisualizerClearsToBlackAndFailuresLogOncePerRun)
{
    VisualizerWindow w (true);
    w.visualizer->set_wavetable (test::orientation_table());
    ASSERT_TRUE (test::picture_built (*w.visualizer, 30000));
    ASSERT_TRUE (w.wait_frames (3));

    w.visualizer->setVisible (false);
    // Frames are counted through after_frame, so this also shows that a hidden visualizer is still
    // called to draw.
    ASSERT_TRUE (w.wait_frames (3));
    const auto frame = w.last_frame();
    ASSERT_GT (frame.width, 0);
    // The middle column, a quarter of the way down, well inside the area.
    const auto p = frame.at_top (frame.width / 2, frame.height / 4);
    EXPECT_EQ (p.r + p.g + p.b, 0) << "hidden: black";

    w.visualizer->setVisible (true);
    w.visualizer->max_texture_size_override = 2048;
    // The limit applies when a table is uploaded, so the flag asks for a new upload.
    w.visualizer->table_dirty = true;
    ASSERT_TRUE (w.wait_frames (3));
    // 2048 / 10 = 204 rows a level, with 8 rows left over.
    EXPECT_EQ (w.visualizer->uploaded_rows_per_level, 204) << "2048 rows shared by 10 levels";
    EXPECT_NE (w.visualizer->last_table_texture, 0u) << "and it still draws";
    EXPECT_EQ (w.visualizer->table_invalid_logs, 0);

    // A table whose program is gone renders nothing: one error line for the whole run of frames.
    w.layout->context.executeOnGLThread ([&] (juce::OpenGLContext&) { w.visualizer->table_renderer->uniforms.reset(); }, true);
    // Four frames in a row fail, yet they may add just one line to the log.
    ASSERT_TRUE (w.wait_frames (4));
    EXPECT_EQ (w.visualizer->table_invalid_logs, 1);
    EXPECT_EQ (log.count ("TABLE RENDER TEXTURE INVALID"), 1);

    w.visualizer->table_dirty = true; // a good table ends the run; the next failure is logged again
    ASSERT_TRUE (w.wait_frames (3));
    // The true makes the call wait until the GL thread has dropped the program, so each frame
    // counted below is drawn without it.
    w.layout->context.executeOnGLThread ([&] (juce::OpenGLContext&) { w.visualizer->table_renderer->uniforms.reset(); }, true);
    ASSERT_TRUE (w.wait_frames (3));
    // The counter runs on through the whole test: one for each of the two runs of failures.
    EXPECT_EQ (w.visualizer->table_invalid_logs, 2);
}

TEST_F (VisualizerWindowTest, AWriterThreadWhileTablesSwapAndFramesRenderRunsClean)
{
    VisualizerWindow w (true);
    auto data = std::make_shared<ScanVisuData>();
    w.visualizer->set_source (data);

    std::atomic<bool> stop { false };
    // Writes to all voices without a pause while the GL thread reads the same data and the message
    // thread swaps tables.
    std::thread writer ([&] {
        unsigned counter = 0;
        float x[32], y[32];
        // A diagonal from 0 to 31 / 32, so every point lies inside the 0 to 1 range.
        for (int i = 0; i < 32; ++i)
            x[i] = y[i] = (float) i / 32.0f;
        while (! stop.load())
            for (int v = 0; v < ScanVisuData::voice_count; ++v)
            {
                if ((counter & 63) == 0)
                    data->remove_voice (v);
                data->push_voice (v);
                data->add_points (v, x, y, 32, 0, counter);
                data->set_level (v, 0.5f);
            }
    });

    for (int i = 0; i < 4; ++i)
    {
        // Alternates between 10 and 4 levels, so each swap also changes the size of the stack.
        w.visualizer->set_wavetable (test::orientation_table (i % 2 == 0 ? 10 : 4));
        // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined,
        // which ends the whole program.
        EXPECT_TRUE (w.wait_frames (3));
    }

    stop = true;
    // From here on no writer is left, so the checks below may be ASSERTs that leave the test.
    writer.join();
    ASSERT_TRUE (test::picture_built (*w.visualizer, 30000));
    EXPECT_TRUE (w.wait_frames (2));
    EXPECT_NE (w.visualizer->last_scan_texture, 0u);
}

} // namespace
} // namespace tessaron
