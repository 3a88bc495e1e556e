#include "ui/UiTestSupport.h"
#include "ui/VisualizerTestSupport.h"

#include "dsp/dynamics/PeakMeter.h"
#include "modulation/ScanVisuData.h"
#include "params/ParamRegistry.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "support/FactorySet.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/displays/ClipIndicator.h"
#include "ui/widgets/displays/TessaronScanDisplay.h"
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "ui/widgets/displays/TessaronWaveTableView.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

namespace tessaron
{
namespace
{

using test::EditorFixture;
using test::pump_messages;
using test::pump_until;

juce::Image paint_into (juce::Component& c, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

// ---- clip lamp ---------------------------------------------------------------------------------

TEST_F (EditorFixture, ClipLampIsACentredCircleInTheColourOfItsState)
{
    ColourRegistry::clear();
    const juce::String text (
        "clip_0_clr = 0xff000010\nclip_1_clr = 0xff00ff00\nclip_2_clr = 0xffff0000\ninvisible = 0x00000000\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);

    int state = 2;
    ClipIndicator lamp (editor.get(), [&] { return state; });
    lamp.setBounds (0, 0, 40, 20);

    auto image = paint_into (lamp);
    EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (11, 10).getARGB(), 0xffff0000u) << "the circle starts at x = 10";
    EXPECT_EQ (image.getPixelAt (8, 10).getARGB(), 0u) << "nothing left of it";
    EXPECT_EQ (image.getPixelAt (32, 10).getARGB(), 0u) << "nothing right of it";
    EXPECT_EQ (image.getPixelAt (20, 1).getARGB(), 0xffff0000u) << "from the top edge";
    EXPECT_EQ (lamp.last_state, 2);

    state = 1;
    EXPECT_EQ (paint_into (lamp).getPixelAt (20, 10).getARGB(), 0xff00ff00u);

    ClipIndicator empty (editor.get(), {});
    empty.setBounds (0, 0, 40, 20);
    EXPECT_EQ (paint_into (empty).getPixelAt (20, 10).getARGB(), 0xff000010u) << "no state function paints state 0";
}

// ---- the picture store -------------------------------------------------------------------------

TEST (VisualizerPicture, RowZeroIsPhaseOneAndColumnZeroTheFirstFrame)
{
    for (int levels : { 10, 4 })
    {
        SCOPED_TRACE (levels);
        auto table = test::orientation_table (levels);
        auto picture = TessaronVisualizer::build_picture (*table, 64);
        ASSERT_NE (picture, nullptr);
        EXPECT_EQ (picture->levels, levels);
        ASSERT_EQ (picture->pixels.size(), (size_t) levels * 3u * 64u * 64u);

        const auto grey = [&] (int d, int row, int column) {
            const auto* p = picture->pixels.data() + 3u * (size_t) (column + 64 * (d * 64 + row));
            EXPECT_TRUE (p[0] == p[1] && p[1] == p[2]);
            return (int) p[0];
        };

        const int phase_075 = (int) std::lround (0.25 * 63), phase_025 = (int) std::lround (0.75 * 63);
        for (int d : { 0, levels - 1 })
        {
            EXPECT_LT (grey (d, phase_075, 0), 40) << "phase 0.75 of the first frame is dark";
            EXPECT_GT (grey (d, phase_025, 0), 215) << "phase 0.25 of the first frame is bright";
            EXPECT_GT (grey (d, phase_075, 63), 215) << "the last frame is inverted";
            EXPECT_NEAR (grey (d, 0, 0), 127, 8) << "row 0 is phase 1: a zero crossing";
        }
    }
}

TEST (VisualizerPicture, EmptyTablesGiveNoPictureAndAMovedGenerationCancels)
{
    EXPECT_EQ (TessaronVisualizer::build_picture (TessaronWaveTable(), 64), nullptr);

    auto table = test::orientation_table();
    std::atomic<int> generation { 2 };
    EXPECT_EQ (TessaronVisualizer::build_picture (*table, 64, &generation, 1), nullptr);
    EXPECT_NE (TessaronVisualizer::build_picture (*table, 64, &generation, 2), nullptr);
}

TEST (VisualizerPicture, ATooTallStackFallsBackToFewerRowsPerLevel)
{
    struct Case
    {
        int max_size, levels, level_height, rows;
    };
    const Case cases[] = { { 16384, 10, 1024, 1024 }, { 8192, 10, 1024, 819 }, { 8192, 4, 1024, 1024 },
                           { 4096, 16, 1024, 256 },   { 0, 10, 1024, 1024 },   { 5, 10, 1024, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (TessaronVisualizer::rows_per_level_within (c.max_size, c.levels, c.level_height), c.rows)
            << c.max_size << " " << c.levels;
}

// ---- wavetable view ----------------------------------------------------------------------------

/** A wavetable view drawn in software, 64 square, with the orientation table set. */
struct WaveTableViewShown : EditorFixture
{
    WaveTableViewShown()
    {
        view.gl_active = [] { return false; };
        view.setBounds (0, 0, 64, 64);
        view.set_wavetable (test::orientation_table());
    }

    juce::StringArray names { "tint_clr_0", "tint_clr_1", "tint_clr_2", "tint_clr_3" };
    TessaronWaveTableView view { editor.get(), &names };
};

TEST_F (WaveTableViewShown, ShowsTheTableUprightAndGreyWithVibeOff)
{
    ASSERT_TRUE (view.image.isValid());

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = paint_into (view, scale);
        const auto at = [&] (float fx, float fy) {
            return image.getPixelAt ((int) (fx * (float) (image.getWidth() - 1)), (int) (fy * (float) (image.getHeight() - 1)));
        };
        const auto dark = at (0.0f, 0.25f), bright = at (0.0f, 0.75f), inverted = at (1.0f, 0.25f);
        EXPECT_LT (dark.getRed(), 40);
        EXPECT_GT (bright.getRed(), 200);
        EXPECT_GT (inverted.getRed(), 200);
        EXPECT_EQ (bright.getRed(), bright.getBlue()) << "grey: the tint of vibe off is white";
    }
}

TEST_F (EditorFixture, WaveTableViewIsBlackWithoutAPictureAndNamesItsTable)
{
    TessaronWaveTableView view (editor.get(), nullptr);
    view.gl_active = [] { return false; };
    view.setBounds (0, 0, 1, 40);
    view.set_wavetable (test::orientation_table());
    EXPECT_FALSE (view.image.isValid()) << "one pixel wide: no picture";
    EXPECT_EQ (paint_into (view).getPixelAt (0, 20).getARGB(), 0xff000000u);
    EXPECT_EQ (view.get_tooltip(), "Derived from: None");
    view.set_wavetable (nullptr);
    EXPECT_EQ (view.get_tooltip(), "No wavetable set");
    view.set_wavetable (test::orientation_table());

    view.setBounds (0, 0, 40, 40);
    EXPECT_TRUE (view.image.isValid());
    view.gl_active = [] { return true; };
    view.timerCallback();
    EXPECT_FALSE (view.image.isValid()) << "while OpenGL draws the picture is dropped";
    EXPECT_EQ (paint_into (view).getPixelAt (20, 20).getARGB(), 0u) << "and nothing is painted";
}

TEST_F (WaveTableViewShown, ThatWasNeverPaintedAsksNoRepaintOnItsTicks)
{
    // Under the scan display, which is opaque, the view is built but never painted.
    ASSERT_TRUE (view.image.isValid());

    view.setVisible (true);
    auto* asked = new test::RepaintCounter (view);
    view.setCachedComponentImage (asked);
    asked->repaints = 0; // the one that setting the counter asks
    for (int tick = 0; tick < 3; ++tick)
        view.timerCallback();
    EXPECT_EQ (asked->repaints, 0) << "nothing changed since the picture was built";
    view.setCachedComponentImage (nullptr);
}

// ---- scan display ------------------------------------------------------------------------------

/** Dot k is one pixel of the grey value k, opaque. */
juce::Array<juce::Image> numbered_dots (int count, int size = 1)
{
    juce::Array<juce::Image> dots;
    for (int k = 0; k < count; ++k)
    {
        juce::Image dot (juce::Image::ARGB, size, size, true);
        dot.clear (dot.getBounds(), juce::Colour ((juce::uint8) k, (juce::uint8) k, (juce::uint8) k));
        dots.add (dot);
    }
    return dots;
}

int lit_pixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return n;
}

TEST (ScanDisplayLines, CountsBoundThePointsAndIntensityPicksTheDot)
{
    auto data = std::make_unique<ScanVisuData>();
    test::fill_line (*data, 0, 5000, 1.0f);
    test::fill_line (*data, 1, 3, 0.1f);
    test::fill_line (*data, 2, 0, 1.0f);

    const auto dots = numbered_dots (32);
    juce::Image image (juce::Image::ARGB, 1024, 240, true);
    TessaronScanDisplay::draw_lines (image, *data, TessaronScanDisplay::PlacedDots (dots));

    // Line 0 lies on the bottom row, line 1 (y = 2080 / 65535) between the rows 231 and 232: a
    // dot placed to the sub-pixel shares the pixels it falls between.
    const auto lit_columns = [&] (std::initializer_list<int> rows) {
        int n = 0, reddest = 0;
        for (int x = 0; x < 1024; ++x)
        {
            bool lit = false;
            for (int y : rows)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() != 0)
                    lit = true, reddest = juce::jmax (reddest, (int) c.getRed());
            n += lit ? 1 : 0;
        }
        return std::make_pair (n, reddest);
    };
    const auto [row0, red0] = lit_columns ({ 239 });
    const auto [row1, red1] = lit_columns ({ 231, 232 });
    EXPECT_EQ (row0, 1024) << "a count of 5000 draws the ring's 1024 points";
    EXPECT_EQ (row1, 3);
    EXPECT_EQ (lit_pixels (image), 1024 + 6) << "a count of 0 draws nothing";
    EXPECT_NEAR (red0, 31, 1) << "intensity 1 uses dot 31";
    EXPECT_NEAR (red1, 3, 1) << "intensity 0.1 uses dot 3";
}

TEST (ScanDisplayLines, CornersAndFreedEntries)
{
    auto data = std::make_unique<ScanVisuData>();
    data->push_voice (4);
    data->add_point (4, 0.0f, 0.0f);
    data->add_point (4, 1.0f, 1.0f);
    data->set_level (4, 1.0f);

    const auto dots = numbered_dots (32, 4);
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    TessaronScanDisplay::draw_lines (image, *data, TessaronScanDisplay::PlacedDots (dots));
    EXPECT_NE (image.getPixelAt (0, 49).getAlpha(), 0) << "(0, 0) centred on the bottom-left corner";
    EXPECT_NE (image.getPixelAt (1, 48).getAlpha(), 0);
    EXPECT_NE (image.getPixelAt (99, 0).getAlpha(), 0) << "(65535, 65535) centred on the top-right corner";
    EXPECT_NE (image.getPixelAt (98, 1).getAlpha(), 0);
    EXPECT_EQ (lit_pixels (image), 8) << "a quarter of each dot is inside";

    // A voice leaving while the stack is read leaves -1 behind: nothing outside 0..23 is read.
    data->remove_voice (4);
    juce::Image after (juce::Image::ARGB, 100, 50, true);
    TessaronScanDisplay::draw_lines (after, *data, TessaronScanDisplay::PlacedDots (dots));
    EXPECT_EQ (lit_pixels (after), 0);
}

TEST (ScanDisplayLines, APointLandsWhereTheFrameworksResampledDotWouldLand)
{
    // The display's own dots (a soft sprite over several pixels) placed by whole pixels from
    // their images at eighth-pixel offsets, against the same dot drawn by the framework at the
    // exact position: about the same coverage (the framework's resampling itself changes it a
    // little with the offset), centred within a tenth of a pixel, on both sides of zero.
    const TessaronScanDisplay::DotColours colours { juce::Colours::yellow, juce::Colours::orange.withAlpha (0.0f),
                                                    juce::Colours::red };
    const TessaronScanDisplay::DoubleBuffer buffer (64, 64,
                                                    TessaronScanDisplay::look_for_width (648.0f, colours, 12.5f, 0.1f, 1.0f), 32);
    const auto& dot = buffer.dot_images().getReference (31);
    const float s = (float) dot.getHeight();

    struct Moments
    {
        double alpha = 0.0, x = 0.0, y = 0.0;
    };
    const auto moments_of = [] (const juce::Image& image) {
        Moments m;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const double a = image.getPixelAt (x, y).getAlpha();
                m.alpha += a, m.x += a * x, m.y += a * y;
            }
        m.x /= m.alpha, m.y /= m.alpha;
        return m;
    };

    for (const float fx : { 30.0f, 30.1f, 30.3f, 30.5f, 30.62f, 30.9f, 2.2f, 0.4f })
        for (const float fy : { 20.0f, 20.25f, 20.4f, 20.87f, 1.1f })
        {
            SCOPED_TRACE (juce::String (fx) + ", " + juce::String (fy));
            auto data = std::make_unique<ScanVisuData>();
            data->push_voice (0);
            // The point's centre at (fx, fy) from the top-left of a 64 x 64 image.
            data->add_point (0, fx / 64.0f, 1.0f - fy / 64.0f);
            data->set_level (0, 1.0f);

            juce::Image placed (juce::Image::ARGB, 64, 64, true);
            TessaronScanDisplay::draw_lines (placed, *data, buffer.placed_dots());

            // Where the point's packed position puts it, exactly.
            const auto m = data->get_point (0, 0);
            const float x = (float) (m & 0xffffu) / 65535.0f * 64.0f - s / 2.0f;
            const float y = (1.0f - (float) (m >> 16) / 65535.0f) * 64.0f - s / 2.0f;
            juce::Image exact (juce::Image::ARGB, 64, 64, true);
            {
                juce::Graphics g (exact);
                g.drawImageTransformed (dot, juce::AffineTransform::translation (x, y));
            }

            const auto a = moments_of (placed), b = moments_of (exact);
            if (fx > 5.0f && fy > 5.0f)
            {
                EXPECT_NEAR (a.alpha, b.alpha, b.alpha * 0.04) << "the same coverage";
            }
            EXPECT_NEAR (a.x, b.x, 0.1);
            EXPECT_NEAR (a.y, b.y, 0.1);
        }
}

namespace
{
/** How far from a dot's centre its alpha stays above the given level, along its middle row. */
int lit_radius (const juce::Image& dot, int above)
{
    const int c = dot.getWidth() / 2;
    int r = 0;
    while (c + r + 1 < dot.getWidth() && dot.getPixelAt (c + r + 1, c).getAlpha() > above)
        ++r;
    return r;
}
} // namespace

// The software dots are the OpenGL trail's point sprite and glow, their size scaled from the
// 1080-pixel render target to the display; a loud voice's dot is the centre colour, a quiet
// voice's the silent colour, each fading to the outside colour at its rim, and intensity step k
// of 32 is drawn at opacity (k / 32)^1.5.
TEST_F (EditorFixture, ScanDotsAreTheOpenGLSpriteScaledToTheDisplay)
{
    const TessaronScanDisplay::DotColours colours { juce::Colour (0xffffe680u), juce::Colour (0x00ff8c00u),
                                                    juce::Colour (0xffff4f1fu) };

    struct Case
    {
        float width;
        float diameter;
        float sigma;
    };
    for (const auto& c : { Case { 1080.0f, 12.5f, 4.5f }, Case { 540.0f, 6.25f, 2.25f }, Case { 2160.0f, 25.0f, 9.0f } })
    {
        SCOPED_TRACE (c.width);
        const auto look = TessaronScanDisplay::look_for_width (c.width, colours, 12.5f, 0.1f, 1.0f);
        EXPECT_FLOAT_EQ (look.diameter, c.diameter);
        EXPECT_FLOAT_EQ (look.glow_sigma, c.sigma);
    }

    const auto narrow = TessaronScanDisplay::DoubleBuffer (540, 200,
                                                           TessaronScanDisplay::look_for_width (540.0f, colours, 12.5f, 0.1f,
                                                                                                1.0f),
                                                           32);
    const auto wide = TessaronScanDisplay::DoubleBuffer (1080, 400,
                                                         TessaronScanDisplay::look_for_width (1080.0f, colours, 12.5f, 0.1f,
                                                                                              1.0f),
                                                         32);
    ASSERT_EQ (narrow.dot_images().size(), 32);

    const auto& loud = narrow.dot_images().getReference (31);
    const int c = loud.getWidth() / 2;
    const auto centre_of = [&] (int k) { return narrow.dot_images().getReference (k).getPixelAt (c, c); };
    // (31 / 32)^1.5 of the way from the silent colour to the centre colour, at that opacity.
    EXPECT_NEAR (centre_of (31).getAlpha(), 243, 2) << "a loud voice's dot is nearly opaque";
    EXPECT_NEAR (centre_of (31).getRed(), 255, 2) << "in the centre colour";
    EXPECT_NEAR (centre_of (31).getGreen(), 223, 3);
    EXPECT_NEAR (centre_of (31).getBlue(), 123, 3);
    EXPECT_LT (centre_of (8).getGreen(), 110) << "a quiet voice's dot is near the silent colour";
    EXPECT_LT (centre_of (8).getBlue(), 55);

    EXPECT_EQ (centre_of (0).getAlpha(), 0) << "dot 0 is transparent";
    EXPECT_NEAR (centre_of (16).getAlpha(), 90, 2) << "half the intensity, (1/2)^1.5 of the opacity";
    EXPECT_NEAR (centre_of (8).getAlpha(), 32, 2);

    // Towards the rim the dot goes over to the outside colour: transparent orange.
    for (int k : { 8, 31 })
    {
        const auto dot = narrow.dot_images().getReference (k);
        const auto inner = dot.getPixelAt (c + 1, c), rim = dot.getPixelAt (2 * c - 1, c);
        EXPECT_LT (rim.getAlpha(), inner.getAlpha() / 2) << k;
        if (k == 31)
        {
            EXPECT_LT (rim.getBlue() / (float) rim.getGreen(), inner.getBlue() / (float) inner.getGreen()) << "towards orange";
        }
    }

    EXPECT_NEAR (lit_radius (wide.dot_images().getReference (31), 20), 2 * lit_radius (loud, 20), 2)
        << "twice the display's width, twice the dot";
}

// The glow spreads a trail's coverage around it as the OpenGL blur does: darker than the trail
// with distance, symmetric, and nothing where no trail is near.
TEST_F (EditorFixture, TheGlowSpreadsATrailInItsColourFadingWithDistance)
{
    const auto aqua = juce::Colour (0xff5fd9cbu);
    auto look = TessaronScanDisplay::look_for_width (1080.0f, { aqua, aqua.withAlpha (0.0f), aqua }, 12.5f, 0.1f, 1.0f);
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    for (int y = 0; y < 60; ++y)
        image.setPixelAt (40, y, aqua);

    TessaronScanDisplay::add_glow (image, look);
    const auto at = [&] (int dx) { return image.getPixelAt (40 + dx, 30); };

    EXPECT_EQ (at (0).getAlpha(), 255);
    EXPECT_GE (at (0).getGreen(), aqua.getGreen() - 2) << "the trail keeps its colour";
    EXPECT_NEAR (at (0).getFloatRed() / at (0).getFloatGreen(), aqua.getFloatRed() / aqua.getFloatGreen(), 0.05f);
    EXPECT_GT (at (3).getAlpha(), 0) << "the glow reaches out";
    EXPECT_EQ (at (3).getAlpha(), at (-3).getAlpha()) << "on both sides alike";
    EXPECT_LT (at (3).getGreen(), at (1).getGreen()) << "darker with distance";
    EXPECT_LT (at (6).getAlpha(), at (3).getAlpha());
    EXPECT_EQ (image.getPixelAt (100, 30).getAlpha(), 0) << "nothing far from the trail";

    // Trails of two colours: each glows in its own.
    const auto orange = juce::Colour (0xffff4f1fu);
    juce::Image two (juce::Image::ARGB, 120, 60, true);
    for (int y = 0; y < 60; ++y)
        two.setPixelAt (30, y, aqua), two.setPixelAt (90, y, orange);
    TessaronScanDisplay::add_glow (two, look);
    for (int dx : { -4, 0, 4 })
    {
        const auto a = two.getPixelAt (30 + dx, 30), o = two.getPixelAt (90 + dx, 30);
        EXPECT_GT (a.getGreen(), a.getRed()) << "aqua beside the aqua trail, " << dx;
        EXPECT_GT (o.getRed(), 2 * o.getGreen()) << "orange beside the orange trail, " << dx;
    }
}

// The glow is worked out only around what is lit; a dot's glow must not depend on that.
TEST_F (EditorFixture, ADotsGlowIsTheSameAloneAndBesideAFarTrail)
{
    const auto aqua = juce::Colour (0xff5fd9cbu);
    const auto look = TessaronScanDisplay::look_for_width (1080.0f, { aqua, aqua.withAlpha (0.0f), aqua }, 12.5f, 0.1f, 1.0f);
    const auto glowing = [&] (std::vector<juce::Point<int>> dots) {
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        for (auto p : dots)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    image.setPixelAt (p.x + dx, p.y + dy, aqua);
        TessaronScanDisplay::add_glow (image, look);
        return image;
    };

    const juce::Point<int> dot { 60, 100 };
    const auto alone = glowing ({ dot });
    struct Case
    {
        const char* name;
        std::vector<juce::Point<int>> dots;
    };
    for (const auto& c : { Case { "right", { dot, { 250, 100 } } }, Case { "below", { dot, { 60, 190 } } },
                           Case { "left and above", { { 5, 5 }, dot } } })
    {
        SCOPED_TRACE (c.name);
        const auto beside = glowing (c.dots);
        int differing = 0;
        for (int y = dot.y - 30; y <= dot.y + 30; ++y)
            for (int x = dot.x - 30; x <= dot.x + 30; ++x)
                differing += alone.getPixelAt (x, y) != beside.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "pixels around the dot changed with another trail far away";
    }
    EXPECT_GT (alone.getPixelAt (dot.x + 6, dot.y).getAlpha(), 0) << "the glow reaches past the dot";
}

TEST_F (EditorFixture, TheScanDisplayDrawsInDevicePixelsAtEveryContentScale)
{
    juce::Component parent;
    TessaronScanDisplay display (editor.get());
    parent.addAndMakeVisible (display);
    display.setBounds (0, 0, 200, 100);

    int unscaled_reach = -1;
    for (const float scale : { 1.0f, 2.0f, 1.5f, 1.0f })
    {
        SCOPED_TRACE (scale);
        parent.setTransform (juce::AffineTransform::scale (scale));
        juce::Image target (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (target);
        display.paint (g);

        const auto buffer = display.get_buffer();
        ASSERT_NE (buffer, nullptr);
        EXPECT_FLOAT_EQ (buffer->pixel_scale, scale);
        EXPECT_EQ (buffer->images[0].getWidth(), juce::roundToInt (200 * scale));
        EXPECT_EQ (buffer->images[1].getHeight(), juce::roundToInt (100 * scale));
        const int reach = lit_radius (buffer->dot_images().getLast(), 8);
        if (scale == 1.0f && unscaled_reach < 0)
            unscaled_reach = reach;
        EXPECT_NEAR (reach, unscaled_reach * scale, 1.5f) << "the dots grow with the pixels";
    }
}

struct ScanDisplayWindow : EditorFixture
{
    ScanDisplayWindow()
    {
        display = std::make_unique<TessaronScanDisplay> (editor.get());
        display->gl_active = [this] { return gl.load(); };
        window.setBounds (30, 30, 200, 100);
        window.addAndMakeVisible (*display);
        display->setBounds (0, 0, 200, 100);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~ScanDisplayWindow() override
    {
        display.reset();
        window.removeFromDesktop();
    }

    /** A sounding line, drawn for a few frames; the frame in progress is then given time to end. */
    ::testing::AssertionResult draw_a_few_frames (const std::shared_ptr<ScanVisuData>& data)
    {
        test::fill_line (*data, 0, 100, 1.0f);
        display->set_source (data);
        if (! pump_until ([&] { return display->frames_drawn.load() >= 3; }, 5000))
            return ::testing::AssertionFailure() << "waited for three frames";
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        return ::testing::AssertionSuccess();
    }

    /** With the image behind the front claimed by a paint (the message thread sleeps here, so
        nothing really paints), the thread draws no frame; once the claim goes, it draws the next
        as soon as a busy machine lets it run. `shown_left_at_front`: the last shown index says
        the front was shown, as two flips without a paint leave it. */
    void expect_the_claim_holds_the_thread_off (bool shown_left_at_front)
    {
        const int front = display->front_index.load();
        display->painting_index = 1 - front;
        if (shown_left_at_front)
            display->shown_index = front;
        const int held = display->frames_drawn.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_EQ (display->frames_drawn.load(), held) << "drawn into the image a paint reads";

        display->painting_index = -1;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0 * test::wait_scale;
        while (display->frames_drawn.load() <= held && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_GT (display->frames_drawn.load(), held) << "waited for the thread's next frame once no paint reads the image";
        pump_messages (100);
    }

    std::atomic<bool> gl { false };
    juce::Component window;
    std::unique_ptr<TessaronScanDisplay> display;
};

TEST_F (ScanDisplayWindow, ItsThreadShowsTheLinesAndStopsSoonAfterOpenGLBecomesActive)
{
    auto data = std::make_shared<ScanVisuData>();
    test::fill_line (*data, 0, 200, 1.0f);
    display->set_source (data);

    ASSERT_TRUE (pump_until ([&] { return display->isThreadRunning(); }, 3000));
    ASSERT_TRUE (pump_until ([&] { return display->images_painted.load() >= 2; }, 5000));

    gl = true;
    const auto started = juce::Time::getMillisecondCounter();
    // Its timer period (220 ms) and the stop's wait on a quiet machine; the bound only says the
    // thread noticed at all, how soon depends on how busy the machine is.
    ASSERT_TRUE (pump_until ([&] { return ! display->isThreadRunning(); }, 3000))
        << "the drawing thread still ran 3 s after OpenGL became active";
    std::printf ("[ figures  ] the drawing thread stopped %u ms after OpenGL became active\n",
                 juce::Time::getMillisecondCounter() - started);

    // The paint a repaint brings now reads no image. Waited for: on a busy machine it can come
    // after any fixed wait, and a check before it would see nothing either way.
    auto* asked = new test::RepaintCounter (*display);
    display->setCachedComponentImage (asked);
    const int painted = display->images_painted.load();
    const int paints = asked->paints;
    display->repaint();
    ASSERT_TRUE (pump_until ([&] { return asked->paints > paints; }, 5000)) << "waited for the stopped display's paint";
    EXPECT_EQ (display->images_painted.load(), painted) << "a stopped display paints nothing";
}

// Without paints the thread stops waiting after 100 ms and draws the next image anyway; a paint
// still reading that image must hold it off (the message thread sleeps here, so nothing paints).
TEST_F (ScanDisplayWindow, UnshownFramesAreDrawnOverOnlyWhenNoPaintReadsTheImage)
{
    auto data = std::make_shared<ScanVisuData>();
    ASSERT_TRUE (draw_a_few_frames (data));
    expect_the_claim_holds_the_thread_off (false);
}

// Two frames drawn over without paints leave the last shown index equal to the front again,
// though no paint showed that frame: a paint that claimed the other image before the last flip
// still holds it off.
TEST_F (ScanDisplayWindow, AShownIndexLeftFromEarlierFramesDoesNotLetTheThreadDrawIntoAnImageAPaintReads)
{
    auto data = std::make_shared<ScanVisuData>();
    ASSERT_TRUE (draw_a_few_frames (data));
    expect_the_claim_holds_the_thread_off (true);
}

TEST_F (ScanDisplayWindow, WithoutSoundingVoicesItClearsOnceAndThenOnlySleeps)
{
    auto data = std::make_shared<ScanVisuData>();
    test::fill_line (*data, 0, 100, 1.0f);
    display->set_source (data);
    ASSERT_TRUE (pump_until ([&] { return display->frames_drawn.load() >= 3; }, 5000));

    data->remove_voice (0);
    // The thread sleeps once both images are blank; a busy machine may take a while to get there.
    ASSERT_TRUE (pump_until ([&] { return display->sleeping.load(); })) << "waited for the silent display's thread to sleep";
    const int frames = display->frames_drawn.load();
    pump_messages (300);
    EXPECT_EQ (display->frames_drawn.load(), frames) << "two blank images: no further frame";
    auto buffer = display->get_buffer();
    EXPECT_TRUE (buffer->blank[0] && buffer->blank[1]);
    EXPECT_EQ (lit_pixels (buffer->images[0]) + lit_pixels (buffer->images[1]), 0);
}

TEST_F (ScanDisplayWindow, ASleepingDisplayDrawsTheNextVoiceThatSounds)
{
    auto data = std::make_shared<ScanVisuData>();
    display->set_source (data);
    ASSERT_TRUE (pump_until ([&] { return display->isThreadRunning(); }, 3000));

    // Silent from the start, then silent again after a voice: each time the thread goes to sleep
    // and the next voice wakes it.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (pump_until ([&] { return display->sleeping.load(); }, 3000)) << "waited 3 s for the silent display to sleep";
        EXPECT_EQ (lit_pixels (display->get_buffer()->images[display->front_index.load()]), 0)
            << "the last voice's trail stays shown";
        const int frames = display->frames_drawn.load();
        test::fill_line (*data, 0, 100, 1.0f);
        ASSERT_TRUE (pump_until ([&] { return display->frames_drawn.load() > frames; }, 3000))
            << "waited 3 s for a frame of the voice that sounded";
        ASSERT_TRUE (
            pump_until ([&] { return lit_pixels (display->get_buffer()->images[display->front_index.load()]) > 0; }, 3000))
            << "waited 3 s for the voice's line in the shown image";
        data->remove_voice (0);
    }
}

// ---- visualizer mode and colours -------------------------------------------------------------

TEST_F (EditorFixture, VisualizerWithoutAnOpenGLLayoutShowsItsSoftwareViews)
{
    TessaronVisualizer visualizer (editor.get());
    EXPECT_EQ (visualizer.table_view.getParentComponent(), nullptr) << "members, not yet children";

    juce::Component parent;
    parent.addAndMakeVisible (visualizer);
    visualizer.setBounds (0, 0, 80, 40);
    EXPECT_EQ (visualizer.table_view.getParentComponent(), &visualizer);
    EXPECT_EQ (visualizer.scan_display.getParentComponent(), &visualizer);
    EXPECT_GT (visualizer.getIndexOfChildComponent (&visualizer.scan_display),
               visualizer.getIndexOfChildComponent (&visualizer.table_view))
        << "the dots lie over the table";
    EXPECT_EQ (visualizer.scan_display.getBounds(), juce::Rectangle<int> (0, 0, 80, 40));
}

TEST_F (EditorFixture, VisualizerSwapsInAWholePictureForEveryTable)
{
    TessaronVisualizer visualizer (editor.get());
    EXPECT_EQ (visualizer.current_picture(), nullptr);

    visualizer.set_wavetable (test::orientation_table (4));
    ASSERT_TRUE (test::picture_built (visualizer, 20000));
    auto first = visualizer.current_picture();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->levels, 4);
    EXPECT_EQ (first->pixels.size(), (size_t) 4 * 3 * 1024 * 1024);
    EXPECT_TRUE (visualizer.table_dirty.load());

    visualizer.table_dirty = false;
    visualizer.set_wavetable (std::make_shared<TessaronWaveTable>());
    ASSERT_TRUE (test::picture_built (visualizer, 20000));
    EXPECT_EQ (visualizer.current_picture(), first) << "a table without samples keeps the picture";
    EXPECT_FALSE (visualizer.table_dirty.load());

    visualizer.set_wavetable (test::orientation_table (10));
    visualizer.set_wavetable (test::orientation_table (2));
    ASSERT_TRUE (test::picture_built (visualizer, 20000));
    EXPECT_EQ (visualizer.current_picture()->levels, 2) << "the newest table wins";
    EXPECT_EQ (visualizer.table_levels.load(), 2);
}

// Views of tables with the same samples (another editor, the table loaded again) take the
// picture the first view made, also when they ask at the same time; another table gets its own.
TEST_F (EditorFixture, ViewsOfTheSameTableShareOnePicture)
{
    TessaronVisualizer first (editor.get()), second (editor.get());
    const int before = TessaronVisualizer::picture_builds();

    first.set_wavetable (test::orientation_table (5, 6));
    ASSERT_TRUE (test::picture_built (first, 20000));
    second.set_wavetable (test::orientation_table (5, 6));
    ASSERT_TRUE (test::picture_built (second, 20000));
    EXPECT_EQ (TessaronVisualizer::picture_builds() - before, 1) << "a table of its own with the same samples";
    ASSERT_NE (first.current_picture(), nullptr);
    EXPECT_EQ (second.current_picture(), first.current_picture());

    first.set_wavetable (test::orientation_table (7, 6));
    second.set_wavetable (test::orientation_table (7, 6));
    ASSERT_TRUE (test::picture_built (first, 20000));
    ASSERT_TRUE (test::picture_built (second, 20000));
    EXPECT_EQ (TessaronVisualizer::picture_builds() - before, 2) << "asked for at the same time";
    ASSERT_NE (first.current_picture(), nullptr);
    EXPECT_EQ (first.current_picture()->levels, 7);
    EXPECT_EQ (second.current_picture(), first.current_picture());
}

/** The table picture an editor of the instance shows, once its view has one (null when the
    editor has no view or none came within 20 s). */
std::shared_ptr<const TessaronVisualizer::Picture> shown_picture (juce::Component& editor)
{
    auto* ui = dynamic_cast<TheUi*> (&editor);
    auto* view = ui != nullptr ? ui->visualizer : nullptr;
    if (view == nullptr)
        return nullptr;
    test::pump_until ([view] { return view->current_picture() != nullptr; }, 20000);
    return view->current_picture();
}

// The instance's own editors, as a host opens them: one opened, closed and opened again, then a
// second one beside it. They show one picture of the instance's table, built at most once (none
// where an earlier editor of this process built it already).
TEST (TheInstancesEditors, ShowOnePictureOfTheTableBuiltOnce)
{
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory; // the start patch and its wavetable
    TheProcessor processor;
    processor.settings->setValue ("DISABLE_OPEN_GL", true);
    ASSERT_TRUE (test::pump_until ([&] { return ! processor.model->is_loading(); }, test::load_wait_ms))
        << "the instance's first patch did not load";
    const int before = TessaronVisualizer::picture_builds();

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    const auto picture = shown_picture (*first);
    const auto table = processor.model->get_wavetable();
    ASSERT_NE (picture, nullptr) << "the first editor showed no table picture within 20 s; the instance's table has "
                                 << (table != nullptr ? table->get_levels() : -1) << " levels";
    first.reset();
    test::pump_messages (50);

    std::unique_ptr<juce::AudioProcessorEditor> again (processor.createEditor());
    EXPECT_EQ (shown_picture (*again), picture) << "the editor opened again";
    std::unique_ptr<juce::AudioProcessorEditor> beside (processor.createEditor());
    EXPECT_EQ (shown_picture (*beside), picture) << "a second editor open beside it";
    EXPECT_EQ (shown_picture (*again), picture) << "the editor opened again, with another beside it";
    EXPECT_LE (TessaronVisualizer::picture_builds() - before, 1) << "pictures built for one table";

    beside.reset();
    again.reset();
}

} // namespace
} // namespace tessaron
