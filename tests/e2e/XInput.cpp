#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace tessaron::test
{

namespace
{
Display* as_display (void* d)
{
    return static_cast<Display*> (d);
}

// A bare virtual X server runs no window manager: the atoms one makes do not exist, and the
// framework, which looks them up without creating them, fails with BadAtom once a host window
// goes on the desktop. They are made before the framework opens the display; the holder keeps
// the connection open for the life of the process, so that a server that resets when its last
// client leaves keeps them, and closes it at exit.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    Display* display = nullptr;
};

const WindowManagerAtoms window_manager_atoms;
} // namespace

XInput::XInput()
{
    auto* d = XOpenDisplay (nullptr);
    int event_base = 0, error_base = 0, major = 0, minor = 0;

    if (d != nullptr && ! XTestQueryExtension (d, &event_base, &error_base, &major, &minor))
    {
        XCloseDisplay (d);
        d = nullptr;
    }

    display = d;
}

XInput::~XInput()
{
    if (display != nullptr)
        XCloseDisplay (as_display (display));
}

void XInput::move (int x, int y)
{
    XTestFakeMotionEvent (as_display (display), -1, x, y, CurrentTime);
    flush();
}

void XInput::button (int number, bool down)
{
    XTestFakeButtonEvent (as_display (display), (unsigned) number, down ? True : False, CurrentTime);
    flush();
}

void XInput::key (const char* name)
{
    auto* d = as_display (display);
    const auto code = XKeysymToKeycode (d, XStringToKeysym (name));
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    flush();
}

void XInput::flush()
{
    XSync (as_display (display), False);
}

std::vector<uint32_t> XInput::grab (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    auto* d = as_display (display);
    XSync (d, False);
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;

    pixels.resize ((size_t) width * (size_t) height);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            pixels[(size_t) (row * width + col)] = 0xff000000u | (uint32_t) (XGetPixel (image, col, row) & 0xffffffu);
    XDestroyImage (image);
    return pixels;
}

uint64_t XInput::screen_digest()
{
    auto* d = as_display (display);
    XSync (d, False);
    const auto screen = DefaultScreen (d);
    auto* image = XGetImage (d, DefaultRootWindow (d), 0, 0, (unsigned) DisplayWidth (d, screen),
                             (unsigned) DisplayHeight (d, screen), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;

    // FNV-1a over the rows as the server sent them, eight bytes at a time.
    uint64_t hash = 14695981039346656037ull;
    const auto bytes = (size_t) image->bytes_per_line * (size_t) image->height;
    const auto* data = reinterpret_cast<const unsigned char*> (image->data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8)
    {
        uint64_t word = 0;
        std::memcpy (&word, data + i, 8);
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (; i < bytes; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    XDestroyImage (image);
    return hash;
}

std::vector<XInput::Box> XInput::shown_windows()
{
    std::vector<Box> boxes;
    auto* d = as_display (display);
    XSync (d, False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return boxes;

    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        if (XGetWindowAttributes (d, children[i], &a) != 0 && a.map_state == IsViewable)
            boxes.push_back ({ a.x, a.y, a.width, a.height });
    }

    if (children != nullptr)
        XFree (children);
    return boxes;
}

} // namespace tessaron::test
