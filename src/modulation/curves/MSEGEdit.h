#pragma once

#include "modulation/curves/MSEG.h"
#include "state/VoskUndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace tessaron
{

/** A point list and the index of the point the user now holds. */
struct MSEGEdit
{
    MSEGPoints points;
    int index = -1;
};

/** The drag handle of one segment's curvature: on the curve at the segment's middle. */
struct MSEGHandle
{
    int segment = -1;
    float x = 0.0f;
    float y = 0.0f;
    float curvature = 0.0f;
};

/** What the mouse is on: a point (index = point index) or a curvature handle (index = segment). */
struct MSEGHit
{
    bool found = false;
    bool on_handle = false;
    float x = -1.0f;
    float y = -1.0f;
    int index = -1;
};

// Shape edits of the MSEG editor. Every operation is pure: it returns a new list and leaves its
// input alone. Positions are in shape units (0..1); widths and heights are the editor's size in
// pixels, so that distances come out in pixels. Message thread.

/** A click on the curve at (x, y): inserts a point there, or takes an existing one. */
MSEGEdit insert_point (const MSEGPoints& points, float x, float y);
/** Drags point k to (x, y), snapping to a grid of `grid_steps` cells (none below 2) and merging
    it with a neighbour it reaches at the same level or into a vertical step. */
MSEGPoints move_point (const MSEGPoints& points, float x, float y, int k, int grid_steps);
/** Removes point k; an end point that is not part of a vertical step is kept and takes its
    neighbour's level instead. */
MSEGPoints remove_point (const MSEGPoints& points, int k);
MSEGPoints set_curvature (const MSEGPoints& points, int k, float value);
/** Paints a flat step at level y over the grid cell of x among `steps` cells. */
MSEGPoints paint_step (const MSEGPoints& points, float x, float y, int steps);
/** Mirrors the shape in time. */
MSEGPoints flip (const MSEGPoints& points);
/** Mirrors the shape in level. */
MSEGPoints flop (const MSEGPoints& points);

/** The nearest point in pixels (lowest index on ties): (index, distance), (-1, 10000) for none. */
std::pair<int, float> nearest_point (const MSEGPoints& points, float x, float y, float width, float height);
/** The nearest point's index when it lies closer than the limit, else -1. */
int nearest_point_within (const MSEGPoints& points, float x, float y, float limit, float width, float height);
/** One handle for each segment of some width. */
std::vector<MSEGHandle> handles (const MSEGPoints& points);
/** A point within the pick distance wins over any handle. */
MSEGHit hit_test (const MSEGPoints& points, float x, float y, float pick_distance, float width, float height);

bool is_rising (const MSEGPoints& points, int i);
bool is_flat_before (const MSEGPoints& points, int i);
bool is_step_before (const MSEGPoints& points, int i);
bool is_step_after (const MSEGPoints& points, int i);

/** The preset shape of a menu name ("SINE", "RAMP", "SQUARE", "TRI", "ADSR", "FLAT"); false for
    any other name. */
bool make_preset_shape (const juce::String& name, MSEGPoints& shape);

/** The MSEG editor's side of a source: reads the shape from the source tree's "MSEG" property and
    writes every edit back into it as one undoable step, which the LFO hears and turns into its
    new table. A drag is one step from `begin_drag` to `end_drag`. Message thread. */
class MSEGShapeEditor
{
public:
    static constexpr float max_curvature = 4.0f;

    MSEGShapeEditor (juce::ValueTree source_tree, VoskUndoManager* undo_manager);

    MSEGPoints get_points() const;

    /** Inserts a point at a click ("Add MSEG-point"); returns the index of the point now held. */
    int click (float x, float y);
    void remove (int k);

    void begin_drag (int k);
    void drag_to (float x, float y, int grid_steps);
    void end_drag();

    /** Sets a segment's curvature, limited to -4..4. */
    void set_segment_curvature (int k, float value);
    void paint (float x, float y, int steps);
    void flop_shape();
    /** Replaces the shape by a preset; false (and nothing written) for an unknown name. */
    bool apply_preset (const juce::String& name);

private:
    void write (const MSEGPoints& points, const juce::String& step_name);

    juce::ValueTree tree;
    VoskUndoManager* undo_manager;
    int held = -1;
    bool dragging = false;
};

} // namespace tessaron
