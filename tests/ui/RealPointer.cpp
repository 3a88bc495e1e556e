// Moves the X server's own pointer into the bottom right corner of the screen, away from the
// windows the tests open at the top left: events of the real pointer (an enter or a move as a
// window maps, with no button held) would otherwise cut the synthetic presses and drags short.

#include <X11/Xlib.h>

namespace tessaron::test
{

void park_real_pointer()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const int screen = DefaultScreen (display);
    XWarpPointer (display, 0, RootWindow (display, screen), 0, 0, 0, 0,
                  DisplayWidth (display, screen) - 1, DisplayHeight (display, screen) - 1);
    XSync (display, False);
    XCloseDisplay (display);
}

} // namespace tessaron::test
