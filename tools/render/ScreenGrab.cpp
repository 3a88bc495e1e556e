// Kept apart from the framework's headers: Xlib's macros clash with their names.
#include "render/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tessaron::render
{

std::vector<uint32_t> grab_screen (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr || width <= 0 || height <= 0)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return pixels;
    }

    XSync (display, False);
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image != nullptr)
    {
        pixels.resize ((size_t) width * (size_t) height);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                pixels[(size_t) (row * width + col)] = 0xff000000u | (uint32_t) (XGetPixel (image, col, row) & 0xffffffu);
        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return pixels;
}

void prepare_display()
{
    static Display* kept = XOpenDisplay (nullptr);
    if (kept == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_FRAME_EXTENTS" })
        XInternAtom (kept, name, False);

    XSync (kept, False);
}

} // namespace tessaron::render
