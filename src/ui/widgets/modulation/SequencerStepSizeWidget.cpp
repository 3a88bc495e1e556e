/*
 * Shows a parameter as text and edits it through normalised 0..1 values by drag or wheel.
 * mouseDown opens an undo transaction and a host gesture, mouseDrag writes inside them, and
 * mouseUp or the destructor closes both. max_value caps the displayed text at once, but the
 * parameter itself is brought under the cap only by the next drag or wheel event, through
 * apply_limit.
 */
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"

#include "plugin/PluginProcessor.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/PluginUi.h"

#include <cmath>

namespace tessaron
{

SequencerStepSizeWidget::SequencerStepSizeWidget (PluginUi* editor_ui, std::shared_ptr<PluginParam> p)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      param (std::move (p))
{
    add_string_param ("selected_clr", &selected_clr.name);
    add_string_param ("value_clr", &value_clr.name);
    add_string_param ("border_clr", &border_clr.name);
    add_float_param ("mouse_wheel_factor", &mouse_wheel_factor);
    add_float_param ("mouse_drag_factor", &mouse_drag_factor);
    add_float_param ("text_h_just", &text_h_just);
    add_float_param ("text_v_just", &text_v_just);
    add_float_param ("text_height", &text_height);
    add_float_param ("border_thick", &border_thick);
    add_string_param ("border_style", &border_style);

    // The range is read once here; mouseDrag uses this copy for its scaling.
    if (param != nullptr)
        range = param->value->get_range();

    if (editor_ui != nullptr && editor_ui->plugin_processor != nullptr)
        undo_manager = editor_ui->plugin_processor->get_undo_manager();
}

SequencerStepSizeWidget::~SequencerStepSizeWidget()
{
    // A drag cut short by the widget's end still closes its gesture and undo step.
    if (dragging && param != nullptr)
    {
        // The gesture is closed before the transaction, the reverse of the order in mouseDown.
        param->value->end_gesture();
        if (undo_manager != nullptr)
            undo_manager->end_transaction();
    }
    Receiver::disconnect();
}

void SequencerStepSizeWidget::set_max_value (int n)
{
    // Set even when n equals the current max_value, because the text is not capped before the
    // first call.
    clamp_to_max = true;

    if (n != max_value)
    {
        max_value = n;
        repaint();
    }
}

int SequencerStepSizeWidget::shown_number() const
{
    if (param == nullptr)
        return 0;

    const float p = param->value->get_value();
    const auto& choices = param->def.choices;

    // The range is checked before the cast, since converting NaN or an out-of-range float to int
    // is undefined.
    if (! std::isfinite (p) || p < 0.0f || p >= (float) choices.size())
        return 0;

    return choices[(int) p].getIntValue();
}

juce::String SequencerStepSizeWidget::shown_text() const
{
    if (param == nullptr)
        return {};

    const float p = param->value->get_value();
    juce::String text;

    if (param->def.is_choice())
    {
        if (std::isfinite (p) && p >= 0.0f && p < (float) param->def.choices.size())
            text = param->def.choices[(int) p];
    }
    else if (std::isfinite (p))
    {
        // The limit keeps the value well inside what int64 can hold before the cast.
        text = juce::String ((juce::int64) std::round (juce::jlimit (-1.0e15f, 1.0e15f, p)));
    }

    // Only plain whole numbers are capped: with max_value 8, "12" becomes "8", while a text such
    // as "1/4" stays as it is.
    if (clamp_to_max && text.isNotEmpty() && text.containsOnly ("-0123456789"))
        text = juce::String (juce::jmin (text.getIntValue(), max_value));

    return text;
}

void SequencerStepSizeWidget::paint (juce::Graphics& g)
{
    g.setColour (value_clr.colour());

    if (param == nullptr)
        return;

    const auto big = 1.0e6f;
    const auto H = juce::jmax (area.getHeight(), 2.0f) * text_height;
    g.setFont (std::isfinite (H) ? juce::jlimit (0.1f, 10000.0f, H) : 1.0f);

    // Any horizontal setting other than exactly -1 or 1 centres the text.
    int flags = text_h_just == -1.0f ? juce::Justification::left
              : text_h_just == 1.0f  ? juce::Justification::right
                                     : juce::Justification::horizontallyCentred;

    if (text_v_just == -1.0f)
        flags |= juce::Justification::top;
    else if (text_v_just == 1.0f)
        flags |= juce::Justification::bottom;
    else if (text_v_just == 0.0f)
        flags |= juce::Justification::verticallyCentred;

    g.drawFittedText (shown_text(), juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                      juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()), juce::Justification (flags), 1,
                      0.0f);

    // Written as a negated comparison so that a NaN thickness also ends here.
    if (! (border_thick > 0.0f) || border_style == "none" || ! std::isfinite (border_thick) || border_thick > big)
        return;

    g.setColour (border_clr.colour());
    // The side of the border square: a 40 x 20 area with text_height 1 and border_thick 0.1 gives
    // H = 20 and q = 20 - 4 = 16.
    const float q = juce::jmin (area.getWidth(), area.getHeight()) - 2.0f * border_thick * H;

    if (! (q > 0.0f))
        return;

    const auto square = juce::Rectangle<float> (q, q).withCentre (area.getCentre());

    if (border_style == "circle")
        g.drawEllipse (square, border_thick * H);
    else if (border_style == "rect")
        g.drawRect (square, border_thick);
}

void SequencerStepSizeWidget::resized()
{
    area = juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
}

bool SequencerStepSizeWidget::in_area (juce::Point<float> p) const
{
    // The right and bottom edges are excluded, so a point at x = width is outside.
    return area.getX() <= p.x && p.x < area.getRight() && area.getY() <= p.y && p.y < area.getBottom();
}

bool SequencerStepSizeWidget::limit_needed() const
{
    // More than one choice is required because apply_limit divides by n - 1.
    return param != nullptr && param->def.get_num_choices() > 1 && shown_number() > max_value;
}

bool SequencerStepSizeWidget::apply_limit()
{
    if (! limit_needed())
        return false;

    // The choice texts count down from 16, so choice 16 - n shows n.
    const int n = param->def.get_num_choices();
    // With 16 choices and max_value 12 the index is 4, written as 4 / 15. A max_value above 16
    // would give a negative index, which is clamped to 0.
    const int index = juce::jlimit (0, n - 1, 16 - max_value);
    write ((float) index / (float) (n - 1));
    return true;
}

void SequencerStepSizeWidget::write (float value01)
{
    param->value->set_value01_now (value01);
}

void SequencerStepSizeWidget::mouseDown (const juce::MouseEvent& e)
{
    // A second press during a drag is ignored, so the gesture and the transaction are never opened
    // twice.
    if (param == nullptr || dragging)
        return;

    if (! in_area (e.position))
    {
        dragging = false;
        return;
    }

    dragging = true;
    if (undo_manager != nullptr)
        undo_manager->begin_transaction (undo_name);
    param->value->begin_gesture();
    drag_start_y = e.position.y;
    // Later moves are measured from this start value and position, not from the previous event, so
    // steps don't add up rounding errors.
    drag_start_value = param->get_value01();
}

void SequencerStepSizeWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (param == nullptr || ! dragging)
        return;

    // Once the limit has changed the parameter, the old start value is stale and is read again.
    if (apply_limit())
        drag_start_value = param->get_value01();

    const float span = juce::jmax (range.end, range.start) - range.start;
    // mouse_drag_factor is the number of pixels per unit of the range: with factor 20 and a span
    // of 15, moving 30 pixels down adds 30 / 20 / 15 = 0.1.
    const float u = (e.position.y - drag_start_y) / mouse_drag_factor / span + drag_start_value;

    // A factor or range of zero would give no number: the value stays where the drag began.
    write (std::isnan (u) ? drag_start_value : juce::jlimit (0.0f, 1.0f, u));
    repaint();
}

void SequencerStepSizeWidget::mouseUp (const juce::MouseEvent&)
{
    drag_start_y = -1.0f;
    drag_start_value = -1.0f;

    // A release without an accepted press has nothing open and must not close anything.
    if (dragging)
    {
        if (param != nullptr)
            param->value->end_gesture();
        if (undo_manager != nullptr)
            undo_manager->end_transaction();
    }

    dragging = false;
}

void SequencerStepSizeWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (param == nullptr)
        return;

    const bool inside = in_area (e.position);

    // Outside the area the wheel does not step the value, but it still goes on when the parameter
    // exceeds the limit.
    if (! inside && ! limit_needed())
        return;

    // During a drag the drag's gesture is open already.
    const bool own_gesture = ! dragging;
    if (own_gesture)
        param->value->begin_gesture();

    // The limit is applied first so that the wheel step starts from the limited value.
    apply_limit();

    if (inside)
    {
        const float s = wheel.isReversed ? 1.0f : -1.0f;
        // With isReversed false, a positive deltaY lowers the value: deltaY 0.5 at factor 0.2
        // subtracts 0.1.
        const float u = param->get_value01() + s * wheel.deltaY * mouse_wheel_factor;

        if (! std::isnan (u))
            write (juce::jlimit (0.0f, 1.0f, u));
        repaint();
    }

    if (own_gesture)
        param->value->end_gesture();
}

} // namespace tessaron
