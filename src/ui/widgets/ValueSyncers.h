#pragma once

#include "foundation/signals/Signal.h"
#include "params/FloatValue.h"
#include "params/PluginParam.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/Syncable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class SliderWidget;

/** Watches one FloatValue and republishes its changes on the message thread as plain values.

    It never subscribes to the value's change signal: host automation emits that signal on the
    audio thread, where a subscription would allocate, lock and walk a list that this thread
    edits. Instead the shared ticker looks at the value every 33 ms and delivers a changed
    value01; undo, preset loads and automation all arrive that way. A value that keeps a count
    of its stores is read only when the count moved, so an idle editor reads none. The syncer's own
    writes update the delivered value, so they never come back. */
class FloatValueSyncer : public juce::AsyncUpdater, public virtual Receiver
{
public:
    static constexpr int poll_period_ms = SharedTicker::period_ms;

    FloatValueSyncer (std::shared_ptr<FloatValue> value, juce::UndoManager* undo_manager);
    ~FloatValueSyncer() override;

    /** Message thread: delivers at once. Any other thread: stores the value and triggers one
        asynchronous delivery of the latest value. */
    void on_value01_changed (float value01);
    void handleAsyncUpdate() override;

    /** Reads the value now and delivers it when its value01 differs from the last one. */
    void poll();

    /** Opens the undo transaction named after the value, then the value's gesture. */
    void begin_gesture();
    /** The value's gesture end, then the transaction's. */
    void end_gesture();

    /** Writes a plain value when its value01 differs from the value's (NaN counts). */
    void set_value (float plain);
    void set_value_with_gesture (float plain);

    /** The value01 of a plain value through the value's range (snap, then to 0..1). */
    float to_value01 (float plain) const { return float_value->plain_to_value01 (plain); }

    std::shared_ptr<FloatValue> float_value;
    juce::UndoManager* undo_manager = nullptr;
    std::atomic<float> last_value01 { 0.0f };
    Signal<float> _on_float_value_changed { "FloatValueSyncer::_on_float_value_changed" };

private:
    void write (float value01);

    // The value's store count at the last poll that read it (while counted).
    uint32_t seen_count = 0;
    bool counted = false;
};

/** Binds one slider to one FloatValue: the slider shows the value, a drag writes it inside one
    gesture and one undo transaction, and changes from elsewhere move the slider without being
    written back. */
class SliderSyncer : public juce::Slider::Listener, public virtual Receiver
{
public:
    SliderSyncer (std::shared_ptr<FloatValue> value, SliderWidget* slider, juce::UndoManager* undo_manager);
    ~SliderSyncer() override;

    void on_value (float plain);

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    /** A gesture of the syncer's own (a key step, a screen-reader value); the drag handlers
        use the same two. */
    void begin_gesture();
    void end_gesture();

    SliderWidget* slider = nullptr;
    FloatValueSyncer value_syncer;
    bool writing = false;
    bool in_gesture = false;
};

/** Binds one button to one FloatValue: on above 0.5; a click writes 1 or 0 in one transaction. */
class ButtonSyncer : public juce::Button::Listener, public virtual Receiver
{
public:
    ButtonSyncer (std::shared_ptr<FloatValue> value, juce::Button* button, juce::UndoManager* undo_manager);
    ~ButtonSyncer() override;

    void on_value (float plain);
    void buttonClicked (juce::Button*) override;

    juce::Button* button = nullptr;
    FloatValueSyncer value_syncer;
    bool writing = false;
};

/** The binding part that every bindable button embeds. */
class SyncableButton : public Syncable
{
public:
    SyncableButton (juce::Button* button, Layoutable* owner);

    void sync (std::shared_ptr<PluginParam> param, juce::UndoManager* undo_manager) override;

    std::shared_ptr<ButtonSyncer> syncer;
    std::shared_ptr<PluginParam> param;
    juce::Button* button = nullptr;
    Layoutable* owner = nullptr;
};

/** Sets a flag for a scope and puts its previous value back on every exit. */
class ScopedFlag
{
public:
    explicit ScopedFlag (bool& f)
        : flag (f),
          previous (f)
    {
        flag = true;
    }
    ~ScopedFlag() { flag = previous; }

    ScopedFlag (const ScopedFlag&) = delete;
    ScopedFlag& operator= (const ScopedFlag&) = delete;

private:
    bool& flag;
    bool previous;
};

} // namespace tessaron
