#pragma once

namespace juce
{
class Component;
}

namespace tessaron
{

/** Paints what waits to be painted in the component's window now, rather than at the window's
    next frame, and sends the picture to the window system at once. The framework's Linux window
    paints on a frame timer and leaves the picture in its connection's buffer until the frame
    after; a step of the corner grip would otherwise reach the screen two frames late. Nothing
    when the component has no window or the window's last picture is still being taken.
    Message thread. */
void paint_window_now (juce::Component& component);

/** Sends what the window system connection holds (the last pictures put into windows) to the
    window system now. Message thread. */
void send_pictures_to_window_system();

} // namespace tessaron
