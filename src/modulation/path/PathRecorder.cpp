/*
 * Turns mouse drags into scan position changes and, in recording mode, into a timed path of
 * offsets. A press opens an undo transaction and parameter gestures, drags set the parameters and
 * append points, and the release closes what the press opened. A lost drag, a second press and
 * destruction all go through the same release code, so begin and end calls stay paired. The path
 * is one shared object, reused by every recording.
 */
#include "modulation/path/PathRecorder.h"
#include "params/ParamIds.h"

#include "params/PluginParam.h"

namespace tessaron
{

namespace
{
// The overlay's area maps to the middle half of the scan range, with v upwards.
float to_u (float x, float width)
{
    // x = 0 gives 0.25 and x = width gives 0.75. Positions outside the overlay go on beyond that,
    // which is how a direct drag reaches the rest of 0..1.
    return x * 0.5f / width + 0.25f;
}
float to_v (float y, float height)
{
    return 0.75f - y * 0.5f / height;
}

float clamp_range (float value, float lo, float hi)
{
    // NaN (an overlay of no size) reads as the low end.
    return value > lo ? (value < hi ? value : hi) : lo;
}

void set (PluginParam& param, float value01)
{
    param.value->set_value01 (value01);
}
} // namespace

PathRecorder::PathRecorder (const ParamRegistry& params, VoskUndoManager* um)
    : scan_x (params.get_param (param_ids::scan_x)),
      scan_y (params.get_param (param_ids::scan_y)),
      scan_size (params.get_param (param_ids::scan_size)),
      scan_form (params.get_param (param_ids::scan_form)),
      undo_manager (um)
{
}

PathRecorder::~PathRecorder()
{
    drag_lost();
    set_unbounded (false);
}

void PathRecorder::set_unbounded (bool on)
{
    // The callback hears changes only, so the several places that switch off need not know whether
    // it was on.
    if (on == unbounded)
        return;
    unbounded = on;
    if (set_unbounded_mouse)
        set_unbounded_mouse (on);
}

void PathRecorder::mouse_down (float x, float y, float width, float height)
{
    // A second press without a release ends the first gesture before this one begins.
    drag_lost();

    mouse_is_down = true;
    // Kept for the whole gesture: a set_mode during the drag must not make the release close
    // something other than what the press opened.
    gesture_mode = mode;
    const float u = to_u (x, width), v = to_v (y, height);
    last_u = u, last_v = v;

    if (gesture_mode == direct)
    {
        if (! has_all_params())
            return;
        if (undo_manager != nullptr)
            undo_manager->begin_transaction ("Change X/Y/SIZE/FORM.");
        // Size and form are not set by the drag, but their gestures are opened here and so must be
        // ended in mouse_up.
        for (const auto& p : { scan_x, scan_y, scan_size, scan_form })
            p->value->begin_gesture();
        set (*scan_x, clamp_range (u, 0.0f, 1.0f));
        set (*scan_y, clamp_range (v, 0.0f, 1.0f));
        return;
    }

    _on_recording_started.emit();
    // Clears the object that get_path hands out, so earlier holders see the new recording as well.
    path->clear();
    start_ms = now_ms();

    if (! has_all_params())
        return;

    set_unbounded (true);
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Mouse Drag Recording");
    scan_x->value->begin_gesture();
    scan_y->value->begin_gesture();
    u0 = clamp_range (u, 0.25f, 0.75f);
    v0 = clamp_range (v, 0.25f, 0.75f);
    set (*scan_x, u0);
    set (*scan_y, v0);
    // The start in path units, -0.5..0.5, needed before the first add_point so that the path
    // begins at (0, 0). A start at 0.6 gives 0.2; a later 0.7 maps to 0.4 and is stored as 0.2.
    offset_x = (u0 - 0.25f) * 2.0f - 0.5f;
    offset_y = (v0 - 0.25f) * 2.0f - 0.5f;
    add_point (u0, v0);
}

void PathRecorder::add_point (float u, float v)
{
    const float t = (float) (now_ms() - start_ms) * 0.001f;

    // Beyond what a stored path may hold the gesture goes on, unrecorded.
    if (path->size() >= PathData::max_points || ! (t <= PathData::max_duration))
        return;

    path->add_point ((u - 0.25f) * 2.0f - 0.5f - offset_x, (v - 0.25f) * 2.0f - 0.5f - offset_y, t);
}

void PathRecorder::mouse_drag (float x, float y, float width, float height)
{
    if (! mouse_is_down || ! has_all_params())
        return;

    const float u = to_u (x, width), v = to_v (y, height);
    last_u = u, last_v = v;

    if (gesture_mode == direct)
    {
        set (*scan_x, clamp_range (u, 0.0f, 1.0f));
        set (*scan_y, clamp_range (v, 0.0f, 1.0f));
        return;
    }

    // The unbounded mouse may be far outside the overlay; clamping first keeps the recorded
    // offsets within -1..1.
    const float cu = clamp_range (u, 0.25f, 0.75f), cv = clamp_range (v, 0.25f, 0.75f);
    set (*scan_x, cu);
    set (*scan_y, cv);
    add_point (cu, cv);
}

void PathRecorder::mouse_up (float, float, float, float)
{
    if (! mouse_is_down)
        return;

    // Cleared before any callback or signal runs, so that a drag_lost caused by one of them cannot
    // end the gesture twice.
    mouse_is_down = false;
    set_unbounded (false);

    if (! has_all_params())
    {
        if (gesture_mode == recording)
            _on_recording_finished.emit();
        return;
    }

    if (gesture_mode == direct)
    {
        for (const auto& p : { scan_x, scan_y, scan_size, scan_form })
            p->value->end_gesture();
        if (undo_manager != nullptr)
            undo_manager->end_transaction();
        return;
    }

    // The scan returns to where the drag began, while the gestures are still open, so the reset
    // belongs to the same undo step.
    set (*scan_x, u0);
    set (*scan_y, v0);
    scan_x->value->end_gesture();
    scan_y->value->end_gesture();
    if (undo_manager != nullptr)
        undo_manager->end_transaction();
    _on_recording_finished.emit();
}

void PathRecorder::drag_lost()
{
    set_unbounded (false);
    if (mouse_is_down)
        mouse_up (last_u, last_v, 1.0f, 1.0f);
}

} // namespace tessaron
