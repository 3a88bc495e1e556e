/*
 * Has the window's peer paint what is pending, then flushes the X connection; in the other order
 * the new picture would miss the flush.
 */
#include "ui/framework/WindowPaint.h"

#include <X11/Xlib.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

void paint_window_now (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    peer->performAnyPendingRepaintsNow();
    send_pictures_to_window_system();
}

void send_pictures_to_window_system()
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        // Held until the block ends, so other threads keep off the display during the flush.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (display);
    }
#endif
}

} // namespace tessaron
