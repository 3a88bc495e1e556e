// The bundle's editor in a host's window that follows the editor's size, as a host's frame does,
// at host content scales 1 and 2: the corner grip is dragged through the X server step by step,
// and at each step before the release the screen shows the editor laid out for the window's new
// size, its grip in the window's corner, no band of the host's ground left at its edges, soon
// after the pointer's move. Runs as a CTest case on a display of its own, with no other case
// beside it (e2e.OwnDisplay.CornerGrip): it times the editor.

#include "e2e/BundleFixture.h"
#include "e2e/ColourTable.h"
#include "e2e/HostEditorWindow.h"

#include "render/ScreenGrab.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

/** Reads the screen again and again on a thread of its own, over a connection of its own and
    through shared memory, so that the message thread the editor lays out and paints on never
    waits for a grab. Each grab keeps the time it began, whether a check accepts it, and a digest
    of the parts of the picture a step's layout changes; once the digest has stopped changing,
    the step was first shown by the earliest accepted grab with the settled digest, and each
    change of the digest before it is a frame the window showed (two frames between two grabs
    count as one). */
class ScreenWatch
{
public:
    using Check = std::function<bool (const std::vector<uint32_t>&)>;
    using Digest = std::function<size_t (const std::vector<uint32_t>&)>;

    struct Seen
    {
        bool shown = false;
        double at_ms = 0.0;
        int frames = 0;
        std::vector<uint32_t> screen;
    };

    ScreenWatch (int width, int height)
        : grabber (0, 0, width, height),
          thread ([this] { run(); })
    {
    }

    ~ScreenWatch()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    ScreenWatch (const ScreenWatch&) = delete;
    ScreenWatch& operator= (const ScreenWatch&) = delete;

    /** Grabs from now on, until `stop`. */
    void watch (Check accepts, Digest digest_of)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            check = std::move (accepts);
            digest = std::move (digest_of);
            grabs.clear();
            last_screen.clear();
        }
        wake.notify_all();
    }

    /** An accepted grab has been seen and the digest has not changed for the quiet time. */
    bool settled (double quiet_ms)
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (grabs.empty() || std::none_of (grabs.begin(), grabs.end(), [] (const Grab& g) { return g.accepted; }))
            return false;
        const auto final_digest = grabs.back().digest;
        auto changed_at = grabs.back().began;
        for (auto g = grabs.rbegin(); g != grabs.rend() && g->digest == final_digest; ++g)
            changed_at = g->began;
        return juce::Time::getMillisecondCounterHiRes() - changed_at >= quiet_ms;
    }

    /** Ends the watch and tells when the settled picture was first shown. */
    Seen stop()
    {
        std::unique_lock<std::mutex> hold (lock);
        check = nullptr;
        // A grab under way finishes before the result is read.
        idle.wait (hold, [this] { return ! grabbing; });

        Seen seen;
        seen.screen = last_screen;
        if (grabs.empty())
            return seen;
        const auto final_digest = grabs.back().digest;
        size_t previous = std::hash<std::string_view> {}(std::string_view());
        for (const auto& g : grabs)
        {
            seen.frames += g.digest != previous ? 1 : 0;
            previous = g.digest;
            if (g.digest == final_digest && g.accepted)
            {
                seen.shown = true;
                seen.at_ms = g.began;
                break;
            }
        }
        return seen;
    }

private:
    struct Grab
    {
        double began;
        size_t digest;
        bool accepted;
    };

    void run()
    {
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            wake.wait (hold, [this] { return quit || check != nullptr; });
            if (quit)
                return;

            auto accepts = check;
            auto digest_of = digest;
            grabbing = true;
            hold.unlock();

            const double began = juce::Time::getMillisecondCounterHiRes();
            auto screen = grabber.grab();
            const Grab grab { began, digest_of (screen), accepts (screen) };

            hold.lock();
            grabbing = false;
            idle.notify_all();
            if (check == nullptr)
                continue;
            grabs.push_back (grab);
            last_screen = std::move (screen);
            // Room for the server to serve the editor between two grabs.
            hold.unlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            hold.lock();
        }
    }

    render::ScreenGrabber grabber;
    std::mutex lock;
    std::condition_variable wake, idle;
    Check check;
    Digest digest;
    std::vector<Grab> grabs;
    std::vector<uint32_t> last_screen;
    bool grabbing = false;
    bool quit = false;
    std::thread thread;
};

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

    /** A digest of the window's outer strips, right and bottom, with the grip's corner: the parts
        of the picture a step's layout changes (the editor's edges move with the window's). */
    size_t edges_digest (const std::vector<uint32_t>& screen, int screen_width, juce::Rectangle<int> area)
    {
        const int strip = juce::roundToInt (24 * GetParam().scale);
        std::vector<uint32_t> edges;
        const auto add = [&] (juce::Rectangle<int> r) {
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    edges.push_back (screen[(size_t) (y * screen_width + x)]);
        };
        add ({ area.getRight() - strip, area.getY(), strip, area.getHeight() });
        add ({ area.getX(), area.getBottom() - strip, area.getWidth() - strip, strip });
        return std::hash<std::string_view> {}(
            std::string_view (reinterpret_cast<const char*> (edges.data()), edges.size() * sizeof (uint32_t)));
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
// host's ground is left along the window's right and bottom edges. Each step is shown laid out
// within a second of the pointer's move (an editor that lays out only once the drag rests shows
// frames of the old layout for over a second), and in software the laid-out editor is the first
// picture after the one from before the resize: painted with its layout, it never shows the
// grown window before its new edges are drawn, which an editor painted on the window's next frame
// shows at every scale. Through OpenGL the composed frame comes on its own tick: three pictures.
// Wall times are told, not judged: on a loaded machine they move more than the step gains.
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

    ScreenWatch watch (screen_w, screen_h);
    const int most_pictures = GetParam().opengl ? 3 : 2;
    // Far above a frame of the software rasteriser at scale 2 on a busy machine (up to 300 ms),
    // far below the seconds of an editor that lays out only once the drag rests.
    const double bound_ms = 1000.0 * test::wait_scale;
    int steps = 0;
    std::vector<double> waits;
    int most_frames = 0;
    for (int d = 20; d <= 200; d += 20)
    {
        const int width_before = window->getWidth();
        input.move (corner.x + d, corner.y + d);
        input.flush();
        const auto moved = juce::Time::getMillisecondCounterHiRes();
        // The plug-in answers the move, the host resizes its window, the plug-in paints.
        if (! test::pump_until ([&] { return window->getWidth() > width_before; }, 2000))
            continue;

        const auto now = window->getBounds();
        watch.watch (
            [this, now, start, at_start, screen_w] (const std::vector<uint32_t>& screen) {
            return grip_pixels (screen, screen_w, now) > 20 && grip_pixels (screen, screen_w, start) < at_start / 3
                && black_band (screen, screen_w, now) < 0.05;
            },
            [this, now, screen_w] (const std::vector<uint32_t>& screen) { return edges_digest (screen, screen_w, now); });
        // Settled: the picture's edges as they stay, a few frames on.
        test::pump_until ([&] { return watch.settled (150.0); }, 3000);
        const auto seen = watch.stop();
        const double waited = seen.shown ? seen.at_ms - moved : juce::Time::getMillisecondCounterHiRes() - moved;
        ++steps;
        waits.push_back (waited);
        most_frames = std::max (most_frames, seen.frames);

        const auto at = juce::String ("at ") + juce::String (d) + " px, window " + now.toString();
        EXPECT_TRUE (seen.shown) << at << ": grip in the corner " << grip_pixels (seen.screen, screen_w, now)
                                 << ", where the drag began " << grip_pixels (seen.screen, screen_w, start) << " of " << at_start
                                 << ", host ground in the edges " << black_band (seen.screen, screen_w, now);
        EXPECT_LE (seen.frames, most_pictures) << at << ": laid out in the " << seen.frames
                                               << "th picture after the host took the size, " << waited << " ms after the move";
        EXPECT_LT (waited, bound_ms) << at << ": laid out " << waited << " ms after the pointer's move";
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
        std::cout << "laid out and drawn after the pointer's move, ms: median " << waits[waits.size() / 2] << ", longest "
                  << waits.back() << " over " << waits.size() << " steps; frames: at most " << most_frames << "\n";
        // Told, not judged: at scale 2 a step waits mostly for the editor's own paint of four
        // times the pixels and for the framework's new picture of the grown window, and on a
        // loaded machine the medians move by more than a frame from run to run.
    }
}

INSTANTIATE_TEST_SUITE_P (Drawing, CornerGripBundle,
                          ::testing::Values (GripCase { false, 1.0f }, GripCase { true, 1.0f }, GripCase { false, 2.0f },
                                             GripCase { true, 2.0f }),
                          [] (const auto& info) {
    return std::string (info.param.opengl ? "OpenGL" : "Software") + "_scale_" + std::to_string ((int) info.param.scale);
});

} // namespace
