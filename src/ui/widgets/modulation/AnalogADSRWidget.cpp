/*
 * Edits an envelope by dragging handles and zones on a drawn curve. The base class finds its
 * parameters by prefix, turns a press into a drag mode and writes normalised values while the drag
 * lasts, bracketed by an undo transaction and parameter gestures. The derived class places the
 * handles and draws the outline from the parameter values. Changes return through refresh, at once
 * on the message thread or by the editor's poller otherwise, so the drawing follows the parameters
 * and not the mouse.
 */
#include "ui/widgets/modulation/AnalogADSRWidget.h"

#include "foundation/app/TheLog.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/PluginUi.h"

#include <cmath>

namespace tessaron
{

namespace
{
// The position here is the index into params, which the Param values also index, so both orders
// must stay the same.
const char* const suffixes[] = { "_A", "_D", "_S", "_R", "_ratio_a", "_ratio_dr" };

bool finite (float v)
{
    return std::isfinite (v);
}

bool finite (juce::Point<float> p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

bool finite (juce::Rectangle<float> r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}

/** Sizes beyond this many pixels are not drawn. */
constexpr float drawable_limit = 1.0e5f;

// Also false for NaN and infinity, so a size or coordinate that passes can go to the path and
// stroke calls.
bool drawable (float v)
{
    return std::isfinite (v) && std::abs (v) < drawable_limit;
}
} // namespace

//==============================================================================
AnalogADSRWidget::AnalogADSRWidget (PluginUi* editor_ui, std::shared_ptr<ParamRegistry> registry, const juce::String& id_prefix)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      prefix (id_prefix)
{
    line_clr.resolve();
    dot_clr.resolve();
    gap_clr.resolve();

    for (int i = 0; i < num_params; ++i)
    {
        params[(size_t) i] = registry != nullptr ? registry->get_param (prefix + suffixes[i]) : nullptr;

        // A parameter without its value object counts as absent, so later code needs to check only
        // the parameter pointer before using value.
        if (params[(size_t) i] == nullptr || params[(size_t) i]->value == nullptr)
        {
            params[(size_t) i] = nullptr;
            missing.add (suffixes[i]);
        }
    }

    // A registry with another kind of undo manager leaves this null; drags then still write
    // values, only without a transaction.
    if (registry != nullptr)
        undo_manager = dynamic_cast<VoskUndoManager*> (registry->get_undo_manager());

    add_string_param ("line_clr", &line_clr.name);
    add_string_param ("dot_clr", &dot_clr.name);
    add_string_param ("area_clr", &area_clr.name);
    add_float_param ("dot_size", &dot_size);
    add_float_param ("thick", &thick);
    add_float_param ("gap_fact", &gap_fact);
    add_float_param ("area_thick", &area_thick);
    add_float_param ("skew", &skew);
    add_float_param ("skew_off", &skew_off);

    if (! complete())
    {
        log_error_once ("AnalogADSRWidget '" + prefix + "': no parameter " + missing.joinIntoString (", ")
                        + " - the envelope editor stays empty");
        return;
    }

    // Changes made on the message thread redraw at once; changes from other threads (host
    // automation) are left in the parameter and picked up by the editor's tick.
    for (auto& param : params)
    {
        // Stays empty without an editor; then only changes made on the message thread redraw.
        std::shared_ptr<ParamChangePoller::Watch> watch;

        if (editor != nullptr)
            watch = editor->param_poller.watch (param, juce::WeakReference<Receiver> (this), [this] (float) { refresh(); });

        param->value->_on_value01_changed.connect (this, [this, watch, p = param.get()] (float) {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                return;

            // The tick compares with what it reads itself: delivered here, not again there.
            if (watch != nullptr)
                watch->last = p->get_value01();

            refresh();
        });
    }
}

AnalogADSRWidget::~AnalogADSRWidget()
{
    // Closed mid-drag: the host and the undo history get their ends.
    end_drag();
    // Disconnected after end_drag, so that a parameter change can no longer call refresh while the
    // object is being taken apart.
    Receiver::disconnect();
}

float AnalogADSRWidget::value01 (Param p) const
{
    auto& param = params[(size_t) p];
    return param != nullptr ? param->get_value01() : 0.0f;
}

float AnalogADSRWidget::margin() const
{
    // Both terms scale with the height, for the left and right margins too. Height 100, thick 0.02
    // and dot_size 0.1 give 12 pixels, which leaves room for a dot centred on the area's edge.
    const auto h = (float) getHeight();
    return h * thick + h * dot_size;
}

juce::Rectangle<float> AnalogADSRWidget::plot_area() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float m = margin();
    // Clamped after each subtraction, so a widget smaller than its margins gets an area of size 0
    // rather than a negative one; mouseDrag tests for that before it divides.
    const float aw = juce::jmax (0.0f, juce::jmax (0.0f, w - m) - m);
    const float ah = juce::jmax (0.0f, juce::jmax (0.0f, h - m) - m);
    return { m, m, aw, ah };
}

juce::Rectangle<float> AnalogADSRWidget::get_handle_bounds (juce::Rectangle<float> area, int)
{
    // A box of size 0 at the area's corner, whatever the handle; AnalogADSRWidget2 works out real
    // positions.
    return { area.getX(), area.getY(), 0.0f, 0.0f };
}

void AnalogADSRWidget::draw_handle (juce::Graphics& g, juce::Rectangle<float> area, int handle)
{
    const auto hr = get_handle_bounds (area, handle);
    const float h = (float) getHeight();
    const float line = h * thick;

    if (! finite (hr) || ! drawable (hr.getWidth() * gap_fact) || ! drawable (line))
        return;

    // The gap disc is painted over the curve first and the ring on top of it. With gap_fact above
    // 1 the disc reaches past the ring and separates it from the line.
    g.setColour (gap_clr.colour());
    g.fillEllipse (hr.withSizeKeepingCentre (hr.getWidth() * gap_fact, hr.getHeight() * gap_fact));
    g.setColour (dot_clr.colour());
    g.drawEllipse (hr, line);
}

void AnalogADSRWidget::write (Param p, float v01)
{
    auto& param = params[(size_t) p];

    // NaN is refused here because clamping would not remove it. A drag past either end is held at
    // 0 or 1.
    if (param == nullptr || ! finite (v01))
        return;

    param->value->set_value01_now (juce::jlimit (0.0f, 1.0f, v01));
}

void AnalogADSRWidget::mouseDown (const juce::MouseEvent& e)
{
    if (! complete())
        return;

    // A press before the last release (a lost mouse-up) closes the old drag first.
    end_drag();

    // Lets the drag go on past the screen's edge; end_drag switches it off again, so each way out
    // of a drag has to pass through there.
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (true);

    const auto area = plot_area();
    // Side of the square that catches a press round a handle's centre: height 100 and dot_size 0.1
    // give 30 pixels, larger than the dot itself.
    const float f = 3.0f * (float) getHeight() * dot_size;
    press = e.position;

    auto box = [&] (int handle) {
        const auto c = get_handle_bounds (area, handle).getCentre();
        return juce::Rectangle<float> (c.x - f / 2.0f, c.y - f / 2.0f, f, f);
    };
    auto hits = [&] (const juce::Rectangle<float>& b) {
        return b.getX() <= press.x && press.x < b.getX() + f && b.getY() <= press.y && press.y < b.getY() + f;
    };

    const auto box1 = box (handles[0]), box2 = box (handles[1]), box3 = box (handles[2]);
    // Outside the handle boxes only x decides: left of box 1 bends the attack, from there up to
    // box 2 or right of box 3 bends decay and release, and the stretch between sets the sustain
    // level.
    const int x = e.x;
    juce::String name;

    // Where boxes overlap, handle 2 wins over 3, and 3 over 1. With decay 0 and sustain 1, handles
    // 1 and 2 coincide and the press drags decay and sustain.
    if (hits (box2))
    {
        drag_mode = 2;
        name = "Change ADSR decay and sustain level";
        held = { sustain, decay };
    }
    else if (hits (box3))
    {
        drag_mode = 3;
        name = "Change ADSR release and sustain level";
        held = { sustain, release };
    }
    else if (hits (box1))
    {
        drag_mode = 1;
        name = "Change ADSR attack";
        held = { attack };
    }
    else if ((float) x < box1.getX())
    {
        drag_mode = 4;
        name = "Change ADSR slew of attack";
        held = { ratio_a };
    }
    else if ((float) x < box2.getX() || (float) x > box3.getX() + f)
    {
        drag_mode = 5;
        name = "Change ADSR slew of decay and release";
        held = { ratio_dr };
    }
    else
    {
        drag_mode = 6;
        name = "Change ADSR sustain level";
        held = { sustain };
    }

    if (undo_manager != nullptr)
        undo_manager->begin_transaction (name);

    // Times and slews move relative to their value at the press. Sustain needs no start value, as
    // mouseDrag takes it from the pointer's position.
    switch (drag_mode)
    {
        case 1: drag_start = value01 (attack); break;
        case 2: drag_start = value01 (decay); break;
        case 3: drag_start = value01 (release); break;
        case 4: drag_start = value01 (ratio_a); break;
        case 5: drag_start = value01 (ratio_dr); break;
        default: break;
    }

    // Gestures begin in the order the drag names them: the time before the sustain.
    for (int i = held.size(); --i >= 0;)
        params[(size_t) held[i]]->value->begin_gesture();
}

void AnalogADSRWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (drag_mode == 0 || ! complete())
        return;

    const auto area = plot_area();
    const float m = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const float x = e.position.x, y = e.position.y, x0 = press.x, y0 = press.y;

    // Sustain follows the pointer absolutely, 1 at the area's top and 0 at its bottom: with top 12
    // and height 76, y = 50 gives 1 - 38 / 76 = 0.5.
    if (drag_mode == 2 || drag_mode == 3 || drag_mode == 6)
        if (ah > 0.0f)
            write (sustain, 1.0f - (y - m) / ah);

    // The full range of a time takes 0.8 of the area's width: at width 300, moving 60 pixels right
    // adds 60 / 240 = 0.25. Release has the opposite sign because its handle moves left as the
    // release grows.
    if (aw > 0.0f)
    {
        if (drag_mode == 1)
            write (attack, drag_start + (x - x0) / (0.8f * aw));
        else if (drag_mode == 2)
            write (decay, drag_start + (x - x0) / (0.8f * aw));
        else if (drag_mode == 3)
            write (release, drag_start - (x - x0) / (0.8f * aw));
    }

    // The signs make the curve follow the mouse: a larger ratio_a straightens the attack
    // downwards, a larger ratio_dr straightens decay and release upwards.
    if (ah > 0.0f)
    {
        if (drag_mode == 4)
            write (ratio_a, drag_start + (y - y0) / (0.8f * ah));
        else if (drag_mode == 5)
            write (ratio_dr, drag_start - (y - y0) / (0.8f * ah));
    }
}

void AnalogADSRWidget::mouseUp (const juce::MouseEvent&)
{
    end_drag();
}

// Called on release, before a new press and on destruction, so it must also work with no drag
// running: drag_mode 0 then keeps gestures and the transaction from being ended twice. The
// gestures end before the transaction, the reverse of mouseDown.
void AnalogADSRWidget::end_drag()
{
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);

    if (drag_mode == 0)
        return;

    for (auto p : held)
        if (params[(size_t) p] != nullptr)
            params[(size_t) p]->value->end_gesture();

    held.clear();

    if (undo_manager != nullptr)
        undo_manager->end_transaction();

    drag_mode = 0;
}

//==============================================================================
AnalogADSRWidget2::AnalogADSRWidget2 (PluginUi* editor_ui, std::shared_ptr<ParamRegistry> registry, const juce::String& id_prefix)
    : AnalogADSRWidget (editor_ui, std::move (registry), id_prefix)
{
    // Filled before any press or paint, since mouseDown, make_outline and paint take their handle
    // numbers from the first three entries.
    handles = { 1, 2, 3, 4 };
    _on_curve_changed.emit();
    repaint();
}

void AnalogADSRWidget2::refresh()
{
    handles = { 1, 2, 3, 4 };

    // A true result from the signal replaces this widget's own repaint.
    if (_on_curve_changed.emit())
        return;

    repaint();
}

juce::Rectangle<float> AnalogADSRWidget2::get_handle_bounds (juce::Rectangle<float> r, int handle)
{
    const float a = value01 (attack), d = value01 (decay), rel = value01 (release), s = value01 (sustain);
    // Stretches short envelopes over the width. With all three times at 1, k is 1 and each takes
    // 0.3 of the width, leaving 0.1 for the sustain. With times of 0.5 and skew 1, k = 4.01 /
    // 2.51, about 1.6, and each takes about 0.24. For a skew of 0 or more the three shares never
    // exceed 0.9 together, so handle 3 stays right of handle 2, and the 0.01 keeps the divisor
    // above 0 when everything is 0.
    const float k = (skew + 3.0f + 0.01f) / (a + d + rel + skew + 0.01f);
    juce::Point<float> p { r.getX(), r.getY() };

    if (handle == 1)
        p = { r.getX() + 0.3f * r.getWidth() * a * k, r.getY() };
    else if (handle == 2)
        p = { r.getX() + 0.3f * r.getWidth() * a * k + 0.3f * r.getWidth() * d * k, r.getY() + (1.0f - s) * r.getHeight() };
    else if (handle == 3)
        p = { r.getX() + (1.0f - 0.3f * rel * k) * r.getWidth(), r.getY() + (1.0f - s) * r.getHeight() };

    const float side = r.getHeight() * dot_size;
    return juce::Rectangle<float> (side, side).withCentre (p);
}

juce::Path AnalogADSRWidget2::make_outline()
{
    const auto area = plot_area();
    const float m = area.getY(), bottom = area.getBottom(), right = area.getRight();
    const auto a = get_handle_bounds (area, handles[0]).getCentre();
    const auto d = get_handle_bounds (area, handles[1]).getCentre();
    const auto r = get_handle_bounds (area, handles[2]).getCentre();
    const float ax = a.x, dx = d.x, dy = d.y, rx = r.x;
    const float ra = value01 (ratio_a), rd = value01 (ratio_dr);

    // Entries 1, 3 and 6 are control points, the others lie on the curve. At ratio 1 a control
    // point is the midpoint of its segment, which gives a straight line; towards 0 it moves to a
    // corner and the bend grows. The jmax keeps it from falling left of the segment's start, where
    // the curve would run backwards.
    const juce::Point<float> points[] = {
        { m, bottom },
        { juce::jmax ((m + ax) / 2.0f * ra, m), ra * (m + bottom) / 2.0f },
        { ax, m },
        { juce::jmax ((dx + ax) / 2.0f * rd, ax), m / 2.0f * rd + dy / 2.0f * (2.0f - rd) },
        { dx, dy },
        { rx, dy },
        { juce::jmax ((right + rx) / 2.0f * rd, rx), bottom / 2.0f * (2.0f - rd) + dy / 2.0f * rd },
        { right, bottom },
    };

    juce::Path path;

    // One unusable point gives an empty path, which makes paint stop before it draws the curve or
    // the handles.
    for (const auto& p : points)
        if (! finite (p) || ! drawable (p.x) || ! drawable (p.y))
            return path;

    path.startNewSubPath (points[0]);
    path.quadraticTo (points[1], points[2]);
    path.quadraticTo (points[3], points[4]);
    path.lineTo (points[5]);
    path.quadraticTo (points[6], points[7]);
    return path;
}

void AnalogADSRWidget2::paint (juce::Graphics& g)
{
    if (! complete())
        return;

    const float h = (float) getHeight();
    g.setColour (line_clr.colour());
    auto path = make_outline();

    if (path.isEmpty())
        return;

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::mitered;
    const auto end = juce::PathStrokeType::butt;

    // A set area colour selects the filled look, whose outline uses area_thick; otherwise only a
    // line of thick is drawn.
    if (area_clr.name != NamedColour::not_set)
    {
        if (drawable (h * area_thick) && h * area_thick > 0.0f)
            g.strokePath (path, juce::PathStrokeType (h * area_thick, joint, end));

        const auto area = plot_area();
        const auto fill = area_clr.colour();
        // Restores the graphics state after the block, so the gradient does not remain as the
        // current fill.
        juce::Graphics::ScopedSaveState saved (g);
        auto closed = path;
        // Closes a copy, since both ends lie on the area's bottom edge and the stroked outline
        // must stay open there.
        closed.closeSubPath();
        g.setGradientFill (juce::ColourGradient (fill, 0.0f, area.getY(), fill.withAlpha (0.0f), 0.0f, area.getBottom(), false));
        g.fillPath (closed);
    }
    else if (drawable (h * thick) && h * thick > 0.0f)
    {
        g.strokePath (path, juce::PathStrokeType (h * thick, joint, end));
    }

    // Handles come last so that their gap discs cover the curve.
    const auto area = plot_area();

    for (int i = 0; i < 3; ++i)
        draw_handle (g, area, handles[(size_t) i]);
}

} // namespace tessaron
