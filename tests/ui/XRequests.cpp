// How many requests this process's window system connection has sent the X server so far: a
// check of what a piece of work asks of the server reads it before and after the work.

#include "XRequests.h"

#include <X11/Xlib.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

// The connection's own fields (its output buffer); after the framework's headers, whose code the
// header's min and max macros would rewrite.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tessaron::test
{

unsigned long x_requests_so_far()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    return display != nullptr ? NextRequest (display) : 0;
}

bool x_requests_waiting()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    return display != nullptr && display->bufptr != display->buffer;
}

} // namespace tessaron::test
