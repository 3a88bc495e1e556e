// Moves the X server's own pointer: into the bottom right corner of the screen, away from the
// windows the tests open at the top left, where events of the real pointer (an enter or a move as
// a window maps, with no button held) would otherwise cut the synthetic presses and drags short;
// or onto a place a test holds a press at (see EditorPages::hold_press).

#include "RealPointer.h"

#include <X11/Xlib.h>

namespace tessaron::test
{

namespace
{

/** Warps the pointer to (x, y) of the screen, or to its bottom right corner where x is negative. */
void warp_real_pointer (int x, int y)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const int screen = DefaultScreen (display);
    if (x < 0)
        x = DisplayWidth (display, screen) - 1, y = DisplayHeight (display, screen) - 1;
    XWarpPointer (display, 0, RootWindow (display, screen), 0, 0, 0, 0, x, y);
    XSync (display, False);
    XCloseDisplay (display);
}

} // namespace

void park_real_pointer()
{
    warp_real_pointer (-1, -1);
}

void place_real_pointer (int screen_x, int screen_y)
{
    warp_real_pointer (screen_x, screen_y);
}

} // namespace tessaron::test
