#pragma once

#include "support/MessageLoop.h"

#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron::test
{

/** The X server gives the keyboard focus to one window at a time: a case that needs it runs on
    a display of its own (the CTest case ui.OwnDisplay.KeyboardFocus), where no other test's
    window takes it away. */
inline bool on_own_display()
{
    return juce::SystemStats::getEnvironmentVariable ("TESSARON_OWN_DISPLAY", {}).isNotEmpty();
}

#define SKIP_WITHOUT_OWN_DISPLAY()                                                                                               \
    if (! ::tessaron::test::on_own_display())                                                                                    \
    GTEST_SKIP() << "needs the keyboard focus: runs on a display of its own"

/** Delivers a key press through the component's window, as a keyboard does: to the focused
    component, then up its parents, then Tab's focus move. */
inline bool press_key (juce::Component& on_window, const juce::KeyPress& key)
{
    auto* peer = on_window.getPeer();
    if (peer == nullptr)
        return false;
    peer->handleKeyPress (key);
    return true;
}

inline void type_text (juce::Component& on_window, const juce::String& text)
{
    for (auto c : text)
        press_key (on_window, juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

inline juce::MouseEvent mouse_at (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                  juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             down,
             now,
             clicks,
             false };
}

/** Pixels whose red, green and blue are the colour's (any coverage above none). */
inline int count_shade (const juce::Image& image, juce::Colour want, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += p.getAlpha() > 40 && std::abs (p.getRed() - want.getRed()) < 4 && std::abs (p.getGreen() - want.getGreen()) < 4
                      && std::abs (p.getBlue() - want.getBlue()) < 4
                   ? 1
                   : 0;
        }
    return n;
}

inline juce::Image paint_of (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** Gives a window on the desktop the X focus and waits until the window has heard of it. The
    X server moves the focus to a window at once but tells the window later; when that notice
    arrives with nothing focused, the window hands the focus to its first focusable child, and a
    button that gains the focus in the middle of a click checks the real pointer again and lets
    the click go. Waiting for the notice here keeps it from landing inside a later press or
    undoing a later focus loss. The notice can sit read but unhandled in the client library's
    queue, where the event loop's wait on the connection does not see it: a title change brings
    a further event that wakes it. */
inline void take_window_focus (juce::Component& window)
{
    const bool wanted = window.getWantsKeyboardFocus();
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
    window.giveAwayKeyboardFocus();
    int title_changes = 0;
    pump_until (
        [&] {
        if (auto* peer = window.getPeer())
            peer->setTitle ("test window " + juce::String (++title_changes));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && (focused == &window || window.isParentOf (focused));
        },
        3000);
    window.setWantsKeyboardFocus (wanted);
    window.giveAwayKeyboardFocus();
}

/** A plain window on the desktop for components that need a peer and the keyboard focus. */
struct TestWindow : juce::Component
{
    explicit TestWindow (int w = 400, int h = 300)
    {
        setSize (w, h);
        addToDesktop (0);
        setVisible (true);
        pump_messages (20);
        take_window_focus (*this);
    }
    ~TestWindow() override { removeFromDesktop(); }
};

} // namespace tessaron::test
