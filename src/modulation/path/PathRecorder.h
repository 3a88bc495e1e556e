#pragma once

#include "foundation/signals/Signal.h"
#include "modulation/path/PathData.h"
#include "params/ParamRegistry.h"
#include "state/VoskUndoManager.h"

#include <functional>
#include <memory>

namespace tessaron
{

/** What the recording overlay over the wavetable display does with the mouse. In direct mode a
    drag sets the scan position "scan_x" / "scan_y"; in recording mode it sets it within the
    middle half of its range and records the gesture as a path of offsets from where it started,
    stamped with the wall clock in milliseconds. Each gesture is one undo transaction with
    parameter gestures around it. Positions are in the overlay's pixels (y downwards).

    While a recording drag runs the main mouse source may move without bounds; the recorder
    switches that on through `set_unbounded_mouse` and always off again: on mouse-up, when the
    drag is lost (the overlay loses the mouse without a mouse-up) and when it is destroyed.
    Message thread. */
class PathRecorder
{
public:
    enum Mode { direct = 0, recording = 1 };

    /** The four scan parameters are looked up here; any may be missing, and without all four
        the mouse sets nothing. */
    PathRecorder (const ParamRegistry& params, VoskUndoManager* undo_manager);
    ~PathRecorder();

    void set_mode (int m) noexcept { mode = m == recording ? recording : direct; }
    int get_mode() const noexcept { return mode; }

    void mouse_down (float x, float y, float width, float height);
    void mouse_drag (float x, float y, float width, float height);
    void mouse_up (float x, float y, float width, float height);
    /** The drag ended without a mouse-up: it ends as a mouse-up would, where it last was. */
    void drag_lost();

    bool is_mouse_down() const noexcept { return mouse_is_down; }
    std::shared_ptr<const PathData> get_path() const { return path; }

    /** Switches unbounded movement of the main mouse source on and off. */
    std::function<void (bool)> set_unbounded_mouse;
    /** Milliseconds of the wall clock. */
    std::function<juce::int64()> now_ms = [] { return juce::Time::currentTimeMillis(); };

    /** Every recording gesture emits both, the second at its end (also when it recorded
        nothing, for want of the scan parameters). */
    Signal<> _on_recording_started { "PathRecorder::_on_recording_started" };
    Signal<> _on_recording_finished { "PathRecorder::_on_recording_finished" };

private:
    bool has_all_params() const noexcept { return scan_x && scan_y && scan_size && scan_form; }
    void set_unbounded (bool on);
    void add_point (float u, float v);

    std::shared_ptr<PluginParam> scan_x, scan_y, scan_size, scan_form;
    VoskUndoManager* undo_manager;
    int mode = direct;
    int gesture_mode = direct; // the mode the current gesture began in
    bool mouse_is_down = false;
    bool unbounded = false;
    std::shared_ptr<PathData> path = std::make_shared<PathData>();
    juce::int64 start_ms = 0;
    float u0 = 0.5f, v0 = 0.5f, offset_x = 0.0f, offset_y = 0.0f;
    float last_u = 0.5f, last_v = 0.5f;
};

} // namespace tessaron
