#include "ui/framework/gl/GLChildren.h"

#include "ui/framework/gl/SettingsProcessor.h"
#include "ui/framework/gl/GLTestSupport.h"

#include "support/MessageLoop.h"
#include "ui/framework/kit/ColourRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaron
{
namespace
{

using test::ChildRecord;
using test::FillChild;
using test::pump_messages;
using test::pump_until;

/** An editor window on the virtual display: the master layout fills it, GL children inside. */
struct EditorWindow
{
    explicit EditorWindow (int width = 200, int height = 150, bool composed = false)
    {
        editor->setSize (width, height);
        layout = std::make_unique<OGL_Layout> (editor.get(), LayoutMargins {});
        layout->id = "ogl_master";
        // The children's own GL drawing on this suite's software rasteriser, unless the frames
        // are to be composed in software as they are for a user there.
        layout->configurator.compose_on_software_rasteriser (composed);
        editor->addAndMakeVisible (*layout);
        layout->setBounds (editor->getLocalBounds());
    }

    ~EditorWindow()
    {
        children.clear();
        layout.reset();
        host_window.removeFromDesktop();
    }

    FillChild& add_child (juce::Rectangle<int> bounds, juce::Colour colour = juce::Colours::lime)
    {
        records.push_back (std::make_shared<ChildRecord>());
        children.push_back (std::make_unique<FillChild> (editor.get(), records.back(), colour));
        auto& child = *children.back();
        layout->addAndMakeVisible (child);
        child.setBounds (bounds);
        return child;
    }

    /** As a host shows an editor: inside a window of its own, scaled by the host's content scale. */
    void show (float scale = 1.0f)
    {
        editor->setScaleFactor (scale);
        host_window.addAndMakeVisible (*editor);
        // Away from the windows of the other GL tests, which may share the display when run at once.
        host_window.setBounds (1100, 500, juce::roundToInt (editor->getWidth() * scale),
                               juce::roundToInt (editor->getHeight() * scale));
        host_window.addToDesktop (0);
        host_window.setVisible (true);
    }

    bool wait_frames (int frames, int timeout_ms = 10000)
    {
        const auto start = records.empty() ? 0 : records.front()->renders.load();
        return pump_until (
            [&] {
            layout->context.triggerRepaint();
            return ! records.empty() && records.front()->renders.load() >= start + frames;
            },
            timeout_ms);
    }

    juce::Component host_window;
    test::SettingsProcessor processor { false };
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
    std::unique_ptr<OGL_Layout> layout;
    std::vector<std::shared_ptr<ChildRecord>> records;
    std::vector<std::unique_ptr<FillChild>> children;
};

class LayoutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! display_offers_opengl())
            GTEST_SKIP() << "the display offers no OpenGL";

        const juce::String text ("panel_back_clr = 0xff123456\ninvisible = 0x00000000\n");
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::clear();
        ColourRegistry::parse_colours (colours);
    }

    test::GLLogCapture log;
};

/** Bounding box of the pixels of one colour in a screen grab. */
juce::Rectangle<int> bounds_of (const std::vector<uint32_t>& pixels, int width, uint32_t colour)
{
    int left = width, top = 1 << 30, right = -1, bottom = -1;
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        if (pixels[i] != colour)
            continue;

        const auto x = (int) i % width;
        const auto y = (int) i / width;
        left = std::min (left, x);
        right = std::max (right, x);
        top = std::min (top, y);
        bottom = std::max (bottom, y);
    }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// Runs on a display of its own (the suite's name begins with its group's).
struct GLChildLayoutWindow : LayoutWindow
{
};

TEST_F (GLChildLayoutWindow, AGLChildFillsItsRectangleAtContentScalesOneAndTwo)
{
    // The grab reads the screen, where a window of any other test on the same display could
    // cover this one: the case runs on a display of its own (a CTest case of its own).
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "runs on a display of its own";

    const juce::Rectangle<int> rect (30, 40, 60, 50);

    for (const float scale : { 1.0f, 2.0f })
    {
        EditorWindow window;
        window.add_child (rect).clear_frame = true;
        window.show (scale);
        ASSERT_TRUE (window.wait_frames (3)) << scale;
        pump_messages (200);
        window.wait_frames (2);

        auto* peer = window.host_window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto area = peer->getBounds();
        const auto pixels = test::grab_screen (area);
        ASSERT_EQ (pixels.size(), (size_t) area.getWidth() * (size_t) area.getHeight());
        test::save_png_argb ("gl_child_scale_" + juce::String (scale), area.getWidth(), area.getHeight(), pixels);

        const auto filled = bounds_of (pixels, area.getWidth(), 0xff00ff00u);
        const auto expected = (rect.toFloat() * scale).toNearestInt();
        EXPECT_NEAR (filled.getX(), expected.getX(), 1) << scale << " " << filled.toString();
        EXPECT_NEAR (filled.getY(), expected.getY(), 1) << scale << " " << filled.toString();
        EXPECT_NEAR (filled.getWidth(), expected.getWidth(), 1) << scale << " " << filled.toString();
        EXPECT_NEAR (filled.getHeight(), expected.getHeight(), 1) << scale << " " << filled.toString();
        EXPECT_FLOAT_EQ (window.layout->dpi.get_scale(), scale);
        EXPECT_TRUE (is_opengl_active (*window.editor));
    }
}

/** A component painted in one colour. */
struct Patch : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

TEST_F (GLChildLayoutWindow, ComposedFramesShowEveryChangeWhereItIsAtContentScalesOneToTwo)
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "runs on a display of its own";

    // A patch smaller than a 32 px tile over a ground that stays, so that after the first
    // frames only the patch's change is invalid; it straddles a tile's edge in y at scales 1 and
    // 2 and in x at 1.5, where a tile that a change only just reaches is easily missed.
    const juce::Rectangle<int> patch_area (42, 31, 2, 2);

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("content scale " + juce::String (scale));
        EditorWindow window (200, 150, true);
        Patch ground, patch;
        ground.colour = juce::Colour (0xff204060);
        patch.colour = juce::Colour (0xff0000ffu);
        window.layout->addAndMakeVisible (ground);
        window.layout->addAndMakeVisible (patch);
        ground.setBounds (window.layout->getLocalBounds());
        patch.setBounds (patch_area);
        window.show (scale);
        ASSERT_TRUE (pump_until ([&] { return window.layout->composed_frames() >= 2; }, 10000));
        ASSERT_TRUE (window.layout->composes_in_software());
        pump_messages (200);

        for (const auto colour : { 0xffff0000u, 0xff00ff00u })
        {
            const auto frames = window.layout->composed_frames();
            patch.colour = juce::Colour (colour);
            patch.repaint();
            ASSERT_TRUE (pump_until ([&] { return window.layout->composed_frames() > frames; }, 10000));
            pump_messages (100);

            auto* peer = window.host_window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto area = peer->getBounds();
            const auto pixels = test::grab_screen (area);
            ASSERT_EQ (pixels.size(), (size_t) area.getWidth() * (size_t) area.getHeight());

            // Where the patch lies in physical pixels, give or take the edge a fraction cuts.
            const auto shown = bounds_of (pixels, area.getWidth(), colour);
            const auto expected = (patch_area.toFloat() * scale).toNearestInt();
            EXPECT_NEAR (shown.getX(), expected.getX(), 1) << shown.toString();
            EXPECT_NEAR (shown.getY(), expected.getY(), 1) << shown.toString();
            EXPECT_NEAR (shown.getRight(), expected.getRight(), 1) << shown.toString();
            EXPECT_NEAR (shown.getBottom(), expected.getBottom(), 1) << shown.toString();
            // Nothing of the colours before is left anywhere, and the ground is untouched.
            for (const auto before : { 0xff0000ffu, 0xffff0000u })
            {
                if (before != colour)
                {
                    EXPECT_TRUE (bounds_of (pixels, area.getWidth(), before).isEmpty());
                }
            }
            EXPECT_EQ (pixels[(size_t) (area.getHeight() - 4) * (size_t) area.getWidth() + 3], 0xff204060u);
        }
    }
}

// A window that grows by a step of the corner grip keeps the composed image and its texture
// when the new frame fits them: the frame at the new size shows its new layout whole, the moved
// corner where it now is and nothing left where it was, no pixel of the old frame or unpainted.
TEST_F (GLChildLayoutWindow, AComposedFrameThatGrowsShowsItsNewLayoutWholeAtContentScalesOneAndTwo)
{
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "runs on a display of its own";

    const juce::Colour ground_colour (0xff204060), corner_colour (0xffff0000u);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("content scale " + juce::String (scale));
        EditorWindow window (200, 150, true);
        Patch ground, corner;
        ground.colour = ground_colour;
        corner.colour = corner_colour;
        window.layout->addAndMakeVisible (ground);
        window.layout->addAndMakeVisible (corner);
        const auto lay_out = [&] (int width, int height) {
            window.editor->setSize (width, height);
            window.layout->setBounds (window.editor->getLocalBounds());
            ground.setBounds (window.layout->getLocalBounds());
            corner.setBounds (width - 10, height - 10, 10, 10);
        };
        lay_out (200, 150);
        window.show (scale);
        ASSERT_TRUE (pump_until ([&] { return window.layout->composed_frames() >= 2; }, 10000));
        pump_messages (200);

        // Two steps, each a few pixels past the last frame in both directions.
        for (const auto size : { juce::Point<int> (215, 161), juce::Point<int> (230, 172) })
        {
            const auto frames = window.layout->composed_frames();
            lay_out (size.x, size.y);
            window.host_window.setSize (juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale));
            ASSERT_TRUE (pump_until ([&] { return window.layout->composed_frames() > frames; }, 10000));
            pump_messages (200);

            auto* peer = window.host_window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto area = peer->getBounds();
            const auto pixels = test::grab_screen (area);
            ASSERT_EQ (pixels.size(), (size_t) area.getWidth() * (size_t) area.getHeight());

            const auto shown = bounds_of (pixels, area.getWidth(), corner_colour.getARGB());
            const auto expected = (corner.getBounds().toFloat() * scale).toNearestInt();
            EXPECT_NEAR (shown.getX(), expected.getX(), 1) << shown.toString();
            EXPECT_NEAR (shown.getY(), expected.getY(), 1) << shown.toString();
            EXPECT_NEAR (shown.getRight(), expected.getRight(), 1) << shown.toString();
            EXPECT_NEAR (shown.getBottom(), expected.getBottom(), 1) << shown.toString();
            const auto others = std::count_if (pixels.begin(), pixels.end(), [&] (uint32_t p) {
                return p != ground_colour.getARGB() && p != corner_colour.getARGB();
            });
            EXPECT_EQ (others, 0) << "pixels neither the ground's nor the corner's at " << size.toString();
        }
    }
}

// Composed frames keep a pace: a child's repaint soon after the last one passed waits for the
// next frame's time. While repaints go at once (the corner grip is held) two changes made in one
// turn, in tiles far apart, are both in the very next composed frame, whether the switch came
// before them or after the second was held.
TEST_F (LayoutWindow, WhileRepaintsGoAtOnceTwoChangesAreInTheNextComposedFrame)
{
    struct SwitchCase
    {
        const char* name;
        bool on_before;
    };
    const SwitchCase cases[] = { { "switched on before the repaints", true }, { "switched on once one is held", false } };
    const juce::Rectangle<int> area_a (0, 0, 32, 32), area_b (128, 96, 32, 32);
    const auto both = (juce::int64) area_a.getWidth() * area_a.getHeight() + (juce::int64) area_b.getWidth() * area_b.getHeight();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorWindow window (200, 150, true);
        Patch ground, a, b;
        ground.colour = juce::Colour (0xff204060);
        a.colour = b.colour = juce::Colour (0xff0000ffu);
        for (auto* patch : { &ground, &a, &b })
            window.layout->addAndMakeVisible (*patch);
        ground.setBounds (window.layout->getLocalBounds());
        a.setBounds (area_a);
        b.setBounds (area_b);
        window.show();
        ASSERT_TRUE (pump_until ([&] { return window.layout->composed_frames() >= 2; }, 10000));
        ASSERT_TRUE (window.layout->composes_in_software());
        // Past the pace of the last frame: the next repaint goes on at once by itself.
        pump_messages (200);

        const auto frames = window.layout->composed_frames();
        const auto pixels = window.layout->composed_pixels();
        if (c.on_before)
            window.layout->set_repaints_at_once (true);
        a.colour = b.colour = juce::Colour (0xffff0000u);
        a.repaint();
        b.repaint();
        if (! c.on_before)
            window.layout->set_repaints_at_once (true);

        ASSERT_TRUE (pump_until ([&] { return window.layout->composed_frames() > frames; }, 10000));
        EXPECT_GE (window.layout->composed_pixels() - pixels, both) << "both changes in one frame";
        window.layout->set_repaints_at_once (false);
    }
}

TEST_F (LayoutWindow, AChildDestroyedWhileFramesRenderIsNeverCalledAgain)
{
    EditorWindow window;
    window.add_child ({ 0, 0, 100, 75 });
    window.add_child ({ 100, 0, 100, 75 }, juce::Colours::red);
    window.add_child ({ 0, 75, 100, 75 }, juce::Colours::blue);
    window.show();
    ASSERT_TRUE (window.wait_frames (3));
    window.layout->context.setContinuousRepainting (true);

    auto gone = window.records[1];
    window.children[1].reset();
    EXPECT_EQ (gone->releases.load(), 1); // its objects went on the GL thread while it lived

    ASSERT_TRUE (window.wait_frames (20));
    EXPECT_EQ (gone->calls_after_destruction.load(), 0);
    EXPECT_FALSE (window.layout->has_child (nullptr));
    EXPECT_GT (window.records[2]->renders.load(), gone->renders.load());
}

TEST_F (LayoutWindow, WindowsOpenedAndClosedTwentyTimesRunClean)
{
    for (int round = 0; round < 20; ++round)
    {
        EditorWindow window;
        window.add_child ({ 10, 10, 80, 60 });
        window.add_child ({ 100, 10, 80, 60 }, juce::Colours::red);
        window.show();

        // Every other window closes within a frame of opening.
        if (round % 2 == 0)
            ASSERT_TRUE (window.wait_frames (2)) << round;
        else
            window.layout->context.triggerRepaint();
    }

    pump_messages (100);
    SUCCEED();
}

TEST_F (LayoutWindow, ARenderedChildReleasesItsObjectsWhenTheWindowCloses)
{
    auto window = std::make_unique<EditorWindow>();
    window->add_child ({ 0, 0, 50, 50 });
    window->show();
    ASSERT_TRUE (window->wait_frames (2));

    auto record = window->records[0];
    window.reset();
    EXPECT_EQ (record->inits.load(), 1);
    EXPECT_EQ (record->releases.load(), 1);
    EXPECT_EQ (record->calls_after_destruction.load(), 0);
}

} // namespace
} // namespace tessaron
