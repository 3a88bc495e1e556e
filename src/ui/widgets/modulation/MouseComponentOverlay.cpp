/*
 * Passes mouse gestures with the overlay's current size to a shared PathRecorder and relays the
 * recorder's start and finish signals as its own. Mode and path live in the recorder, so the
 * overlay keeps no copy that could drift from it.
 */
#include "ui/widgets/modulation/MouseComponentOverlay.h"

namespace tessaron
{

MouseComponentOverlay::MouseComponentOverlay (PluginUi* editor_ui, std::shared_ptr<PathRecorder> path_recorder)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      recorder (std::move (path_recorder))
{
    // The overlay takes clicks itself and lets none through to child components.
    setInterceptsMouseClicks (true, false);

    if (recorder != nullptr)
    {
        recorder->_on_recording_started.connect (this, [this] { _on_recording_started.emit(); });
        recorder->_on_recording_finished.connect (this, [this] { _on_path_recorded.emit(); });
    }
}

MouseComponentOverlay::~MouseComponentOverlay()
{
    // A gesture cut off by the editor closing ends where it last was.
    if (recorder != nullptr && recorder->is_mouse_down())
        recorder->drag_lost();
    // Disconnecting comes after drag_lost, so a signal raised by ending the gesture can still be
    // relayed.
    Receiver::disconnect();
}

void MouseComponentOverlay::set_mode (int mode)
{
    if (recorder != nullptr)
        recorder->set_mode (mode);
}

int MouseComponentOverlay::get_mode() const
{
    // Without a recorder the mode reads as edit, whatever set_mode was given.
    return recorder != nullptr ? recorder->get_mode() : edit;
}

std::shared_ptr<const PathData> MouseComponentOverlay::get_path() const
{
    return recorder != nullptr ? recorder->get_path() : nullptr;
}

void MouseComponentOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Only the press is filtered by button; drags and releases are passed on unfiltered.
    if (recorder != nullptr && e.mods.isLeftButtonDown())
        recorder->mouse_down (e.position.x, e.position.y, (float) getWidth(), (float) getHeight());
}

void MouseComponentOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (recorder != nullptr)
        recorder->mouse_drag (e.position.x, e.position.y, (float) getWidth(), (float) getHeight());
}

void MouseComponentOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (recorder != nullptr)
        recorder->mouse_up (e.position.x, e.position.y, (float) getWidth(), (float) getHeight());
}

} // namespace tessaron
