/*
 * Keeps a FloatValue and a slider or button in step in both directions. Changes of the value are
 * found by a poll on the shared ticker and sent out as plain values, which the slider and button
 * syncers put on their control while a writing flag blocks the control's callback. Changes made on
 * the control go back through write, with drags and clicks enclosed in a gesture and an undo
 * transaction. last_value01 serves both directions: it holds what was last reported or written, so
 * the poll does not echo it.
 */
#include "ui/widgets/ValueSyncers.h"

#include "state/VoskUndoManager.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <cmath>

namespace tessaron
{

namespace
{
bool differs (float a, float b)
{
    // NaN counts as different even from itself, so it is passed on and never taken for unchanged.
    return a != b || std::isnan (a) || std::isnan (b);
}
} // namespace

FloatValueSyncer::FloatValueSyncer (std::shared_ptr<FloatValue> value, juce::UndoManager* undo)
    : float_value (std::move (value)),
      undo_manager (undo)
{
    if (float_value != nullptr)
    {
        // Starting from the current value keeps the first poll from reporting a change that did
        // not happen. A null value is never added to the ticker, and the other methods return
        // early for it.
        last_value01.store (float_value->get_value01());
        SharedTicker::instance().add (this, [this] { poll(); });
    }
}

FloatValueSyncer::~FloatValueSyncer()
{
    // The ticker's callback captures this, so it has to go before the object does; a queued update
    // is cancelled for the same reason.
    SharedTicker::instance().remove (this);
    cancelPendingUpdate();
    Receiver::disconnect();
}

void FloatValueSyncer::on_value01_changed (float value01)
{
    last_value01.store (value01);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // On the message thread the value is delivered at once, and a queued update is dropped
        // because it would deliver the same value again.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        // Off the message thread, triggers that pile up merge into one update. It reads
        // last_value01 on delivery, so 0.2 followed quickly by 0.5 can be reported as 0.5 alone.
        triggerAsyncUpdate();
    }
}

void FloatValueSyncer::handleAsyncUpdate()
{
    if (float_value == nullptr)
        return;

    _on_float_value_changed.emit (float_value->value01_to_plain (last_value01.load()));
}

void FloatValueSyncer::poll()
{
    if (float_value == nullptr)
        return;

    // A value not stored since the last look is not read again.
    uint32_t count = 0;
    // The count is read before the value: a store landing between the two reads shows up as a new
    // count at the next poll. Without a count to read, the value itself is compared on every poll.
    if (float_value->read_change_count (count))
    {
        // counted marks that seen_count holds a real reading; before the first one, an equal
        // number proves nothing.
        if (counted && count == seen_count)
            return;

        seen_count = count;
        counted = true;
    }

    const float now = float_value->get_value01();

    if (differs (now, last_value01.load()))
        on_value01_changed (now);
}

void FloatValueSyncer::begin_gesture()
{
    if (float_value == nullptr)
        return;

    // The transaction opens before the value's gesture, so changes made in the gesture fall inside
    // it. A plain juce::UndoManager only starts a new transaction, and with no manager just the
    // gesture runs.
    if (auto* vosk = dynamic_cast<VoskUndoManager*> (undo_manager))
        vosk->begin_transaction (float_value->undo_text);
    else if (undo_manager != nullptr)
        undo_manager->beginNewTransaction (float_value->undo_text);

    float_value->begin_gesture();
}

void FloatValueSyncer::end_gesture()
{
    if (float_value == nullptr)
        return;

    // The reverse of begin_gesture: the gesture ends first, then the transaction. A plain
    // juce::UndoManager has no end call and keeps its transaction until the next one begins.
    float_value->end_gesture();

    if (auto* vosk = dynamic_cast<VoskUndoManager*> (undo_manager))
        vosk->end_transaction();
}

void FloatValueSyncer::write (float value01)
{
    // An unchanged value is not written. float_value must not be null here; set_value checks that
    // first.
    if (! differs (value01, float_value->get_value01()))
        return;

    // What the syncer wrote is what it shows: the next poll must not hand it back.
    last_value01.store (value01);
    float_value->set_value01_now (value01);
}

void FloatValueSyncer::set_value (float plain)
{
    if (float_value != nullptr)
        write (to_value01 (plain));
}

void FloatValueSyncer::set_value_with_gesture (float plain)
{
    // For a change made in one step, such as a button click, which has no drag to open and close
    // the gesture.
    begin_gesture();
    set_value (plain);
    end_gesture();
}

// ------------------------------------------------------------------------------------------------

namespace
{
/** A double range that answers through the value's float range, so a skewed or stepped
        parameter keeps its own conversions on the slider. */
juce::NormalisableRange<double> delegating_range (const std::shared_ptr<FloatValue>& value)
{
    const auto& r = value->get_range();
    // A copy shared by the three conversion functions, so they depend neither on the value nor on
    // the reference r. Later changes to the value's own range are not picked up.
    auto shared = std::make_shared<juce::NormalisableRange<float>> (r);

    // The caller's ends are written into the copy before each conversion, while its skew, interval
    // and any custom functions stay as they were.
    auto with_ends = [shared] (double start, double end) -> juce::NormalisableRange<float>& {
        shared->start = (float) start;
        shared->end = (float) end;
        return *shared;
    };

    juce::NormalisableRange<double> range ((double) r.start, (double) r.end,
                                           [with_ends] (double start, double end, double v01) {
        return (double) with_ends (start, end).convertFrom0to1 ((float) v01);
    },
                                           [with_ends] (double start, double end, double plain) {
        return (double) with_ends (start, end).convertTo0to1 ((float) plain);
    },
        [with_ends] (double start, double end, double plain) {
        return (double) with_ends (start, end).snapToLegalValue ((float) plain);
        });
    // The constructor taking functions does not set these three, so they are copied for code that
    // reads them directly. Conversions go through the functions, so the skew is not applied twice.
    range.interval = (double) r.interval;
    range.skew = (double) r.skew;
    range.symmetricSkew = r.symmetricSkew;
    return range;
}
} // namespace

SliderSyncer::SliderSyncer (std::shared_ptr<FloatValue> value, SliderWidget* s, juce::UndoManager* undo)
    : slider (s),
      value_syncer (value, undo)
{
    value_syncer._on_float_value_changed.connect (this, [this] (float plain) { on_value (plain); });

    // Both functions hold their own share of the value and not this syncer, so they keep working
    // on the slider after the syncer is gone. value and slider must not be null here.
    slider->valueFromTextFunction = [value] (const juce::String& text) { return (double) value->text_to_value (text); };
    slider->textFromValueFunction = [value] (double v) { return value->value_to_text ((float) v); };

    // A double click, or a single click with Alt held, returns the slider to the value's default.
    slider->setDoubleClickReturnValue (true, (double) value->value01_to_plain (value->get_default_value01()),
                                       juce::ModifierKeys::altModifier);
    slider->setNormalisableRange (delegating_range (value));
    slider->valueChanged();
    // Set after the range, which would otherwise limit it to the old ends. It sends no
    // notification, and the listener is added only afterwards, so setting up writes nothing back.
    slider->setValue ((double) value->get_value(), juce::dontSendNotification);

    slider->removeListener (this);
    slider->addListener (this);

    // Holding Shift, Ctrl or Alt while dragging swaps between absolute and velocity-based
    // movement.
    slider->setVelocityModeParameters (1.0, 1, 0.0, true,
                                       juce::ModifierKeys::Flags (juce::ModifierKeys::shiftModifier
                                                                  | juce::ModifierKeys::ctrlModifier
                                                                  | juce::ModifierKeys::altModifier));
}

SliderSyncer::~SliderSyncer()
{
    Receiver::disconnect();

    // Replaced or destroyed mid-drag: the gesture and transaction this syncer began end here.
    if (in_gesture)
        end_gesture();

    if (slider != nullptr)
        slider->removeListener (this);
}

void SliderSyncer::on_value (float plain)
{
    // The notification has to be synchronous: it reaches sliderValueChanged while the flag is
    // still set, and an asynchronous one would come after the scope and write the value back.
    ScopedFlag scope (writing);
    slider->setValue ((double) plain, juce::sendNotificationSync);
}

void SliderSyncer::sliderValueChanged (juce::Slider*)
{
    // Movement with the right button held is not written to the value either.
    if (writing || juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return;

    value_syncer.set_value ((float) slider->getValue());
}

void SliderSyncer::begin_gesture()
{
    // in_gesture keeps begin and end paired: a second begin, or an end without a begin, does
    // nothing.
    if (in_gesture)
        return;

    in_gesture = true;
    value_syncer.begin_gesture();
}

void SliderSyncer::end_gesture()
{
    if (! in_gesture)
        return;

    in_gesture = false;
    value_syncer.end_gesture();
}

void SliderSyncer::sliderDragStarted (juce::Slider*)
{
    begin_gesture();
}

void SliderSyncer::sliderDragEnded (juce::Slider*)
{
    end_gesture();
}

// ------------------------------------------------------------------------------------------------

ButtonSyncer::ButtonSyncer (std::shared_ptr<FloatValue> value, juce::Button* b, juce::UndoManager* undo)
    : button (b),
      value_syncer (value, undo)
{
    // Set before this syncer listens to the button, so the starting state is not written back as a
    // click.
    button->setToggleState (value->get_value01() > 0.5f, juce::sendNotification);
    value_syncer._on_float_value_changed.connect (this, [this] (float plain) { on_value (plain); });
    button->removeListener (this);
    button->addListener (this);
}

ButtonSyncer::~ButtonSyncer()
{
    Receiver::disconnect();

    if (button != nullptr)
        button->removeListener (this);
}

void ButtonSyncer::on_value (float plain)
{
    ScopedFlag scope (writing);
    const bool on = plain > 0.5f;

    // Changing the toggle state with a notification also reaches buttonClicked, where the writing
    // flag stops it. Exactly 0.5 counts as off.
    if (button->getToggleState() != on)
        button->setToggleState (on, juce::sendNotificationSync);
}

void ButtonSyncer::buttonClicked (juce::Button*)
{
    if (writing)
        return;

    // Writes the state the button holds after the click, as plain 1 or 0, in a gesture and
    // transaction of its own.
    value_syncer.set_value_with_gesture (button->getToggleState() ? 1.0f : 0.0f);
}

// ------------------------------------------------------------------------------------------------

SyncableButton::SyncableButton (juce::Button* b, Layoutable* o)
    : Syncable (*o),
      button (b),
      owner (o)
{
}

void SyncableButton::sync (std::shared_ptr<PluginParam> p, juce::UndoManager* undo_manager)
{
    param = p;
    synced_param = p;

    if (param == nullptr)
        return;

    sync_id = param->def.id;
    syncer = std::make_shared<ButtonSyncer> (param->value, button, undo_manager);

    // An empty description leaves the owner's present tooltip in place.
    if (param->def.description.isNotEmpty())
        owner->set_tooltip (param->def.description);
}

} // namespace tessaron
