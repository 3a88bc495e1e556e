#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron::test
{

/** Drives a component on the desktop with mouse events through its window, as the windowing
    system would: hit testing, nested mouse listeners, drag thresholds and click counting all
    run as they do for a user. Positions are in the window component's coordinates. */
struct WindowMouse
{
    explicit WindowMouse (juce::Component& window_component, juce::Rectangle<int> bounds)
        : window (&window_component)
    {
        window_component.setBounds (bounds);
        window_component.addToDesktop (0);
        window_component.setVisible (true);
        peer = window_component.getPeer();
        // A test that ended with a button held (its window closed mid-drag) leaves the mouse
        // source pressed; a release here makes the first press of this one a press again.
        send ({ -50.0f, -50.0f }, juce::ModifierKeys());
        time += 1000;
    }

    /** The window may be destroyed first (a widget closed mid-drag). */
    ~WindowMouse()
    {
        if (window != nullptr && window->isOnDesktop())
            window->removeFromDesktop();
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        time += step_ms;
        if (window != nullptr && peer != nullptr)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void down (juce::Point<float> p, bool right = false)
    {
        buttons = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        send (p, juce::ModifierKeys (buttons));
    }
    void drag (juce::Point<float> p) { send (p, juce::ModifierKeys (buttons)); }
    /** A wheel turn over the point: deltaY of the wheel's details, not reversed. */
    void wheel (juce::Point<float> p, float delta_y)
    {
        send (p, juce::ModifierKeys());
        time += step_ms;
        juce::MouseWheelDetails details {};
        details.deltaY = delta_y;
        if (window != nullptr && peer != nullptr)
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }
    void up (juce::Point<float> p)
    {
        buttons = 0;
        send (p, juce::ModifierKeys());
        // The next press counts as a new click, not as part of a double click.
        time += 1000;
    }

    /** A press and release at one place, quick enough after the previous one to count as its
        second click when that was at the same place. */
    void click (juce::Point<float> p)
    {
        down (p);
        up (p);
    }

    void double_click (juce::Point<float> p)
    {
        down (p);
        buttons = 0;
        send (p, juce::ModifierKeys());
        down (p);
        up (p);
    }

    juce::Component::SafePointer<juce::Component> window;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = juce::Time::currentTimeMillis();
    int step_ms = 5;
    int buttons = 0;
};

} // namespace tessaron::test
