// The measuring tool's screen grabs: the shared-memory grabber must see what the server shows,
// row for row, and see it again after it changed.
#include "render/ScreenGrab.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

/** A bare window on the server, its four quarters filled with the given colours (0xRRGGBB). */
struct QuarterWindow
{
    Display* display = XOpenDisplay (nullptr);
    Window window = 0;
    GC gc = nullptr;
    bool mapped = false;
    int x = 37, y = 23, width = 203, height = 97;

    QuarterWindow()
    {
        if (display == nullptr)
            return;
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        window = XCreateWindow (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XSelectInput (display, window, StructureNotifyMask);
        XMapWindow (display, window);
        XFlush (display);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        XEvent event {};
        while (! XCheckTypedWindowEvent (display, window, MapNotify, &event))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return; // not mapped: the case says so
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        mapped = true;
        gc = XCreateGC (display, window, 0, nullptr);
    }

    ~QuarterWindow()
    {
        if (display == nullptr)
            return;
        if (gc != nullptr)
            XFreeGC (display, gc);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    void fill (uint32_t top_left, uint32_t top_right, uint32_t bottom_left, uint32_t bottom_right)
    {
        const int half_w = width / 2, half_h = height / 2;
        const struct
        {
            uint32_t colour;
            int x, y, w, h;
        } quarters[] = {
            { top_left, 0, 0, half_w, half_h },
            { top_right, half_w, 0, width - half_w, half_h },
            { bottom_left, 0, half_h, half_w, height - half_h },
            { bottom_right, half_w, half_h, width - half_w, height - half_h },
        };
        for (const auto& q : quarters)
        {
            XSetForeground (display, gc, q.colour);
            XFillRectangle (display, window, gc, q.x, q.y, (unsigned) q.w, (unsigned) q.h);
        }
        XSync (display, False);
    }

    uint32_t at (const std::vector<uint32_t>& pixels, int px, int py) const
    {
        return pixels[(size_t) (py * width + px)] & 0xffffffu;
    }
};

/** Each case's window, on a server whose pixels are 24 bits deep. */
class ScreenGrabber : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (w.display == nullptr)
            GTEST_SKIP() << "no X display";
        if (DefaultDepth (w.display, DefaultScreen (w.display)) != 24)
            GTEST_SKIP() << "the colours are written as 24-bit pixels";
        ASSERT_TRUE (w.mapped) << "waited 10 s for the server to map the window";
    }

    QuarterWindow w;
};

TEST_F (ScreenGrabber, SeesWhatTheServerShowsAndSeesItAgainOnceItChanged)
{
    // Run twice: on a server with shared memory, and on one without it, where the grabs go
    // through the socket.
    const auto* no_shm = std::getenv ("TESSARON_EXPECT_NO_SHM");
    const bool shm_expected = no_shm == nullptr || std::strcmp (no_shm, "1") != 0;
    tessaron::render::ScreenGrabber grabber (w.x, w.y, w.width, w.height);
    EXPECT_EQ (grabber.uses_shared_memory(), shm_expected);

    struct Case
    {
        uint32_t colours[4];
    };
    const Case cases[] = { { { 0xff0000, 0x00ff00, 0x0000ff, 0xffffff } }, { { 0x102030, 0x405060, 0x708090, 0xa0b0c0 } } };

    for (const auto& c : cases)
    {
        w.fill (c.colours[0], c.colours[1], c.colours[2], c.colours[3]);
        const auto grabbed = grabber.grab();
        const auto socket = tessaron::render::grab_screen (w.x, w.y, w.width, w.height);

        ASSERT_EQ (grabbed.size(), (size_t) (w.width * w.height));
        EXPECT_TRUE (grabbed == socket) << "the grabber and a grab through a connection of its own differ";

        const struct
        {
            int x, y;
            uint32_t expected;
        } probes[] = {
            { 0, 0, c.colours[0] },
            { w.width - 1, 0, c.colours[1] },
            { 0, w.height - 1, c.colours[2] },
            { w.width - 1, w.height - 1, c.colours[3] },
            { w.width / 2 - 1, w.height / 2 - 1, c.colours[0] },
            { w.width / 2, w.height / 2, c.colours[3] },
        };
        for (const auto& p : probes)
            EXPECT_EQ (w.at (grabbed, p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
    }
}

/** What a grabber made in a process of its own did, as the process's exit code says it. */
enum ChildResult : int {
    fell_back_and_grabbed = 0,
    // 1 is Xlib's own: its default error handler ends the process with it.
    no_namespace = 3,
    attached_anyway = 5,
    wrong_pixels = 6,
};

TEST_F (ScreenGrabber, ASegmentTheServerCannotAttachSendsTheGrabsThroughTheSocket)
{
    w.fill (0xff0000, 0x00ff00, 0x0000ff, 0xffffff);

    // The child makes its shared memory in an IPC namespace of its own: the server, in the
    // machine's, is handed an id it cannot reach (as a server on another machine or outside a
    // container would be) and answers the attach with an error.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (unshare (CLONE_NEWIPC) != 0 && unshare (CLONE_NEWUSER | CLONE_NEWIPC) != 0)
            _exit (no_namespace);
        tessaron::render::ScreenGrabber grabber (w.x, w.y, w.width, w.height);
        if (grabber.uses_shared_memory())
            _exit (attached_anyway);
        const auto grabbed = grabber.grab();
        const auto socket = tessaron::render::grab_screen (w.x, w.y, w.width, w.height);
        if (grabbed.empty() || grabbed != socket)
            _exit (wrong_pixels);
        _exit ((grabbed.front() & 0xffffffu) == 0xff0000 && (grabbed.back() & 0xffffffu) == 0xffffff ? fell_back_and_grabbed
                                                                                                     : wrong_pixels);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the grabbing process ended on signal " << WTERMSIG (status);
    if (WEXITSTATUS (status) == no_namespace)
        GTEST_SKIP() << "this machine lets a process make no IPC namespace of its own";
    EXPECT_EQ (WEXITSTATUS (status), fell_back_and_grabbed)
        << "1: the attach error ended the process; 5: the grabber says it shares memory the server cannot "
           "reach; 6: its grab differs from the window";
}

} // namespace
