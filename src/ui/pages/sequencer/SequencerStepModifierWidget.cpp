/*
 * Draws and edits one value per sequencer step, turning a pointer position into a step and a
 * normalised value and writing that straight to the step's parameter. resized fixes the cell
 * geometry, which bar_rect then hands to painting and hit testing alike, while value_at maps
 * height to value. mouseDown opens an undo transaction that mouseUp or the destructor closes, and
 * dragging records that it is open. paint reads the parameters afresh and remembers what it drew;
 * timerCallback compares against that memory to decide on the next repaint. The sequencer is read
 * for which steps play, with state_params as the fallback when there is none.
 */
#include "ui/pages/sequencer/SequencerStepModifierWidget.h"

#include "engine/seq/Sequencer.h"
#include "plugin/PluginProcessor.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/layout/SelectionGroup.h"
#include "ui/widgets/sliders/LabeledSlider.h"

#include <cmath>

namespace tessaron
{

namespace
{
// Height of the value box as a share of the bar's width: a bar 30 px wide gives 9.9 px.
constexpr float value_box_fraction = 0.33f;

// Clamps to 0..1 and turns NaN or infinity into 0, so results can be stored and compared with !=
// later: 1.3 gives 1, infinity gives 0.
float finite_unit (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}
} // namespace

SequencerStepModifierWidget::SequencerStepModifierWidget (PluginUi* editor_ui, std::shared_ptr<Sequencer> seq,
                                                          std::vector<std::shared_ptr<PluginParam>> lane_params,
                                                          std::vector<std::shared_ptr<PluginParam>> states,
                                                          std::shared_ptr<PluginParam> length)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      sequencer (std::move (seq)),
      params (std::move (lane_params)),
      state_params (std::move (states)),
      length_param (std::move (length))
{
    // The addresses of this widget's own fields are registered, so a later change of a name takes
    // effect at the next paint. crt_clr is not among them and keeps current_step_colour.
    add_string_param ("bar_clr_back", &bar_clr_back.name);
    add_string_param ("bar_clr_back_inact", &bar_clr_back_inact.name);
    add_string_param ("bar_clr_active", &bar_clr_active.name);
    add_string_param ("bar_clr_beat", &bar_clr_beat.name);
    add_string_param ("bar_clr_selected", &bar_clr_selected.name);
    add_string_param ("bar_clr_inactive", &bar_clr_inactive.name);
    add_string_param ("grab_clr", &grab_clr.name);
    add_string_param ("grab_clr_inactive", &grab_clr_inactive.name);
    add_float_param ("bar_w", &bar_w);
    add_float_param ("group_gap", &group_gap);
    add_float_param ("grab_spacer", &grab_spacer);
    // A switch held as a float: paint treats a value above 0.5 as on.
    add_float_param ("show_beats", &show_beats);
    add_float_param ("mouse_wheel_factor", &mouse_wheel_factor);
    grab.register_params (*this);

    // -1 lies outside the 0..1 that value01 and modulated01 return, so the first timer tick before
    // a paint sees a difference and asks for a repaint.
    last_values.fill (-1.0f);
    last_modulated.fill (-1.0f);

    // A stepped lane (the pitch lane's semitones) edits in whole steps and shows its values.
    if (! params.empty() && params.front() != nullptr)
    {
        // The first step's range stands for the whole lane and is used to snap every step, so the
        // parameters of a lane must share one range. An interval of 0 leaves the default 0..1
        // range without snapping.
        const auto& r = params.front()->def.range;
        if (r.interval > 0.0f)
        {
            range = r;
            snapping = true;
            grab.show_value_on_grab = 1.0f;
        }
    }

    // Stays null without an editor or processor; the edits below then still write their values,
    // just without an undo transaction.
    if (editor_ui != nullptr && editor_ui->plugin_processor != nullptr)
        undo_manager = editor_ui->plugin_processor->get_undo_manager();

    startTimer (50);
}

SequencerStepModifierWidget::~SequencerStepModifierWidget()
{
    // Stopped first, so that no tick reads members while the widget is being torn down.
    stopTimer();

    // A drag cut short by the widget's end still closes its undo step.
    if (dragging && undo_manager != nullptr)
        undo_manager->end_transaction();

    Receiver::disconnect();
}

void SequencerStepModifierWidget::set_hidden_sliders (std::vector<LabeledSlider*> sliders)
{
    // Raw pointers that this widget does not own, indexed by step. They are dereferenced when a
    // step is selected, so the list has to be replaced before its sliders are destroyed.
    hidden_sliders = std::move (sliders);
}

void SequencerStepModifierWidget::set_value_to_text (std::function<juce::String (float)> function)
{
    // An empty function falls back to the default text, so value_to_text is not left without a
    // target.
    grab.value_to_text = function != nullptr ? std::move (function) : default_step_value_text;
}

void SequencerStepModifierWidget::resized()
{
    const float w = (float) getWidth();
    // Sixteen cells and the three gaps between groups share the width. With group_gap 0.1 and 326
    // px: 326 / 16.3 gives a cell of 20 px, a gap of 2 px and, with bar_w 0.9, an inset of 1 px on
    // each side of a bar.
    cell_w = w / ((float) num_steps + 3.0f * group_gap);
    gap_w = cell_w * group_gap;
    inset = (1.0f - bar_w) * cell_w * 0.5f;

    // A negative cell_w marks the layout as unusable: bar_rect then returns an empty rectangle,
    // step_at returns -1 and paint tries the layout again.
    if (! std::isfinite (cell_w) || ! std::isfinite (gap_w) || ! std::isfinite (inset))
        cell_w = gap_w = inset = -1.0f;
}

juce::Rectangle<float> SequencerStepModifierWidget::bar_rect (int step) const
{
    if (cell_w < 0.0f || ! juce::isPositiveAndBelow (step, num_steps))
        return {};

    // The integer division counts the group gaps to the left of the step. With 20 px cells, step 5
    // starts at 1 * 2 + 5 * 20 + 1 = 103 and is 18 px wide.
    const float x = (float) (step / 4) * gap_w + (float) step * cell_w + inset;
    return { x, 0.0f, cell_w - 2.0f * inset, (float) getHeight() };
}

int SequencerStepModifierWidget::step_at (float x) const
{
    if (cell_w < 0.0f)
        return -1;

    // Searching the painted rectangles themselves keeps the hit test in line with the drawing,
    // including insets and group gaps.
    for (int i = 0; i < num_steps; ++i)
    {
        const auto bar = bar_rect (i);
        if (bar.getX() <= x && x < bar.getRight())
            return i;
    }

    return -1;
}

float SequencerStepModifierWidget::snap01 (float v) const
{
    // Snapping happens in plain units, because the interval is given in them. With a range of -12
    // to 12 and interval 1, 0.51 becomes 0.24, snaps to 0 and returns as 0.5. With the default
    // range the value passes through unchanged.
    const float plain = range.snapToLegalValue (range.convertFrom0to1 (finite_unit (v)));
    return finite_unit (range.convertTo0to1 (juce::jlimit (range.start, range.end, plain)));
}

namespace
{
/** The margin above and below the range that the value box on the grab keeps. */
float value_box_margin (float height, float bar_width, float grab_size, float box_fraction)
{
    // Half of what the box needs beyond half the grab's height, or 0 if the grab is large enough.
    // For a 30 px bar, 100 px height and grab_size 0.05: (9.9 - 2.5) * 0.5 = 3.7 px.
    return juce::jmax (0.0f, juce::jmax (0.0f, bar_width * box_fraction) - height * grab_size * 0.5f) * 0.5f;
}
} // namespace

float SequencerStepModifierWidget::usable_height() const
{
    const float height = (float) getHeight();
    if (! grab.shows_value() || cell_w < 0.0f)
        return height;
    // The margin is taken off at top and bottom, and a very short lane ends at 0 rather than below
    // it.
    return juce::jmax (0.0f,
                       height - 2.0f * value_box_margin (height, bar_rect (0).getWidth(), grab.grab_size, value_box_fraction));
}

bool SequencerStepModifierWidget::drags_by_interval() const
{
    if (! snapping || range.interval <= 0.0f)
        return false;
    const float intervals = (range.end - range.start) / range.interval;
    // 48 intervals need 48 * 6 = 288 px to be set by height. In 92.6 px each would get about 1.9
    // px, so the drag counts intervals instead. The answer depends on the current size and can
    // change with a resize.
    return intervals > 0.0f && usable_height() / intervals < pixels_per_interval;
}

float SequencerStepModifierWidget::value_at (float y) const
{
    const float height = (float) getHeight();
    float m = 0.0f, u = height;

    if (grab.shows_value() && cell_w >= 0.0f)
    {
        m = value_box_margin (height, bar_rect (0).getWidth(), grab.grab_size, value_box_fraction);
        u = juce::jmax (0.0f, height - 2.0f * m);
    }

    // y = m is the top of the range and y = m + u the bottom; presses beyond them clamp to 1 and
    // 0. With m = 3.7 and u = 92.6, y = 50 gives 0.5. A usable height of 0 would divide by zero,
    // so it gives 0 before snapping.
    const float v = u > 0.0f ? finite_unit (1.0f - (y - m) / u) : 0.0f;
    return snap01 (v);
}

float SequencerStepModifierWidget::value01 (int step) const
{
    // The nullptr branch makes the conditional yield a temporary shared_ptr, which the const
    // reference keeps alive until the function returns. A step without a parameter reads as 0.
    const auto& p = juce::isPositiveAndBelow (step, (int) params.size()) ? params[(size_t) step] : nullptr;
    return p != nullptr ? finite_unit (p->get_value01()) : 0.0f;
}

float SequencerStepModifierWidget::modulated01 (int step) const
{
    const auto& p = juce::isPositiveAndBelow (step, (int) params.size()) ? params[(size_t) step] : nullptr;
    return p != nullptr ? finite_unit (p->get_modulated_value01()) : 0.0f;
}

bool SequencerStepModifierWidget::is_selectable (int step) const
{
    const auto& p = juce::isPositiveAndBelow (step, (int) params.size()) ? params[(size_t) step] : nullptr;
    // Choice parameters and those that cannot be modulated can still be edited here, but they take
    // no selection and no selected colour.
    return p != nullptr && p->def.modulatable && ! p->def.is_choice();
}

LabeledSlider* SequencerStepModifierWidget::slider_of (int step) const
{
    return juce::isPositiveAndBelow (step, (int) hidden_sliders.size()) ? hidden_sliders[(size_t) step] : nullptr;
}

void SequencerStepModifierWidget::select_slider_of (int step)
{
    if (! is_selectable (step) || editor == nullptr)
        return;

    if (auto* slider = slider_of (step))
        if (auto group = editor->get_selection_group ("slider"))
            group->_the_selected.set (slider);
}

float SequencerStepModifierWidget::set_step_from_y (int step, float y)
{
    // A bad step writes nothing and returns 0; a valid step without a parameter still returns the
    // value of y, which mouseDrag needs for its shift edit.
    if (! juce::isPositiveAndBelow (step, num_steps))
        return 0.0f;

    const float v = value_at (y);

    if (juce::isPositiveAndBelow (step, (int) params.size()) && params[(size_t) step] != nullptr)
        params[(size_t) step]->value->set_value01_now (v);

    select_slider_of (step);
    return v;
}

bool SequencerStepModifierWidget::is_step_active (int step) const
{
    // visible_steps is set from outside as the lane's length, so num_steps is checked as well to
    // keep the array accesses of callers in range.
    if (step < 0 || step >= visible_steps || step >= num_steps)
        return false;

    if (sequencer != nullptr)
    {
        if (step >= sequencer->get_step_count() || ! sequencer->get_step_on (step))
            return false;

        const auto& prob = juce::isPositiveAndBelow (step, (int) sequencer->seq_prob.size()) ? sequencer->seq_prob[(size_t) step]
                                                                                             : nullptr;
        // The modulated probability counts, so modulation that pulls it down to 0 dims the step. A
        // missing probability parameter does not keep the step from playing.
        return prob == nullptr || prob->get_modulated_value01() > 0.0f;
    }

    const auto& state = juce::isPositiveAndBelow (step, (int) state_params.size()) ? state_params[(size_t) step] : nullptr;
    // Without a sequencer, a step that has no state parameter counts as on.
    return state == nullptr || state->get_bool();
}

juce::String SequencerStepModifierWidget::bar_colour_name (int step) const
{
    return juce::isPositiveAndBelow (step, num_steps) ? painted_bar_names[(size_t) step] : juce::String();
}

juce::String SequencerStepModifierWidget::grab_colour_name (int step) const
{
    return juce::isPositiveAndBelow (step, num_steps) ? painted_grab_names[(size_t) step] : juce::String();
}

//==============================================================================
void SequencerStepModifierWidget::mouseDown (const juce::MouseEvent& e)
{
    // A further press during a drag is ignored, so one end_transaction in mouseUp still matches
    // one begin_transaction.
    if (dragging)
        return;

    if (! getLocalBounds().toFloat().contains (e.position))
    {
        dragging = false;
        return;
    }

    dragging = true;
    if (undo_manager != nullptr)
        undo_manager->begin_transaction (undo_name);

    hovered_step = step_at (e.position.x);
    last_y = e.position.y;

    if (hovered_step >= 0 && e.mods.isLeftButtonDown())
    {
        if (drags_by_interval())
        {
            // Too short a lane to aim at a value: the press keeps the step's value and the drag
            // moves it from there.
            drag_origin_y = e.position.y;
            // Snapped first, so that adding whole intervals lands on legal values even when the
            // parameter sits between two of them.
            drag_origin_plain = range.snapToLegalValue (range.convertFrom0to1 (value01 (hovered_step)));
            select_slider_of (hovered_step);
        }
        else
        {
            set_step_from_y (hovered_step, e.position.y);
        }
        repaint();
    }
}

void SequencerStepModifierWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const int step = step_at (e.position.x);

    if (step < 0)
    {
        // In a gap the drag goes on without writing. last_y keeps the height last seen inside a
        // bar, so movement made over the gap counts once the next bar is reached.
        if (hovered_step != -1)
        {
            hovered_step = -1;
            repaint();
        }
        return;
    }

    hovered_step = step;
    const float y0 = last_y;
    last_y = e.position.y;
    float v = 0.0f, d = 0.0f;

    if (drags_by_interval())
    {
        // One interval per pixels_per_interval of the drag from the press; every step the
        // pointer crosses takes the dragged value.
        const float intervals = std::round ((drag_origin_y - e.position.y) / pixels_per_interval);
        // Upward movement is positive: 20 px up is 20 / 6 = 3.33, rounded to 3, so a drag that
        // began at 2 with interval 1 gives 5. Counting from the press rather than the last event
        // keeps rounding errors from adding up.
        const float plain = juce::jlimit (range.start, range.end, drag_origin_plain + intervals * range.interval);
        // Read before the write below, since the shift edit needs the difference between old and
        // new value.
        const float before = value01 (step);
        v = finite_unit (range.convertTo0to1 (plain));
        d = v - before;
        if (juce::isPositiveAndBelow (step, (int) params.size()) && params[(size_t) step] != nullptr)
            params[(size_t) step]->value->set_value01_now (v);
        select_slider_of (step);
        repaint();
    }
    else
    {
        v = set_step_from_y (step, e.position.y);
        // Here the change is that of the pointer since the last height inside a bar, both ends
        // snapped. In 100 px without a value box, moving from y = 40 to y = 30 gives 0.7 - 0.6 =
        // 0.1.
        d = v - value_at (y0);
    }

    if (e.mods.isShiftDown())
    {
        // The dragged step already has its value and is left out. The others are clamped one by
        // one, so a lane pushed against an end loses its relative spacing: 0.95 moved by 0.1 stops
        // at 1, and moving back by 0.1 gives 0.9.
        for (int i = 0; i < (int) params.size() && i < num_steps; ++i)
            if (i != step && params[(size_t) i] != nullptr)
                params[(size_t) i]->value->set_value01_now (finite_unit (params[(size_t) i]->get_value01() + d));
    }
}

void SequencerStepModifierWidget::mouseUp (const juce::MouseEvent& e)
{
    hovered_step = -1;
    last_y = -1.0f;

    if (! dragging)
        return;

    if (undo_manager != nullptr)
        undo_manager->end_transaction();

    dragging = false;

    if (getLocalBounds().toFloat().contains (e.position))
    {
        // The step under the release is selected, which may differ from the pressed one after a
        // drag across bars or a press in a gap.
        const int step = step_at (e.position.x);
        if (step >= 0 && is_selectable (step))
        {
            select_slider_of (step);
            repaint();
        }
    }
}

void SequencerStepModifierWidget::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! getLocalBounds().toFloat().contains (e.position))
        return;

    const int step = step_at (e.position.x);
    if (step < 0 || step >= (int) params.size() || params[(size_t) step] == nullptr)
        return;

    auto& p = *params[(size_t) step];
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    float v = p.get_value01();

    if (! snapping)
    {
        // With the default factor 0.1, a wheel delta of 0.25 moves the value by 0.025.
        v = finite_unit (v + delta * mouse_wheel_factor);
    }
    else
    {
        // A stepped lane moves by one interval per wheel event whatever the size of the delta; a
        // delta of 0 just snaps the present value.
        float plain = range.snapToLegalValue (range.convertFrom0to1 (finite_unit (v)));
        if (delta > 0.0f)
            plain += range.interval;
        else if (delta < 0.0f)
            plain -= range.interval;
        v = finite_unit (range.convertTo0to1 (juce::jlimit (range.start, range.end, plain)));
    }

    // Each wheel edit is an undo step of its own: without one it would join whatever step was
    // made last (a step switched on a moment before).
    if (undo_manager != nullptr && ! dragging)
        undo_manager->begin_transaction (undo_name);
    p.value->set_value01_now (v);
    // During a drag the wheel edit joins the transaction the press opened, which mouseUp closes;
    // ending it here would split that undo step.
    if (undo_manager != nullptr && ! dragging)
        undo_manager->end_transaction();
}

//==============================================================================
void SequencerStepModifierWidget::timerCallback()
{
    if (hovered_step >= 0 && is_selectable (hovered_step) && editor != nullptr)
    {
        auto group = editor->get_selection_group ("slider");
        auto* mine = slider_of (hovered_step);
        // The cast makes both sides the same base pointer type. A step without a slider gives
        // null, which matches an empty selection and leaves the hover in place.
        if (group != nullptr && group->get_selected() != static_cast<Selectable*> (mine))
        {
            hovered_step = -1;
            repaint();
        }
    }

    for (int i = 0; i < num_steps; ++i)
    {
        // Exact comparison works because both readers filter out NaN, which would differ from
        // itself and repaint on each tick. One difference is enough, as repaint covers the whole
        // widget.
        if (value01 (i) != last_values[(size_t) i] || modulated01 (i) != last_modulated[(size_t) i])
        {
            repaint();
            return;
        }
    }
}

void SequencerStepModifierWidget::paint (juce::Graphics& g)
{
    // Tries the layout once more if it has not been done or gave no finite size.
    if (cell_w < 0.0f)
        resized();

    const bool knobs = grab.style == "retro_poti";
    const bool pies = grab.style == "pie_segment";

    for (int i = 0; i < num_steps; ++i)
    {
        const auto bar = bar_rect (i);
        const bool active = is_step_active (i);
        NamedColour& back = active ? bar_clr_back : bar_clr_back_inact;

        // Later cases yield to earlier ones: an inactive step stays inactive even under the
        // pointer, the hovered step wins over the beat colour, and beats fall on steps 0, 4, 8 and
        // 12.
        NamedColour* bar_colour = &bar_clr_inactive;
        if (active && i == hovered_step && is_selectable (i))
            bar_colour = &bar_clr_selected;
        else if (active && show_beats > 0.5f && i % 4 == 0)
            bar_colour = &bar_clr_beat;
        else if (active)
            bar_colour = &bar_clr_active;

        const float value = value01 (i);
        const float modulated = modulated01 (i);
        // Stored while painting and not in the timer, so the timer keeps asking until a changed
        // value has really been drawn.
        last_values[(size_t) i] = value;
        last_modulated[(size_t) i] = modulated;

        NamedColour* grab_colour = active ? &grab_clr : &grab_clr_inactive;
        if (active && i == current_step)
            grab_colour = &crt_clr;

        painted_bar_names[(size_t) i] = bar_colour->name;
        painted_grab_names[(size_t) i] = grab_colour->name;

        const auto back_colour = back.colour();
        g.setColour (back_colour);
        g.fillRect (bar);

        // The knob and pie styles show the step's own value without the modulated one; any other
        // style name draws bars.
        if (knobs || pies)
            paint_knob (g, bar, bar_colour->colour(), grab_colour->colour(), value, pies);
        else
            paint_bars (g, i, bar, back_colour, bar_colour->colour(), grab_colour->colour(), value, modulated);
    }
}

void SequencerStepModifierWidget::paint_bars (juce::Graphics& g, int step, const juce::Rectangle<float>& bar, juce::Colour back,
                                              juce::Colour bar_colour, juce::Colour grab_colour, float value, float modulated)
{
    const float height = bar.getHeight();
    const float bar_width = bar.getWidth();
    float e = 0.0f, u = height;

    if (grab.shows_value())
    {
        const float h = bar_width * value_box_fraction * 0.5f;
        // Room for half the box is kept at both ends. A 30 px bar 100 px high has h = 4.95 and u =
        // 90.1. If the lane is just 6 px high, e shrinks to 1.05 and u to 0 instead of going
        // negative.
        e = juce::jmin (juce::jmax (height - h, 0.0f), h);
        u = juce::jmax (height - h, 0.0f) - e;
    }

    g.setColour (bar_colour);
    // The bar hangs on its lower edge: without a value box, 100 px high and modulated 0.25, it
    // fills from 75 to 100.
    const float top = e + (1.0f - modulated) * u;
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (bar.getX(), top, bar.getRight(), e + u));

    const float thickness = grab.grab_size * u;
    // Dividing by 1 + grab_size shortens the travel so that the grab stays near the bar's lower
    // end at value 0: with u = 100 and grab_size 0.05 it starts at 95.2 instead of 100.
    const float grab_y = e + (1.0f - value) * u / (1.0f + grab.grab_size);
    const float spacer = bar_width * grab_spacer;
    g.setColour (grab_colour);
    g.fillRect (juce::Rectangle<float> (bar.getX() + spacer, grab_y, bar_width - 2.0f * spacer, thickness));

    const float plain = juce::isPositiveAndBelow (step, (int) params.size()) && params[(size_t) step] != nullptr
                          ? params[(size_t) step]->to_real (value)
                          : value;

    if (grab.shows_value())
    {
        grab.paint_grab (g, bar, grab_y + thickness * 0.5f, thickness, plain, back, grab_colour, grab_colour);
    }
    else if (step == hovered_step)
    {
        // Only the hovered step shows its value, in a box at the top of its cell.
        auto shown = grab;
        // Set on a copy. Switching it on in grab itself would make shows_value report true and
        // change the margins that value_at and usable_height work with.
        shown.show_value_on_grab = 1.0f;
        const float q = bar_width * value_box_fraction;
        shown.paint_grab (g, bar, q * 0.5f, juce::jmax (1.0f, thickness), plain, back, grab_colour, grab_colour);
    }
}

void SequencerStepModifierWidget::paint_knob (juce::Graphics& g, const juce::Rectangle<float>& bar, juce::Colour bar_colour,
                                              juce::Colour grab_colour, float value, bool pie)
{
    const float d = juce::jmin ((float) getHeight(), cell_w) * grab.grab_size;
    // Written as a negated comparison so that a NaN diameter also ends here.
    if (! (d > 0.0f))
        return;

    const juce::Point<float> centre (bar.getX() + cell_w * 0.5f, (float) getHeight() * 0.5f);
    const auto disc = juce::Rectangle<float> (d, d).withCentre (centre);
    // The pointer is drawn straight down and then turned clockwise about the centre; value 0.25
    // turns it by 90 degrees, to point left.
    const auto turn = juce::AffineTransform::rotation (pointer_angle (value), centre.x, centre.y);

    if (pie)
    {
        juce::Path segment;
        // JUCE measures pie angles clockwise from twelve o'clock, so pi starts the segment at the
        // bottom, where the pointer also starts. Value 0.25 fills from six to nine o'clock.
        segment.addPieSegment (disc, juce::MathConstants<float>::pi, juce::MathConstants<float>::pi + pointer_angle (value),
                               0.0f);
        g.setColour (bar_colour);
        g.fillPath (segment);

        juce::Path pointer;
        pointer.startNewSubPath (centre);
        pointer.lineTo (centre.x, disc.getBottom());
        g.setColour (grab_colour);
        g.strokePath (pointer, juce::PathStrokeType (1.0f), turn);
        return;
    }

    g.setColour (bar_colour);
    g.fillEllipse (disc);

    juce::Path pointer;
    // The line leaves the middle of the knob free: with d = 20 it runs from 4 to 10 px below the
    // centre before it is turned.
    pointer.startNewSubPath (centre.x, centre.y + 0.2f * d);
    pointer.lineTo (centre.x, disc.getBottom());
    g.setColour (grab_colour);
    g.strokePath (pointer, juce::PathStrokeType (2.0f), turn);
}

} // namespace tessaron
