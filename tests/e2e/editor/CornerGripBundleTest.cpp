// The bundle's editor in a host's window that follows the editor's size, as a host's frame does:
// the corner grip is dragged through the X server step by step, and at each step before the
// release the screen shows the editor laid out for the window's new size, its grip in the
// window's corner and nothing of it cut off. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.CornerGrip).

#include "e2e/BundleFixture.h"
#include "e2e/ColourTable.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** The host's frame: it takes the size the hosted editor asks for whenever the editor's size
    changes, on the host's next turn of its message loop, as a host resizes its window after the
    plug-in's resize request. */
struct FollowingHostWindow : juce::Component, private juce::AsyncUpdater
{
    explicit FollowingHostWindow (juce::AudioProcessorEditor& e) : editor (e)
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

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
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

/** Drawing in software or through OpenGL, the two ways the editor paints. */
class CornerGripBundle : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        if (! GetParam())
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
        const auto corner = juce::Rectangle<int> (area.getRight() - 16, area.getBottom() - 16, 14, 14);
        return count_near (screen, screen_width, corner, grip_light);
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
// in the window's new corner at each step, and no longer where the drag began.
TEST_P (CornerGripBundle, EachStepOfADragShowsTheEditorLaidOutForTheWindowBeforeTheRelease)
{
    const auto start = window->getBounds();
    const int screen_w = start.getWidth() + 260, screen_h = start.getHeight() + 260;
    ASSERT_TRUE (test::pump_until ([&] { return grip_pixels (input.grab (0, 0, screen_w, screen_h), screen_w, start) > 20; }, 20000))
        << "waited for the grip in the window's corner at " << start.toString();
    const int at_start = grip_pixels (input.grab (0, 0, screen_w, screen_h), screen_w, start);

    const auto corner = juce::Point<int> (start.getRight() - 4, start.getBottom() - 4);
    input.move (corner.x, corner.y);
    test::pump_messages (200);
    input.button (1, true);
    test::pump_messages (200);

    int steps = 0;
    for (int d = 20; d <= 200; d += 20)
    {
        input.move (corner.x + d, corner.y + d);
        input.flush();
        // The plug-in answers the move, the host resizes its window, the plug-in paints.
        test::pump_messages (400);
        const auto now = window->getBounds();
        if (now.getWidth() < start.getWidth() + 20)
            continue;
        ++steps;

        const auto screen = input.grab (0, 0, screen_w, screen_h);
        const auto at = juce::String ("at ") + juce::String (d) + " px, window " + now.toString();
        EXPECT_GT (grip_pixels (screen, screen_w, now), 20) << at << ": no grip in the window's corner";
        EXPECT_LT (grip_pixels (screen, screen_w, start), at_start / 3) << at << ": the grip still shows where the drag began";
        if (steps == 3)
            test::keep_screen (input, screen_w, screen_h, GetParam() ? "corner_grip_held_gl" : "corner_grip_held");
    }
    input.button (1, false);
    test::pump_messages (500);

    EXPECT_GT (steps, 3) << "the drag did not resize the window; it is " << window->getBounds().toString();
}

INSTANTIATE_TEST_SUITE_P (Drawing, CornerGripBundle, ::testing::Values (false, true),
                          [] (const auto& info) { return info.param ? std::string ("OpenGL") : std::string ("Software"); });

} // namespace
