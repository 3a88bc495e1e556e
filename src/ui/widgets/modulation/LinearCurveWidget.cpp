/*
 * Shows a breakpoint curve stored in a value tree property and turns mouse gestures into edits of
 * it. No copy of the curve is kept between events: each handler reads and checks the property,
 * asks the curve for an edited version and writes that back through the undo manager. The write
 * changes the property, and the tree's signal then triggers the repaint. Between press and release
 * the handlers share dragged_point, the index being moved, and transaction_open, which lets the
 * destructor close a drag that was cut short.
 */
#include "ui/widgets/modulation/LinearCurveWidget.h"

#include "foundation/text/KeyboardLayout.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/kit/FramePainter.h"

#include <cmath>

namespace tessaron
{

LinearCurveWidget::LinearCurveWidget (PluginUi* editor_ui, juce::ValueTree curve_tree, juce::Identifier curve_property,
                                      VoskUndoManager* undo)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      tree (curve_tree),
      property (curve_property),
      tree_signals (curve_tree),
      undo_manager (undo)
{
    add_string_param ("line_clr", &line_clr.name);
    add_string_param ("dot_clr", &dot_clr.name);
    add_string_param ("cross_clr", &cross_clr.name);
    add_float_param ("thick", &thick);
    add_float_param ("dot_size", &dot_size);
    add_float_param ("on_mouse_click_right_change", &on_mouse_click_right_change);
    add_float_param ("keyboard_axis", &keyboard_axis);
    add_string_param ("axis_clr", &axis_clr.name);
    add_string_param ("axis_text_clr", &axis_text_clr.name);
    add_float_param ("axis_text_h", &axis_text_h);

    // The signal can also report other properties or other trees, so both are compared before
    // repainting.
    tree_signals._on_type_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        if (changed == tree && id == property)
            repaint();
    });
}

LinearCurveWidget::~LinearCurveWidget()
{
    if (transaction_open && undo_manager != nullptr)
        undo_manager->end_transaction();

    Receiver::disconnect();
}

// Checks the raw values first and the decoded curve second, and falls back to the default curve if
// either fails. Callers can therefore count on at least two points, equally many x and y values,
// and ends at x = 0 and x = 1.
LinearCurveData LinearCurveWidget::read_curve() const
{
    const auto stored = tree.getProperty (property);
    const auto* items = stored.getArray();

    // Six entries are the least possible: the identifier, the count and two x, y pairs.
    if (items == nullptr || items->size() < 6)
        return LinearCurveData::make_default();

    for (int i = 2; i < items->size(); ++i)
    {
        const auto& v = items->getReference (i);
        if (! (v.isDouble() || v.isInt() || v.isInt64()) || ! std::isfinite ((double) v))
            return LinearCurveData::make_default();
    }

    auto curve = LinearCurveData::from_var (stored);
    const int n = curve.size();
    bool good = n >= 2 && (int) curve.y.size() == n && curve.x.front() == 0.0f && curve.x.back() == 1.0f;

    // The loop stops at the first bad point, and does not start if the sizes disagree, so y is not
    // indexed past its end. Equal neighbouring x values pass, which allows a vertical step.
    for (int i = 0; good && i < n; ++i)
    {
        const float x = curve.x[(size_t) i], y = curve.y[(size_t) i];
        good = x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f && (i == 0 || curve.x[(size_t) i - 1] <= x);
    }

    return good ? curve : LinearCurveData::make_default();
}

float LinearCurveWidget::dot_diameter() const
{
    // A diameter that is not a number, negative or past any screen draws no dots and leaves the
    // whole widget to the curve: it would otherwise move the drawing area (and the lines' ends)
    // out of the widget, as far as the renderer's integer pixel bounds overflow.
    const float m = (float) getHeight() * dot_size;
    return std::isfinite (m) && m > 0.0f && m < 1.0e5f ? m : 0.0f;
}

// One dot diameter is taken off each side length, so that dots at 0 and 1 still fit inside the
// widget. A widget of 200 by 100 with a dot of 5 leaves 195 by 95.
juce::Point<float> LinearCurveWidget::drawing_size() const
{
    const float m = dot_diameter();
    return { juce::jmax (0.0f, (float) getWidth() - m), juce::jmax (0.0f, (float) getHeight() - m) };
}

// Screen y grows downwards and curve y upwards, hence the flip: in a drawing area of 200 by 100,
// the mouse at (50, 25) gives (0.25, 0.75). Positions outside are clamped to the edge, and an area
// without width or height gives 0 on that axis.
juce::Point<float> LinearCurveWidget::to_curve (juce::Point<float> mouse) const
{
    const auto size = drawing_size();
    const float nx = size.x > 0.0f ? mouse.x / size.x : 0.0f;
    const float ny = size.y > 0.0f ? 1.0f - mouse.y / size.y : 0.0f;
    return { juce::jlimit (0.0f, 1.0f, std::isfinite (nx) ? nx : 0.0f),
             juce::jlimit (0.0f, 1.0f, std::isfinite (ny) ? ny : 0.0f) };
}

// The curve proposes a near point in its own units, and the distance is then tested in pixels, so
// the reach does not depend on the widget's size. In an area of 200 by 100, the point (0.5, 0.5)
// lies at (100, 50): a mouse at (110, 45) is 15 away and hits, one at (112, 60) is 22 away and
// misses.
int LinearCurveWidget::hit_point (const LinearCurveData& curve, juce::Point<float> mouse) const
{
    const auto n = to_curve (mouse);
    const int i = curve.find_point_near (n.x, n.y);
    const auto size = drawing_size();
    const float xi = juce::isPositiveAndBelow (i, curve.size()) ? curve.x[(size_t) i] : 0.0f;
    const float yi = juce::isPositiveAndBelow (i, curve.size()) ? curve.y[(size_t) i] : 0.0f;
    const bool hit = std::abs (size.x * xi - mouse.x) + std::abs (size.y * (1.0f - yi) - mouse.y) < 20.0f;
    return hit ? i : -1;
}

// Every mouse handler asks this first. Without an undo manager all input is refused, which is why
// the handlers use the pointer without testing it again.
bool LinearCurveWidget::ignores (const juce::MouseEvent& e) const
{
    return undo_manager == nullptr || (e.mods.isRightButtonDown() && on_mouse_click_right_change <= 0.5f);
}

void LinearCurveWidget::write (const LinearCurveData& curve)
{
    if (tree.isValid())
        tree.setProperty (property, curve.to_var(), undo_manager);
}

void LinearCurveWidget::paint_keyboard_axis (juce::Graphics& g)
{
    const float m = dot_diameter();
    const auto size = drawing_size();
    if (size.x < 1.0f || size.y < 1.0f)
        return;
    // Where the dots' centres go, so that a point on a line lies on the line.
    const auto x_of = [&] (float f) { return std::round (m / 2.0f + size.x * f); };
    const auto y_of = [&] (float v) { return std::round (m / 2.0f + size.y * (1.0f - v)); };
    const auto c_of = [] (int note) { return key_span (note, keyboard_white_key_width, keyboard_black_key_factor).centre(); };

    g.setColour (axis_clr.colour());
    for (const float v : { 0.0f, 0.5f, 1.0f })
        g.fillRect (juce::Rectangle<float> (x_of (0.0f), y_of (v), x_of (1.0f) - x_of (0.0f), 1.0f));
    // The keyboard spans notes 0 to 120: a line through the middle of each of its eleven Cs, where
    // the source reads the curve for that key; middle C (60) lies half-way.
    for (int note = 0; note <= 120; note += 12)
        g.fillRect (juce::Rectangle<float> (x_of (c_of (note)), y_of (1.0f), 1.0f, y_of (0.0f) - y_of (1.0f)));

    // At a height of 100 the default factor gives 14 px; the floor of 2 keeps the font usable in a
    // very low widget.
    const float font_h = juce::jmax (2.0f, (float) getHeight() * axis_text_h);
    g.setFont (juce::Font (font_h));
    g.setColour (axis_text_clr.colour());
    // Names notes 12, 36, 60, 84 and 108. With middle C in octave 3, note 12 reads C-1 and note 60
    // reads C3. For the last name, note 132 serves only to place the right edge of its box.
    for (int note = 12; note <= 108; note += 24)
    {
        const float x = x_of (c_of (note)) + 2.0f;
        const auto box = juce::Rectangle<float> (x, y_of (0.0f) - font_h - 1.0f, x_of (c_of (note + 24)) - x - 2.0f, font_h);
        // Each name in a box of its own, up to the next name's line.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (box.getSmallestIntegerContainer());
        g.drawText (juce::MidiMessage::getMidiNoteName (note, true, true, 3), box, juce::Justification::centredLeft, false);
    }
}

// Paints from back to front: keyboard axis, cross, curve, then the frame over everything.
void LinearCurveWidget::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (keyboard_axis > 0.5f)
        paint_keyboard_axis (g);

    if (show_cross)
    {
        g.setColour (cross_clr.colour());
        g.drawLine (0.0f, (float) (h / 2), (float) w, (float) (h / 2), 1.0f);
        g.drawLine ((float) (w / 2), 0.0f, (float) (w / 2), (float) h, 1.0f);
    }

    if (tree.isValid())
    {
        const auto curve = read_curve();
        const float m = dot_diameter();
        const auto size = drawing_size();
        const float line = (float) h * thick;
        const bool dots = m > 0.0f;
        const bool lines = std::isfinite (line) && line > 0.0f && line < 1.0e5f;
        juce::Point<float> previous;

        for (int i = 0; i < curve.size(); ++i)
        {
            // This is the top left corner of the dot's box. Half a diameter is added to get the
            // centre, where the line segments meet.
            const juce::Point<float> corner { size.x * curve.x[(size_t) i], size.y * (1.0f - curve.y[(size_t) i]) };
            const auto centre = corner + juce::Point<float> (m / 2.0f, m / 2.0f);

            if (dots)
            {
                g.setColour (dot_clr.colour());
                g.fillEllipse (corner.x, corner.y, m, m);
            }

            // The first point has no predecessor to join. Thickness has its own check, so dots can
            // still appear when the lines cannot be drawn, and the other way round.
            if (i > 0 && lines)
            {
                g.setColour (line_clr.colour());
                g.drawLine ({ previous, centre }, line);
            }

            previous = centre;
        }
    }

    paint_frame (*this, g, *this);
}

// A press on an existing point starts a drag without changing the curve, while a press elsewhere
// tries to insert a point and then drags it. Either way the transaction stays open for the drag
// that follows.
void LinearCurveWidget::mouseDown (const juce::MouseEvent& e)
{
    if (ignores (e))
        return;

    dragged_point = -1;
    const auto curve = read_curve();
    const int hit = hit_point (curve, e.position);

    if (hit >= 0)
    {
        dragged_point = hit;
        undo_manager->begin_transaction ("Drag map-point");
        transaction_open = true;
        return;
    }

    const auto n = to_curve (e.position);
    const auto edit = curve.insert_point (n.x, n.y);

    // An index of -1 means no point was inserted: nothing is written, and dragged_point stays -1,
    // so mouseDrag does nothing.
    if (edit.index != -1)
    {
        undo_manager->begin_transaction ("Add map-point");
        transaction_open = true;
        write (edit.data);
        dragged_point = edit.index;
    }
}

void LinearCurveWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (ignores (e) || dragged_point == -1)
        return;

    const auto curve = read_curve();
    const int i = dragged_point;
    auto n = to_curve (e.position);
    LinearCurveEdit edit;

    // Inner points move both ways but stay between their neighbours. The end points change only in
    // height, because read_curve rejects a curve that does not start at x = 0 and end at x = 1.
    if (i > 0 && i < curve.size() - 1)
    {
        const float left = curve.x[(size_t) i - 1], right = curve.x[(size_t) i + 1];
        n.x = juce::jlimit (left, juce::jmax (left, right), n.x);

        // A point pushed against a neighbour is set 0.001 away from it. Between neighbours at 0.2
        // and 0.6, a mouse at 0.1 gives 0.201 and one at 0.9 gives 0.599.
        if (n.x == left)
            n.x = juce::jmax (0.0f, left + 0.001f);
        if (n.x == right)
            n.x = juce::jmin (1.0f, right - 0.001f);

        edit = curve.move_point (i, n.x, n.y);
    }
    else
    {
        edit = curve.set_point_y (i, n.y);
    }

    write (edit.data);
    // The edit reports where the point now is, and the next drag event continues from that index.
    dragged_point = edit.index;
}

void LinearCurveWidget::mouseUp (const juce::MouseEvent& e)
{
    if (ignores (e))
        return;

    dragged_point = -1;
    undo_manager->end_transaction();
    transaction_open = false;
}

// JUCE delivers the double click after the second release, so mouseUp has already ended the
// press's transaction and the removal gets one of its own.
void LinearCurveWidget::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (ignores (e))
        return;

    dragged_point = -1;
    const auto curve = read_curve();
    const int hit = hit_point (curve, e.position);

    if (hit < 0)
        return;

    // The shortened curve is worked out before the transaction opens, so the transaction holds
    // just the one write.
    const auto removed = curve.remove_point (hit);
    undo_manager->begin_transaction ("Remove map-point");
    write (removed);
    undo_manager->end_transaction();
}

} // namespace tessaron
