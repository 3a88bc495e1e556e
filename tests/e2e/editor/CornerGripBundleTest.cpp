// The bundle's editor in a host's window that follows the editor's size, as a host's frame does,
// at host content scales 1 and 2: the corner grip is dragged through the X server step by step,
// and at each step before the release the screen shows the editor laid out for the window's new
// size, its grip in the window's corner, no band of the host's ground left at its edges, within a
// few frames of the step. Runs as a CTest case on a display of its own (e2e.OwnDisplay.CornerGrip).

#include "e2e/BundleFixture.h"
#include "e2e/ColourTable.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>

using namespace tessaron;

namespace
{

/** The host's frame: it takes the size the hosted editor asks for whenever the editor's size
    changes, on the host's next turn of its message loop, as a host resizes its window after the
    plug-in's resize request. */
struct FollowingHostWindow : juce::Component, private juce::AsyncUpdater
{
    explicit FollowingHostWindow (juce::AudioProcessorEditor& e)
        : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (0, 0, editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    ~FollowingHostWindow() override
    {
        cancelPendingUpdate();
        removeChildComponent (&editor);
        removeFromDesktop();
    }

    // A ground the editor never draws (its own darkest surfaces are black), so that a part of
    // the window the editor has not covered at its new size shows.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (host_ground)); }
    static constexpr juce::uint32 host_ground = 0xffff00ffu;
    void childBoundsChanged (juce::Component*) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override
    {
        ++resizes;
        setSize (editor.getWidth(), editor.getHeight());
    }

    juce::AudioProcessorEditor& editor;
    int resizes = 0;
};

/** Pixels of the area in about the colour (each channel within 24). */
int count_near (const std::vector<uint32_t>& pixels, int width, juce::Rectangle<int> area, juce::uint32 colour)
{
    const auto channel = [] (juce::uint32 c, int shift) { return (int) ((c >> shift) & 0xff); };
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = pixels[(size_t) (y * width + x)];
            bool near = true;
            for (int shift : { 0, 8, 16 })
                near = near && std::abs (channel (p, shift) - channel (colour, shift)) <= 24;
            n += near ? 1 : 0;
        }
    return n;
}

/** Drawing in software or through OpenGL, the two ways the editor paints, at a host's content
    scale. */
struct GripCase
{
    bool opengl;
    float scale;
};

class CornerGripBundle : public ::testing::TestWithParam<GripCase>
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        if (! GetParam().opengl)
        {
            ASSERT_TRUE (test::ask_for_software_drawing (user.folder));
        }
        else
        {
            ASSERT_TRUE (test::ask_for_opengl_drawing (user.folder));
        }

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        // As a host on a screen of that scale tells the plug-in before it shows its window.
        editor->setScaleFactor (GetParam().scale);
        window = std::make_unique<FollowingHostWindow> (*editor);
        test::pump_messages (500);
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    /** The grip's light strokes in the square at the bottom-right corner of the area. */
    int grip_pixels (const std::vector<uint32_t>& screen, int screen_width, juce::Rectangle<int> area)
    {
        const int side = juce::roundToInt (16 * GetParam().scale);
        const auto corner = juce::Rectangle<int> (area.getRight() - side, area.getBottom() - side, side - 2, side - 2);
        return count_near (screen, screen_width, corner, grip_light);
    }

    /** The share of the window's outer strips, right and bottom, grip aside, that shows the
        host's ground: a part of the window the editor has not covered at its new size. */
    double black_band (const std::vector<uint32_t>& screen, int screen_width, juce::Rectangle<int> area)
    {
        const int strip = juce::roundToInt (6 * GetParam().scale), side = juce::roundToInt (24 * GetParam().scale);
        const auto right = juce::Rectangle<int> (area.getRight() - strip, area.getY(), strip, area.getHeight() - side);
        const auto bottom = juce::Rectangle<int> (area.getX(), area.getBottom() - strip, area.getWidth() - side, strip);
        const int all = right.getWidth() * right.getHeight() + bottom.getWidth() * bottom.getHeight();
        const auto ground = FollowingHostWindow::host_ground;
        return (double) (count_near (screen, screen_width, right, ground) + count_near (screen, screen_width, bottom, ground))
             / std::max (1, all);
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::TempFolder shared;
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<FollowingHostWindow> window;
    const juce::uint32 grip_light = test::read_colour_table()["resize_grab_light"];
};

// The grip is drawn in the editor's own bottom-right corner: once the window has grown, it shows
// in the window's new corner at each step, no longer where the drag began, and no band of the
// host's ground is left along the window's right and bottom edges. Each step is laid out in the
// first frame the window shows after the host took the new size (or the one after, where a frame
// was under way), and within a second; an editor that lays out only once the drag rests shows
// frames of the old layout for over a second.
TEST_P (CornerGripBundle, EachStepOfADragShowsTheEditorLaidOutForTheWindowBeforeTheRelease)
{
    const auto start = window->getBounds();
    const int screen_w = start.getWidth() + 300, screen_h = start.getHeight() + 300;
    const auto grab = [&] { return input.grab (0, 0, screen_w, screen_h); };
    ASSERT_TRUE (test::pump_until ([&] { return grip_pixels (grab(), screen_w, start) > 20; }, 20000))
        << "waited for the grip in the window's corner at " << start.toString();
    const int at_start = grip_pixels (grab(), screen_w, start);

    const auto corner = juce::Point<int> (start.getRight() - 4, start.getBottom() - 4);
    input.move (corner.x, corner.y);
    test::pump_messages (200);
    input.button (1, true);
    test::pump_messages (200);

    const auto laid_out = [&] (const std::vector<uint32_t>& screen) {
        const auto now = window->getBounds();
        return grip_pixels (screen, screen_w, now) > 20 && grip_pixels (screen, screen_w, start) < at_start / 3
            && black_band (screen, screen_w, now) < 0.05;
    };
    // Far above a frame of the software rasteriser at scale 2 on a busy machine (up to 300 ms),
    // far below the seconds of an editor that lays out once the drag rests.
    const double bound_ms = 1000.0 * test::wait_scale;
    int steps = 0;
    std::vector<double> waits;
    int most_frames = 0;
    for (int d = 20; d <= 200; d += 20)
    {
        const int width_before = window->getWidth();
        input.move (corner.x + d, corner.y + d);
        input.flush();
        // The plug-in answers the move, the host resizes its window, the plug-in paints.
        if (! test::pump_until ([&] { return window->getWidth() > width_before; }, 2000))
            continue;
        const auto resized = juce::Time::getMillisecondCounterHiRes();
        std::vector<uint32_t> screen;
        // The screen is read between turns of the loop, a few times a frame, not from inside one;
        // each change of the picture is a frame the window showed (two frames between two reads
        // count as one).
        bool shown = false;
        int frames = 0;
        size_t last = std::hash<std::string> {}(std::string());
        while (! shown && juce::Time::getMillisecondCounterHiRes() - resized < 3000.0 * test::wait_scale)
        {
            test::pump_messages (10);
            screen = grab();
            const auto picture = std::hash<std::string> {}(
                std::string (reinterpret_cast<const char*> (screen.data()), screen.size() * sizeof (uint32_t)));
            frames += picture != last ? 1 : 0;
            last = picture;
            shown = laid_out (screen);
        }
        const double waited = juce::Time::getMillisecondCounterHiRes() - resized;
        ++steps;
        waits.push_back (waited);
        most_frames = std::max (most_frames, frames);

        const auto now = window->getBounds();
        const auto at = juce::String ("at ") + juce::String (d) + " px, window " + now.toString();
        EXPECT_TRUE (shown) << at << ": grip in the corner " << grip_pixels (screen, screen_w, now) << ", where the drag began "
                            << grip_pixels (screen, screen_w, start) << " of " << at_start << ", host ground in the edges "
                            << black_band (screen, screen_w, now);
        // A frame begun before the host took the size may still show the old one.
        EXPECT_LE (frames, 2) << at << ": laid out in the " << frames << "th frame after the host took the size, " << waited
                              << " ms";
        EXPECT_LT (waited, bound_ms) << at << ": laid out " << waited << " ms after the host took the size";
        if (steps == 3)
            test::keep_screen (input, screen_w, screen_h,
                               juce::String ("corner_grip_held") + (GetParam().opengl ? "_gl" : "") + "_scale_"
                                   + juce::String (GetParam().scale, 0));
    }
    input.button (1, false);
    test::pump_messages (500);

    EXPECT_GT (steps, 3) << "the drag did not resize the window; it is " << window->getBounds().toString();
    if (! waits.empty())
    {
        std::sort (waits.begin(), waits.end());
        std::cout << "laid out after the host's resize, ms: median " << waits[waits.size() / 2] << ", longest " << waits.back()
                  << " over " << waits.size() << " steps; frames: at most " << most_frames << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P (Drawing, CornerGripBundle,
                          ::testing::Values (GripCase { false, 1.0f }, GripCase { true, 1.0f }, GripCase { false, 2.0f },
                                             GripCase { true, 2.0f }),
                          [] (const auto& info) {
    return std::string (info.param.opengl ? "OpenGL" : "Software") + "_scale_" + std::to_string ((int) info.param.scale);
});

} // namespace
