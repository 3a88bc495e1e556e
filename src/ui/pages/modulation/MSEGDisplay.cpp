/*
 * Draws and edits a curve of points kept in the MSEG property of a source's tree, and shows the
 * play positions on it. Mouse handlers convert pixels to values from 0 to 1, compute a new point
 * list and write it to the tree inside an undo transaction. The tree's change signal then reloads
 * the points and rebuilds the paths, so edits, undo and redo all reach the screen by the same
 * route. A timer separately moves the position dots from the source's running slots. The paths are
 * stored in pixels and must be rebuilt whenever size, grid or parameters change.
 */
#include "ui/pages/modulation/MSEGDisplay.h"

#include "model/TheModel.h"
#include "modulation/curves/MSEGEdit.h"
#include "modulation/sources/ModSrcCFO.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/Uix.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** Divisors of the grid counts: each, numbered from 1 in this order, gives its number to the
        lines it divides. 25 and 30 (ours to choose): 25 marks every fifth line; 30 marks every
        fifth line and, heavier, the half. */
const std::vector<int>& divisors_of (int count)
{
    // Static, because the function returns a reference that has to outlive the call.
    static const std::vector<int> none;
    static const std::vector<std::pair<int, std::vector<int>>> table = {
        { 4, { 2 } },         { 6, { 2 } },      { 10, { 2 } },        { 14, { 2 } },
        { 8, { 2, 4 } },      { 12, { 2, 4 } },  { 9, { 3 } },         { 15, { 3, 5 } },
        { 16, { 2, 4, 8 } },  { 18, { 2, 6 } },  { 20, { 2, 5, 10 } }, { 22, { 2, 11 } },
        { 24, { 2, 4, 12 } }, { 27, { 3, 9 } },  { 28, { 2, 7, 14 } }, { 32, { 2, 4, 8, 16 } },
        { 25, { 5 } },        { 30, { 5, 15 } },
    };

    for (const auto& [n, divisors] : table)
        if (n == count)
            return divisors;
    return none;
}
} // namespace

MSEGDisplay::DotComponent::DotComponent (int i, juce::Colour c)
    : index (i),
      colour (c)
{
    // The dots lie over the curve and would otherwise catch presses meant for the points beneath
    // them.
    setInterceptsMouseClicks (false, false);
}

void MSEGDisplay::DotComponent::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillEllipse (getLocalBounds().toFloat());
}

//==============================================================================
MSEGDisplay::MSEGDisplay (PluginUi& editor, juce::ValueTree source_tree, VoskUndoManager* undo, std::shared_ptr<ModSrcCFO> lfo)
    : Layoutable (&editor, this, LayoutMargins {}),
      tree (source_tree),
      tree_signals (source_tree),
      undo_manager (undo),
      source (std::move (lfo))
{
    points = snapshot = make_default_shape();

    // Without a source passed in, the model is asked for the one belonging to the tree. It may
    // still be null afterwards, and then the dots simply do not move.
    if (source == nullptr)
        if (auto model = get_the_model (editor))
            source = std::dynamic_pointer_cast<ModSrcCFO> (model->get_mod_src_for_tree (tree));

    add_float_param ("dot_size", &dot_size);
    add_float_param ("thick", &thick);
    add_float_param ("grab_rad", &grab_rad);
    add_float_param ("snap_thick", &snap_thick);
    add_float_param ("zero_thick", &zero_thick);
    add_float_param ("pos_dot_size", &pos_dot_size);
    add_string_param ("line_clr", &line_clr.name);
    add_string_param ("area_clr", &area_clr.name);
    add_string_param ("dot_clr", &dot_clr.name);
    add_string_param ("crv_dot_clr", &crv_dot_clr.name);
    add_string_param ("snap_clr", &snap_clr.name);
    add_string_param ("zero_clr", &zero_clr.name);
    add_string_param ("pos_dot_clr", &pos_dot_clr.name);

    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        // Both tree and property are compared, so changes to other properties, or in other trees
        // the signal reports, do not reload the curve.
        if (changed == tree && id == ids::MSEG)
            reload_points();
    });

    rebuild_vertical_grid();
    rebuild_horizontal_grid();
    reload_points();

    for (int i = 0; i < dot_count; ++i)
    {
        // A dot's index is the slot it follows. It is added hidden, and update_dots shows it once
        // that slot runs.
        dots.push_back (std::make_unique<DotComponent> (i, pos_dot_clr.colour()));
        addChildComponent (*dots.back());
    }

    startTimer (20);
}

MSEGDisplay::~MSEGDisplay()
{
    stopTimer();
    // Closes a transaction still open from a drag, so that destroying the display mid-gesture does
    // not leave the undo manager inside it.
    end();
    Receiver::disconnect();
    dots.clear();
    source.reset();
    tree = {};
}

//==============================================================================
float MSEGDisplay::margin() const
{
    // The margin is a point's diameter in pixels. Half of it is kept free on each side, so a point
    // at the very edge is drawn whole: at height 200 and dot_size 0.05 the margin is 10 and the
    // inset 5.
    return (float) getHeight() * dot_size;
}

float MSEGDisplay::pick_radius() const
{
    return margin() * grab_rad;
}

float MSEGDisplay::x_to_value (float mouse_x) const
{
    const float m = margin();
    const float span = (float) getWidth() - m;
    // With width 210 and margin 10, a mouse x of 105 gives (105 - 5) / 200 = 0.5. Positions in the
    // inset clamp to 0 or 1, and a display no wider than its margin gives 0.
    return span > 0.0f ? juce::jlimit (0.0f, 1.0f, (mouse_x - m / 2.0f) / span) : 0.0f;
}

// Turns the pixel axis over, so the bottom is 0 and the top 1, then pulls the value onto a nearby
// horizontal grid line. The x value gets no such pull here; the editing functions are handed the
// grid count instead.
float MSEGDisplay::y_to_value (float mouse_y) const
{
    const float m = margin();
    const float span = (float) getHeight() - m;
    float y = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (m / 2.0f + span - mouse_y) / span) : 0.0f;

    if (const int v = grid_v(); v >= 2)
    {
        // The zone narrows with the grid, so neighbouring zones never meet. With 8 divisions it is
        // 0.025: 0.51 becomes 0.5, while 0.53 stays as it is.
        const float zone = std::min (0.05f, 0.2f / (float) v);
        for (int i = 0; i <= v; ++i)
        {
            const float line = (float) i / (float) v;
            if (std::abs (y - line) <= zone)
                return line;
        }
    }

    return y;
}

// The inverse of x_to_value and y_to_value, but without clamping or snapping.
juce::Point<float> MSEGDisplay::to_pixel (float x, float y) const
{
    const float m = margin();
    const float w = (float) getWidth() - m, h = (float) getHeight() - m;
    return { m / 2.0f + x * w, m / 2.0f + h - y * h };
}

std::vector<int> MSEGDisplay::line_weights (int count)
{
    std::vector<int> weights ((size_t) std::max (0, count + 1), 0);
    const auto& divisors = divisors_of (count);

    for (size_t d = 0; d < divisors.size(); ++d)
        for (int j = 0; j <= count; ++j)
            if (j % divisors[d] == 0)
                weights[(size_t) j] = (int) d + 1;

    return weights;
}

//==============================================================================
void MSEGDisplay::set_hsnap (int count)
{
    hsnap = count;
    // Both grids share one path and the vertical rebuild clears it, so it must come first and the
    // horizontal one must always follow.
    rebuild_vertical_grid();
    rebuild_horizontal_grid();
    repaint();
}

void MSEGDisplay::set_vsnap (int count)
{
    vsnap = count;
    rebuild_vertical_grid();
    rebuild_horizontal_grid();
    repaint();
}

void MSEGDisplay::set_bipolar (bool on)
{
    if (on == bipolar)
        return;

    bipolar = on;
    // The area's baseline moves between the bottom and the middle, so the paths have to be built
    // again.
    reload_points();
}

void MSEGDisplay::reload_points()
{
    points = checked_from_var (tree.getProperty (ids::MSEG));
    rebuild_curve_paths();
    repaint();
}

// Walks the points from left to right, extending the line and the filled area together, and adds a
// ring for each point and for each segment that can be bent. The area starts and ends on the
// baseline so that it closes into a fillable shape.
void MSEGDisplay::rebuild_curve_paths()
{
    curve_path.clear();
    area_path.clear();
    points_path.clear();
    handle_path.clear();

    const float m = margin();
    const float left = m / 2.0f, right = (float) getWidth() - m / 2.0f;
    // A bipolar curve fills towards the middle, a unipolar one towards the lower inset.
    const float baseline = bipolar ? (float) getHeight() / 2.0f : (float) getHeight() - m / 2.0f;

    area_path.startNewSubPath (left, baseline);

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];
        const auto at = to_pixel (p.x, p.y);

        if (i == 0)
        {
            curve_path.startNewSubPath (at);
            area_path.lineTo (at);
        }
        else
        {
            const auto& q = points[i - 1];

            // A vertical or level segment has no bend to show, so it gets a straight line and no
            // curvature handle.
            if (p.x == q.x || p.y == q.y)
            {
                curve_path.lineTo (at);
                area_path.lineTo (at);
            }
            else
            {
                const float mid = (q.x + p.x) / 2.0f;
                // The handle sits halfway along in x, at the height the bent curve has there, so
                // it moves with the curvature.
                const auto handle = to_pixel (mid, value_at (points, mid, false));
                handle_path.addEllipse (handle.x - m / 2.0f, handle.y - m / 2.0f, m, m);

                if (q.curvature != 0.0f)
                {
                    // The step count grows with both the height and the width of the segment, and
                    // the added ones keep it at 1 or more for points in ascending x. If resolution
                    // were 10, a segment 0.5 high and 0.5 wide would take 6 * 16 = 96 steps.
                    const int n = (int) ((std::abs (p.y - q.y) * (float) resolution + 1.0f)
                                         * ((p.x - q.x) * (float) resolution * 3.0f + 1.0f));
                    for (int k = 1; k <= n; ++k)
                    {
                        const float x = q.x + (p.x - q.x) * (float) k / (float) n;
                        // The last step uses the point's own y, so the curve meets the point
                        // exactly instead of at a computed value.
                        const auto v = to_pixel (x, k == n ? p.y : value_at (points, x, false));
                        curve_path.lineTo (v);
                        area_path.lineTo (v);
                    }
                }
                else
                {
                    curve_path.lineTo (at);
                    area_path.lineTo (at);
                }
            }
        }

        points_path.addEllipse (at.x - m / 2.0f, at.y - m / 2.0f, m, m);
    }

    area_path.lineTo (right, baseline);
    area_path.closeSubPath();
}

void MSEGDisplay::rebuild_vertical_grid()
{
    // Cleared before the count is checked, so switching the grid off also removes the old lines.
    grid_path.clear();

    const int count = grid_h();
    if (count < 2)
        return;

    const float m = margin();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto weights = line_weights (count);

    for (int j = 0; j <= count; ++j)
    {
        const float x = m / 2.0f + (float) j * (w - m) / (float) count;
        // Weight 0 is drawn one snap_thick wide and weight 2 three times that, centred on the
        // line's position.
        const float width = (float) (weights[(size_t) j] + 1) * snap_thick;
        grid_path.addRectangle (x - width / 2.0f, m / 2.0f, width, h - m);
    }
}

// Adds to the path that rebuild_vertical_grid has just cleared; run alone, it would pile new lines
// on top of the old ones.
void MSEGDisplay::rebuild_horizontal_grid()
{
    const int count = grid_v();
    if (count < 2)
        return;

    const float m = margin();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto weights = line_weights (count);

    for (int j = 0; j <= count; ++j)
    {
        const float y = m / 2.0f + (float) j * (h - m) / (float) count;
        // Kept at least one pixel thick, which the vertical lines are not.
        const float width = std::max (1.0f, (float) (weights[(size_t) j] + 1) * snap_thick);
        grid_path.addRectangle (m / 2.0f, y - width / 2.0f, w - m, width);
    }
}

//==============================================================================
void MSEGDisplay::paint (juce::Graphics& g)
{
    // Painted from back to front: grid, zero line, area, curve, handles, then the points on top.
    const float m = margin();
    const float top = m / 2.0f, bottom = (float) getHeight() - m / 2.0f;
    const float left = m / 2.0f, right = (float) getWidth() - m / 2.0f;

    g.setColour (snap_clr.colour());
    g.fillPath (grid_path);

    const auto area = area_clr.colour();
    // The unipolar fill fades out towards the bottom. The bipolar one below is strong at both ends
    // and clear at the middle, where its baseline lies.
    juce::ColourGradient gradient (area, 0.0f, top, area.withAlpha (0.0f), 0.0f, bottom, false);

    if (bipolar)
    {
        const float middle = (float) getHeight() / 2.0f;
        g.setColour (zero_clr.colour());
        g.drawLine (left, middle, right, middle, zero_thick);
        gradient = juce::ColourGradient (area, 0.0f, top, area, 0.0f, bottom, false);
        gradient.addColour (0.5, area.withAlpha (0.0f));
    }

    g.setGradientFill (gradient);
    g.fillPath (area_path);

    g.setColour (line_clr.colour());
    g.strokePath (curve_path, juce::PathStrokeType ((float) getHeight() * thick));

    g.setColour (crv_dot_clr.colour());
    g.strokePath (handle_path, juce::PathStrokeType (1.0f));

    g.setColour (dot_clr.colour());
    g.fillPath (points_path);
}

void MSEGDisplay::resized()
{
    // Every path holds pixel positions for the old size, so all of them are rebuilt.
    rebuild_curve_paths();
    rebuild_vertical_grid();
    rebuild_horizontal_grid();
    repaint();
}

void MSEGDisplay::on_params_changed()
{
    pos_dot_clr.resolve();
    for (auto& dot : dots)
    {
        // Each dot holds its own copy of the colour, unlike the curve's colours, which are read at
        // every paint.
        dot->colour = pos_dot_clr.colour();
        dot->repaint();
    }

    // Sizes may have changed with the parameters: the paths follow.
    rebuild_curve_paths();
    rebuild_vertical_grid();
    rebuild_horizontal_grid();
    repaint();
}

//==============================================================================
void MSEGDisplay::begin (const juce::String& name)
{
    // Closes a transaction left open, so two gestures never nest. The undo manager is used without
    // a check here, so callers must have made sure it is not null.
    end();
    undo_manager->begin_transaction (name);
    transaction_open = true;
}

void MSEGDisplay::end()
{
    // Does nothing when no transaction is open, so it may be called twice, and from the destructor
    // without an undo manager.
    if (transaction_open && undo_manager != nullptr)
        undo_manager->end_transaction();
    transaction_open = false;
}

void MSEGDisplay::write (const MSEGPoints& new_points)
{
    // Does not touch the points member: the property change signals back into reload_points, which
    // updates it.
    tree.setProperty (ids::MSEG, to_var (new_points), undo_manager);
}

// Starts one of four gestures: painting steps, dragging a point, bending a segment, or adding a
// point and dragging it on. Each opens its own undo transaction, which stays open until the
// release, so a whole drag is undone as one step.
void MSEGDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (undo_manager == nullptr)
        return;

    selected = -1;
    curvature_drag = false;
    const auto mods = e.mods;
    // Step painting needs a modifier or the right button, and also a grid of at least two columns
    // to paint into.
    step_painting = (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isRightButtonDown()) && grid_h() >= 2;

    const float x = x_to_value (e.position.x);
    const float y = y_to_value (e.position.y);

    if (step_painting)
    {
        begin ("Set MSEG-bars");
        write (paint_step (points, x, y, grid_h()));
        return;
    }

    const float m = margin();
    const float area_w = (float) getWidth() - m, area_h = (float) getHeight() - m;
    const auto hit = hit_test (points, x, y, pick_radius(), area_w, area_h);

    if (hit.found && ! hit.on_handle)
    {
        selected = hit.index;
        // The drag works from this copy of the points as they were at the press.
        snapshot = points;
        begin ("Drag MSEG-point in MSEG");
    }
    else if (hit.found && hit.index >= 0 && hit.index + 1 < (int) points.size())
    {
        selected = hit.index;
        curvature_drag = true;
        start_curvature = points[(size_t) hit.index].curvature;
        // Fixed at the press, so the direction of the drag cannot flip midway.
        segment_rises = points[(size_t) hit.index + 1].y > points[(size_t) hit.index].y;
        begin ("Move MSEG-curvature point");
    }
    else
    {
        const auto inserted = insert_point (points, x, y);
        // The snapshot already contains the new point, so the same press can go on to drag it.
        snapshot = inserted.points;
        begin ("Add MSEG-point");
        write (inserted.points);
        selected = inserted.index;
    }
}

void MSEGDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (undo_manager == nullptr)
        return;

    if (step_painting)
    {
        // Painting builds on the current points, so steps set earlier in the stroke remain.
        write (paint_step (points, x_to_value (e.position.x), y_to_value (e.position.y), grid_h()));
        return;
    }

    if (selected < 0)
        return;

    if (curvature_drag)
    {
        const int d = e.getPosition().y - juce::roundToInt (e.mouseDownPosition.y);
        // Dragging over the full height changes the curvature by 6. At height 300, moving 50
        // pixels down adds 1 on a rising segment and subtracts 1 on a falling one, and the result
        // is held within -4 to 4.
        const float change = (float) d * 6.0f / (float) std::max (1, getHeight());
        const float value = juce::jlimit (-4.0f, 4.0f, segment_rises ? start_curvature + change : start_curvature - change);
        write (set_curvature (points, selected, value));
        return;
    }

    // Computed from the snapshot and not from the last move, so intermediate positions of the drag
    // leave no trace in the result.
    write (move_point (snapshot, x_to_value (e.position.x), y_to_value (e.position.y), selected, grid_h()));
}

void MSEGDisplay::mouseUp (const juce::MouseEvent&)
{
    if (undo_manager == nullptr)
        return;

    step_painting = false;
    curvature_drag = false;
    selected = -1;
    end();
}

void MSEGDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (undo_manager == nullptr)
        return;

    // Drops the pressed point, so a further drag cannot move an index that is about to be removed.
    selected = -1;
    const float x = x_to_value (e.position.x);
    const float y = y_to_value (e.position.y);
    const float m = margin();
    const auto [index, distance] = nearest_point (points, x, y, (float) getWidth() - m, (float) getHeight() - m);

    // An empty list or a click too far from any point removes nothing.
    if (index < 0 || distance >= pick_radius())
        return;

    // A release still to come ends this transaction as well; close the press's first.
    begin ("Remove MSEG-point");
    write (remove_point (points, index));
    end();
}

//==============================================================================
void MSEGDisplay::timerCallback()
{
    // A hidden display skips the work; the next tick after it shows again brings the dots up to
    // date.
    if (SharedTicker::is_showing (*this))
        update_dots();
}

void MSEGDisplay::update_dots()
{
    if (source == nullptr)
        return;

    // One copy of the published curve per tick, taken under the source's lock.
    const auto curve = source->mseg.load();
    const bool per_voice = source->is_running_per_voice();
    const float m = margin();
    const float w = (float) getWidth() - m, h = (float) getHeight() - m;
    const float s = (float) getHeight() * pos_dot_size;

    for (auto& dot : dots)
    {
        const int i = dot->index;
        // The global dot follows its own slot. The others also need the source to be running per
        // voice, so they disappear when it is not.
        const bool shown = i == global_dot ? source->is_slot_running (global_dot) : per_voice && source->is_slot_running (i);

        if (shown)
        {
            // The global position is requested with -1, not with the dot's index.
            const float p = source->get_play_position (i == global_dot ? -1 : i);
            const float v = curve != nullptr ? curve->get_value (p) : 0.0f;
            // Centres the dot on the curve with the same mapping as to_pixel. With margin 10, an
            // area 200 by 100 and dot size 8, position 0.25 and value 0.5 put its corner at 51,
            // 51. Without a published curve the value is 0 and the dot runs along the bottom.
            const juce::Rectangle<int> bounds ((int) (m / 2.0f + p * w - s / 2.0f), (int) (m / 2.0f + h - v * h - s / 2.0f),
                                               (int) s, (int) s);
            if (dot->getBounds() != bounds)
                dot->setBounds (bounds);
        }

        if (dot->isVisible() != shown)
            dot->setVisible (shown);
    }
}

} // namespace tessaron
