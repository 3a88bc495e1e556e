/*
 * Draws a modulation-depth knob, handles its keys, drags and screen-reader input, and ties it to
 * the modulation that leads from one source to the selected slider. A user's change enters through
 * valueChanged(), goes to the base class and then to _value, where ATVSyncer listens and adds a
 * modulation if there is none. In the other direction, selection and registry signals lead to
 * ATVSyncer::refresh(), which binds or releases the base class's syncer and sets value and enabled
 * state. Keyboard, focus and syncer code share the undo manager's open transaction;
 * key_transaction_open marks it as the keyboard's to close.
 */
#include "ui/widgets/sliders/ATVSlider.h"

#include "foundation/app/TheLog.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/ModulationRegistry.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/kit/FramePainter.h"
#include "ui/widgets/sliders/LabeledSlider.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** A layout value as a proportion of the drawing: NaN and anything outside 0..1 is held in. */
float proportion (float v)
{
    // Infinities count as invalid and give 0 as NaN does, while a finite 1.7 gives 1 and -0.2
    // gives 0.
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

// Returns the sign of the step, or 0 for a key that is not an arrow, which keyPressed() takes as
// "not mine".
int arrow_direction (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return 1;

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return -1;

    return 0;
}
} // namespace

ATVSlider::ATVSlider (PluginUi* editor_ui)
    : SliderWidget (editor_ui, nullptr)
{
    _is_enabled.set (isEnabled());
    _is_enabled._on_change.connect (this, [this] (bool on) { setEnabled (on); });
    // valueChanged() writes _value, which calls back here, so the comparison stops the echo. It is
    // made in float because a double 0.1 differs from 0.1f and would otherwise set the slider
    // again to the rounded number.
    _value._on_change.connect (this, [this] (float v) {
        if (v != (float) getValue())
            setValue ((double) v, juce::sendNotificationAsync);
    });

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // An interval of 0 makes the range continuous, so getInterval() gives no usable key step.
    setRange (-1.0, 1.0, 0.0);

    add_float_param ("dot", &dot);
    add_float_param ("ring", &ring);
    add_string_param ("symb_clr", &disabled_clr.name);

    pie_clr.resolve();
    zero_clr.resolve();
    disabled_clr.resolve();

    key_idle.fire = [this] { end_key_transaction(); };

    setWantsKeyboardFocus (true);
    setAccessible (true);
}

ATVSlider::~ATVSlider()
{
    key_idle.stopTimer();
    // The depth's syncer goes first: a drag still running ends its gesture there.
    SliderWidget::syncer.reset();
    syncer.reset();
}

VoskUndoManager* ATVSlider::get_undo_manager() const
{
    return syncer != nullptr ? syncer->undo_manager : nullptr;
}

void ATVSlider::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const float s = side * proportion (size);
    const auto square = juce::Rectangle<float> (s, s).withCentre (bounds.getCentre());

    const bool enabled = _is_enabled.get();
    juce::Colour colour = enabled ? zero_clr.colour() : disabled_clr.colour();

    // Hover changes the dot and ring only while the knob is enabled; the disabled colour wins
    // otherwise.
    if (enabled && observer.hovered.get())
        colour = juce::Colour (ColourRegistry::get_or_default ("atv_hoovered", NamedColour::missing_red));

    g.setColour (colour);
    const float dot_d = proportion (dot) * s;
    g.fillEllipse (juce::Rectangle<float> (dot_d, dot_d).withCentre (square.getCentre()));

    const float thick = proportion (ring) * s;
    // The stroke is centred on its path, so the diameter is reduced by one thickness to keep the
    // ring inside the square. With s = 100 and ring = 0.05 the stroke is 5 wide on a diameter of
    // 95, reaching from 90 to 100.
    const float ring_d = (1.0f - proportion (ring)) * s;
    g.drawEllipse (juce::Rectangle<float> (ring_d, ring_d).withCentre (square.getCentre()), thick);

    const float v = (float) getValue();

    if (enabled && v != 0.0f && std::isfinite (v))
    {
        const float pi = juce::MathConstants<float>::pi;
        // Angles run clockwise from twelve o'clock, and the smaller one is kept in `from`. A value
        // of 0.5 fills 0 to pi/2 on the right; -0.5 fills -pi/2 to 0 on the left.
        const float from = v > 0.0f ? 0.0f : v * pi;
        const float to = v > 0.0f ? v * pi : 0.0f;

        juce::Path pie;
        pie.addPieSegment (square, from, to, 0.0f);
        g.setColour (pie_clr.colour());
        g.fillPath (pie);
    }

    paint_frame (*this, g, *this);
}

bool ATVSlider::keyPressed (const juce::KeyPress& key)
{
    const int direction = arrow_direction (key);
    const auto mods = key.getModifiers();
    auto* undo = get_undo_manager();

    // The keyboard's transaction is begun before the first step, so that step joins it and not
    // whatever was done before.
    if (direction != 0)
    {
        // Skipped when someone else's transaction is open, so the steps join that one. Once the
        // flag is set, repeats of a held arrow add to the same transaction and are undone
        // together.
        if (undo != nullptr && undo->transaction_open == 0 && ! key_transaction_open)
        {
            undo->beginNewTransaction (key_transaction_name);
            key_transaction_open = true;
        }

        // Each arrow press restarts the countdown, so it runs from the last press and not from the
        // first.
        key_idle.startTimer (key_transaction_idle_ms);
    }

    bool consumed = false;

    if (! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && direction != 0)
    {
        // The screen reader's step (the knob is always accessible); the framework makes the
        // handler only once the knob is in a window.
        const double step = isAccessible() ? 0.01 : getInterval();
        const double change = direction * step;

        // A zero change leaves the key unconsumed. At the end of the range the change is not zero:
        // up at 1.0 asks for 1.01, the slider clamps it to 1, and the key still counts as
        // consumed.
        if (! juce::approximatelyEqual (change, 0.0))
        {
            // One gesture of the depth per step; the undo grouping is the keyboard's.
            auto bound = SliderWidget::syncer;
            // `bound` keeps the syncer alive through setValue(), which may rebind the knob, so the
            // gesture ends on the same depth it began on. Without a modulation both are null and
            // no gesture is made here.
            auto depth = bound != nullptr ? bound->value_syncer.float_value : nullptr;
            const bool was_open = undo != nullptr && undo->transaction_open != 0;

            if (depth != nullptr)
                depth->begin_gesture();

            // Has to be synchronous: valueChanged(), and through it ATVSyncer::on_knob_value(),
            // must have run before the gesture ends and before transaction_open is compared with
            // was_open below.
            setValue (getValue() + change, juce::sendNotificationSync);

            if (depth != nullptr)
                depth->end_gesture();

            // A step that created the modulation began its transaction: it ends with the keys'.
            if (undo != nullptr && ! was_open && undo->transaction_open != 0)
                key_transaction_open = true;

            consumed = true;
        }
    }

    return consumed;
}

// Ends the keyboard's transaction on a key release without waiting for the idle timer. Returning
// false leaves the event for other handlers.
bool ATVSlider::keyStateChanged (bool is_key_down)
{
    if (! is_key_down && key_transaction_open)
        end_key_transaction();

    return false;
}

void ATVSlider::end_key_transaction()
{
    key_idle.stopTimer();

    if (! key_transaction_open)
        return;

    // Cleared before the undo manager is called, so a nested call returns at the test above. It is
    // cleared even when there is no undo manager.
    key_transaction_open = false;

    if (auto* undo = get_undo_manager())
    {
        if (undo->transaction_open != 0)
            undo->end_transaction();

        // Later edits start a transaction of their own instead of joining the keys'.
        undo->beginNewTransaction();
    }
}

void ATVSlider::focusGained (FocusChangeType cause)
{
    // Closes a transaction left open by something other than the keyboard, such as the one
    // on_knob_value() begins. The keyboard's own is left to key release or the idle timer.
    if (auto* undo = get_undo_manager(); undo != nullptr && undo->transaction_open != 0 && ! key_transaction_open)
        undo->end_transaction();

    SliderWidget::focusGained (cause);
}

void ATVSlider::focusLost (FocusChangeType cause)
{
    if (auto* undo = get_undo_manager(); undo != nullptr && undo->transaction_open != 0 && ! key_transaction_open)
        undo->end_transaction();

    SliderWidget::focusLost (cause);
}

void ATVSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // The listener set up in the constructor moves the slider to 0. ATVSyncer ignores a 0, so a
    // double click on an unbound knob adds no modulation.
    _value.set (0.0f);
    on_double_click.emit();
}

void ATVSlider::startedDragging()
{
    // Set before the signal so that listeners already see is_dragging() as true; refresh() also
    // relies on it when a modulation appears mid-drag.
    dragging = true;
    on_drag_start.emit();
}

void ATVSlider::stoppedDragging()
{
    dragging = false;
    on_drag_stop.emit();
}

void ATVSlider::valueChanged()
{
    // The base class handles the new value before _value's listeners do, among them
    // on_knob_value(), which may change the binding.
    SliderWidget::valueChanged();
    _value.set ((float) getValue());
}

std::unique_ptr<juce::AccessibilityHandler> ATVSlider::createAccessibilityHandler()
{
    return std::make_unique<AtvAccessibilityHandler> (*this);
}

// ------------------------------------------------------------------------------------------------

void AtvAccessibilityHandler::ValueInterface::setValue (double value)
{
    // Sends drag start now and drag end when it leaves scope. The synchronous set therefore runs
    // while is_dragging() is true, and a modulation it creates gets its gesture opened in
    // refresh().
    const juce::Slider::ScopedDragNotification drag (slider);
    slider.setValue (value, juce::sendNotificationSync);
}

AtvAccessibilityHandler::AtvAccessibilityHandler (ATVSlider& slider)
    : juce::AccessibilityHandler (slider, juce::AccessibilityRole::slider,
                                  juce::AccessibilityActions()
                                      .addAction (juce::AccessibilityActionType::showMenu,
                                                  [&slider] { slider.observer._on_right_mouse_down.emit(); }),
                                  juce::AccessibilityHandler::Interfaces { std::make_unique<ValueInterface> (slider) })
{
}

// ------------------------------------------------------------------------------------------------

ATVSyncer::ATVSyncer (juce::String source_uuid, const SharedProperty<Selectable*>& selected,
                      std::shared_ptr<ModulationRegistry> modulations, ATVSlider* knob, VoskUndoManager* undo)
    : mod_src_uuid (std::move (source_uuid)),
      selection (selected),
      registry (std::move (modulations)),
      slider (knob),
      undo_manager (undo)
{
    // Only logged: on_knob_value() asks again before it adds anything, so a source that turns up
    // later still works.
    if (! source_exists())
        log_static ("ATVSyncer::ctor with non-xisting ModSrc " + mod_src_uuid);

    if (registry != nullptr)
    {
        registry->_on_modulation_added.connect (this, [this] (juce::String src, juce::String dst) {
            on_modulation_changed (src, dst);
        });
        registry->_on_modulation_removed.connect (this, [this] (juce::String src, juce::String dst) {
            on_modulation_changed (src, dst);
        });
    }

    selection._on_change_trigger.connect (this, [this] { on_selection_changed(); });

    if (slider != nullptr)
        slider->_value._on_change.connect (this, [this] (float v) { on_knob_value (v); });

    // Brings the knob in line with the current selection, since the signals above only tell of
    // later changes.
    on_selection_changed();
}

ATVSyncer::~ATVSyncer()
{
    // The connected lambdas use this object's members, so they are cut off here, before those
    // members are destroyed.
    Receiver::disconnect();
}

bool ATVSyncer::source_exists() const
{
    auto* provider = registry != nullptr && registry->hub != nullptr ? registry->hub->mod_src_provider : nullptr;
    return provider != nullptr && provider->has_mod_src (mod_src_uuid);
}

void ATVSyncer::on_selection_changed()
{
    // Reset first, so that an empty selection, another kind of component or an unbound slider all
    // leave no destination.
    dest_id = invalid_dest;

    // Only a labelled slider bound to a value names a destination.
    if (auto* labeled = dynamic_cast<LabeledSlider*> (selection.get()))
        if (labeled->param_object_id.isNotEmpty())
            dest_id = labeled->param_object_id;

    refresh();
}

// The destination is not compared: refresh() looks up the current pair itself, so a change on
// another destination of this source only repeats the lookup.
void ATVSyncer::on_modulation_changed (const juce::String& src, const juce::String&)
{
    if (src == mod_src_uuid)
        refresh();
}

// Three outcomes: no destination disables the knob at 0; a destination without a modulation
// enables it unbound at 0, so that turning it can create one; an existing modulation binds it to
// that depth. Safe to repeat is not assumed of a gesture: one is opened only when the binding has
// changed.
void ATVSyncer::refresh()
{
    if (slider == nullptr)
        return;

    bool enabled = false;

    if (dest_id != invalid_dest && registry != nullptr)
    {
        if (registry->has_modulation (mod_src_uuid, dest_id))
        {
            auto depth = registry->get_depth_param (mod_src_uuid, dest_id);
            auto before = slider->SliderWidget::syncer;
            slider->bind_value (depth, undo_manager);
            auto now = slider->SliderWidget::syncer;

            // Bound mid-drag (the drag that created the modulation): the new depth's gesture
            // begins now, so the drag's end closes a gesture that was opened. Only the value's
            // gesture: this runs inside the addition's undoable step, whose name a transaction
            // begun here would take; the drag's transaction is begun after the addition.
            if (now != nullptr && now != before && slider->is_dragging() && ! now->in_gesture)
            {
                now->in_gesture = true;
                now->value_syncer.float_value->begin_gesture();
            }

            // The knob's own record of its value follows what the binding showed.
            slider->_value.set ((float) slider->getValue());
        }
        else
        {
            // The binding is released before the knob shows 0; otherwise that 0 could be written
            // into the depth that was bound until now.
            slider->SliderWidget::syncer.reset();
            set_knob_value (0.0f);
        }

        enabled = true;
    }
    else
    {
        slider->SliderWidget::syncer.reset();
        set_knob_value (0.0f);
    }

    slider->_is_enabled.set (enabled);
}

void ATVSyncer::set_knob_value (float v)
{
    slider->_value.set (v);
    // The slider is set directly too, so it does not depend on _value reporting a change.
    slider->setValue ((double) v, juce::sendNotificationAsync);
}

void ATVSyncer::on_knob_value (float v)
{
    // A 0 comes from resets such as set_knob_value (0) and must not create a modulation.
    if (v == 0.0f || registry == nullptr || dest_id == invalid_dest)
        return;

    // An existing modulation gets its value through the bound depth syncer, so there is nothing to
    // add.
    if (registry->has_modulation (mod_src_uuid, dest_id))
        return;

    if (! source_exists())
    {
        log_static_error ("ATVSyncer wants to create modulation for non-existing ModSrc=" + mod_src_uuid);
        return;
    }

    registry->add_modulation (mod_src_uuid, dest_id, v);

    // A key step that led here finds this transaction open afterwards and takes it over, to be
    // closed by end_key_transaction().
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Change mod-depth : " + mod_src_uuid + " => " + dest_id);
}

} // namespace tessaron
