/*
 * Tests paint_frame by painting a Box into an empty image and reading single pixels back. Most of
 * the checks are data: each FrameCase holds a size, a function that sets up the box and the pixels
 * to probe, and one parameterised test runs them all. Two separate tests cover what a case cannot
 * express, a greyed-out parent and colour changes between paints. The debug flags and the
 * high-contrast mode outlive a single box, so they have to be switched off again before the next
 * test.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/layout/Layouts.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::Box;

const juce::Colour red (0xffff0000);
const juce::Colour blue (0xff0000ff);
const juce::Colour cyan (0xff00ffff);
const juce::Colour black (0xff000000);
// What an untouched pixel of the cleared image reads as, so a probe with this colour says that
// nothing was painted there.
const juce::Colour clear (0x00000000);

/** A probe: a pixel and the colour it must have, or only whether it is painted at all. */
struct FrameProbe
{
    int x, y;
    juce::Colour colour;
    // For smoothed edges, whose exact blend is not worth pinning. When set, colour is ignored and
    // an alpha above zero is enough.
    bool any_paint = false;
};

struct FrameCase
{
    // Also becomes part of the GoogleTest name, so it must be unique among the cases and consist
    // of letters, digits and underscores.
    const char* name;
    int w, h;
    // Runs after the test has set the size and the red frame colour, so a case can override
    // either, as foval_outline_only does with the colour.
    std::function<void (Box&)> setup;
    std::vector<FrameProbe> probes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FrameCase. Without it a failure would print the case as raw bytes.
void PrintTo (const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramePainter : public test::EditorFixture, public ::testing::WithParamInterface<FrameCase>
{
protected:
    // The debug cases switch these globals on from their setup and leave them on for the paint.
    // Resetting them here also covers a test that ends early.
    void TearDown() override
    {
        FLAG_OUTER_RECT = false;
        FLAG_INNER_RECT = false;
    }
};

juce::Image paint_into_image (Box& box)
{
    // The last argument clears the image to transparent; without it the probes for clear pixels
    // would read undefined memory.
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (image);
    paint_frame (box, g, box);
    return image;
}

void expect_probes (const juce::Image& image, const std::vector<FrameProbe>& probes, const char* what)
{
    for (const auto& p : probes)
    {
        // JUCE returns transparent black for a position outside the image, so a probe for clear
        // must lie within the size of its case or it passes without testing anything.
        const auto pixel = image.getPixelAt (p.x, p.y);

        if (p.any_paint)
            EXPECT_GT (pixel.getAlpha(), 0) << what << " at " << p.x << "," << p.y;
        else
            EXPECT_EQ (pixel.getARGB(), p.colour.getARGB())
                << what << " at " << p.x << "," << p.y << ": " << pixel.toDisplayString (true);
    }
}

TEST_P (FramePainter, DrawsTheFrameTypeItIsGiven)
{
    const auto& c = GetParam();
    Box box (editor.get());
    box.setSize (c.w, c.h);
    // Set before the case's own setup, so a case that names no frame colour can expect red.
    box.frame_clr.name = "red_clr";
    c.setup (box);

    const auto image = paint_into_image (box);
    test::keep_artefact (image, juce::String ("frame_") + c.name);
    expect_probes (image, c.probes, c.name);
}

// Shorthand for a probe that asks for paint of whatever colour; the empty colour is a placeholder.
FrameProbe painted (int x, int y)
{
    return { x, y, {}, true };
}

// Each case runs as a test of its own, named after the case by the function at the end of the
// list. Probes count from zero, so in a 200 by 20 box the last pixel is 199, 19.
INSTANTIATE_TEST_SUITE_P (
    Types, FramePainter,
    ::testing::Values (
        // A pill with corner size 10: the corners stay clear.
        FrameCase { "oval",
                    200,
                    20,
                    [] (Box& b) { b.frame_type = "oval"; },
                    { { 100, 10, red }, { 0, 0, clear }, { 199, 19, clear }, { 10, 1, red } } },
        // The left end is squared over 1.2 x 10 = 12 pixels.
        FrameCase { "oval_sharp_left",
                    200,
                    20,
                    [] (Box& b) {
    b.frame_type = "oval";
    // Column 11 is the last of the twelve squared ones, hence the probe at 11, 19; the right end
    // keeps its rounding, so 199, 0 stays clear.
    b.sharp_left = 1.0f;
                   },
                    { { 0, 0, red }, { 11, 19, red }, { 199, 0, clear } } },
        FrameCase { "oval_sharp_right",
                    200,
                    20,
                    [] (Box& b) {
    b.frame_type = "oval";
    b.sharp_right = 1.0f;
                   },
                    { { 199, 0, red }, { 0, 0, clear } } },
    // An invisible fill leaves only the outline, inset by the thickness.
    FrameCase { "foval_outline_only",
                200,
                20,
                [] (Box& b) {
    b.frame_type = "foval";
    b.frame_clr.name = "invisible";
    // Here frame_clr is the fill and frame_clr2 the outline. A stroke 2 wide, centred 2 pixels in,
    // covers rows 1 and 2 at the top; at the bottom it is centred on 18 and starts at row 17.
    b.frame_clr2.name = "blue_clr";
    b.frame_thick = 2.0f;
               },
                { { 100, 1, blue }, { 100, 2, blue }, { 100, 0, clear }, { 100, 10, clear }, { 100, 17, blue } } },
    FrameCase { "inner",
                100,
                50,
                [] (Box& b) { b.frame_type = "inner"; },
                { { 50, 0, black }, { 0, 25, black }, { 50, 48, black }, { 50, 25, clear }, painted (99, 25) } },
    FrameCase { "flat",
                100,
                50,
                [] (Box& b) {
    b.frame_type = "flat";
    // The whole thickness lies inside the box: rows 0 to 2 at the top, and on the right columns 97
    // to 99, since 100 - 3 = 97. The probes sit on both sides of those limits.
    b.frame_thick = 3.0f;
               },
                { { 50, 0, red }, { 50, 2, red }, { 50, 3, clear }, { 97, 25, red }, { 96, 25, clear } } },
    // Always one pixel: the thickness does not apply.
    FrameCase { "round",
                100,
                50,
                [] (Box& b) {
    b.frame_type = "round";
    // Large on purpose: if the thickness counted, row 3 would be painted.
    b.frame_thick = 5.0f;
               },
                { painted (50, 0), { 50, 3, clear }, { 50, 25, clear } } },
    FrameCase { "fill", 100, 50, [] (Box& b) { b.frame_type = "fill"; }, { { 0, 0, red }, { 99, 49, red }, { 50, 25, red } } },
    FrameCase {
        "fill_with_border_TB",
        100,
        50,
        [] (Box& b) {
    b.frame_type = "fill_with_border";
    b.frame_back_clr.name = "blue_clr";
    // Selects the top and bottom lines. They take rows 0 to 2 and 47 to 49, while the probes at
    // the left and right edges still find the background.
    b.frame_lines = "TB";
    b.frame_thick = 3.0f;
        },
        { { 50, 0, red }, { 50, 2, red }, { 50, 3, blue }, { 50, 47, red }, { 50, 46, blue }, { 0, 25, blue }, { 99, 25, blue } } },
    FrameCase { "fill_with_border_lower_case",
                100,
                50,
                [] (Box& b) {
    b.frame_type = "fill_with_border";
    b.frame_back_clr.name = "blue_clr";
    // The letters are matched by case, so these select no side and all four edges show the
    // background.
    b.frame_lines = "tblr";
    b.frame_thick = 3.0f;
               },
                { { 50, 0, blue }, { 0, 25, blue }, { 99, 25, blue }, { 50, 49, blue } } },
    FrameCase { "block_without_header",
                100,
                50,
                [] (Box& b) {
    b.frame_type = "block";
    b.frame_back_clr.name = "blue_clr";
    // A header height alone draws no band: with_header is left at its default, and the pixel at y
    // 40, inside the band of the next case, keeps the plate's colour.
    b.header_h = 0.4f;
               },
                { { 50, 25, blue }, { 50, 40, blue }, painted (50, 0) } },
    // The band from y 30 down: the frame colour at half opacity over the plate.
    FrameCase { "block_with_header",
                100,
                50,
                [] (Box& b) {
    b.frame_type = "block";
    b.frame_back_clr.name = "blue_clr";
    // The height is a fraction of the box: 0.4 x 50 = 20 pixels, measured from the bottom edge.
    b.header_h = 0.4f;
    b.with_header = 1.0f;
               },
                { { 50, 25, blue }, { 50, 40, juce::Colour (0xff7f007f) }, { 50, 31, juce::Colour (0xff7f007f) } } },
    FrameCase { "unknown_type",
                100,
                50,
                [] (Box& b) { b.frame_type = "zigzag"; },
                { { 0, 0, clear }, { 50, 25, clear }, { 99, 49, clear } } },
    FrameCase { "debug_outer",
                100,
                50,
                [] (Box& b) {
    // A type the painter does not know draws no frame, which leaves the debug rectangle alone in
    // the image.
    b.frame_type = "zigzag";
    FLAG_OUTER_RECT = true;
               },
                { { 50, 0, juce::Colour (0xff008000) }, { 0, 25, juce::Colour (0xff008000) }, { 50, 25, clear } } },
    // Yellow over green.
    FrameCase { "debug_both",
                100,
                50,
                [] (Box& b) {
    b.frame_type = "";
    FLAG_OUTER_RECT = true;
    // Both rectangles run along the same edges here and the inner one is painted later, so its
    // yellow is what the probes find.
    FLAG_INNER_RECT = true;
               },
                { { 50, 0, juce::Colour (0xffffff00) }, { 99, 25, juce::Colour (0xffffff00) }, { 50, 25, clear } } }),
    [] (const auto& info) { return std::string (info.param.name); });

using FramePainterColours = test::EditorFixture;

// The state is set on the container and not on the block, so the block has to be its child for the
// paint to pick it up. The header then shows the disabled colour at full strength: pure cyan,
// where the ordinary header is a half-and-half mix with the plate.
TEST_F (FramePainterColours, BlockInsideAGreyedOutContainerTakesTheDisabledHeaderColour)
{
    V_Layout container (editor.get(), {});
    Box block (editor.get());
    container.add_child (&block, true);
    block.setSize (100, 50);
    block.frame_type = "block";
    block.frame_clr.name = "red_clr";
    block.frame_back_clr.name = "blue_clr";
    block.header_h = 0.4f;
    block.with_header = 1.0f;

    container.set_greyed_out (true);
    const auto image = paint_into_image (block);
    test::keep_artefact (image, "frame_block_greyed_out");

    // The outline keeps the frame colour: half a pixel of red over the blue plate on the edge.
    expect_probes (image, { { 50, 40, cyan }, { 50, 25, blue }, { 50, 0, juce::Colour (0xff80007f) } }, "greyed-out block");
}

// Paints the same box again after each change, which shows that the colour is looked up from its
// name at paint time and not held from an earlier paint. The expected numbers belong to the
// colours of this fixture; in the embedded table shade4 is 0xFF535353.
TEST_F (FramePainterColours, ColourNamesWrittenThroughTheRegistryAndHighContrastShowAtTheNextPaint)
{
    Box box (editor.get());
    box.setSize (20, 10);
    box.frame_type = "fill";

    EXPECT_EQ (paint_into_image (box).getPixelAt (5, 5).getARGB(), 0xff404040u) << "shade4 at first";

    // The result says whether the value changed: true here, and false below when the same name is
    // written again.
    EXPECT_TRUE (box.set_named_string ("frame_clr", "acc_2"));
    EXPECT_EQ (paint_into_image (box).getPixelAt (5, 5).getARGB(), 0xffff8000u);
    EXPECT_FALSE (box.set_named_string ("frame_clr", "acc_2")) << "the same name again is no change";

    // Back to shade4, because the value expected below is that of its high-contrast variant.
    box.set_named_string ("frame_clr", "shade4");
    ColourRegistry::set_high_contrast (true);
    // The pixel is stored and compared after the mode is off again, so the switch encloses nothing
    // but the paint. The mode belongs to the registry, not to the box, and would otherwise carry
    // over into later tests.
    const auto high_contrast = paint_into_image (box).getPixelAt (5, 5).getARGB();
    ColourRegistry::set_high_contrast (false);
    EXPECT_EQ (high_contrast, 0xffeeeeeeu) << "the hcm_ variant";
}

} // namespace
} // namespace tessaron
