/*
 * Tests the signals ComponentObserver sends when a component is pressed, released, dragged,
 * hovered, shown or given a new parent. The tests call the observer's mouse callbacks directly
 * with made-up events, and Recorder turns the signals into a list of names, so that order and
 * repetition can be compared as one string. HeldButtons sets the global button state that a press
 * is made under. Two tests delete the component from inside a handler, after which the observer
 * must send nothing more.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/layout/ComponentObserver.h"
#include "ui/framework/layout/Layouts.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::Box;
using Observer = test::EditorFixture;
using test::mouse_event;

/** Holds the framework's current mouse buttons for its lifetime. */
struct HeldButtons
{
    // The modifiers are a static of JUCE shared by the whole process, so the old value is saved
    // here and put back by the destructor, even if a test returns early.
    explicit HeldButtons (int flags)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }

    ~HeldButtons() { juce::ModifierKeys::currentModifiers = saved; }

    juce::ModifierKeys saved;
};

/** Writes the name of every signal of an observer as it arrives. */
struct Recorder : Receiver
{
    explicit Recorder (ComponentObserver& o)
    {
        // Makes a handler that adds a fixed name. The name is kept as a bare pointer, which is
        // fine for string literals, and `this` is captured, so a connected Recorder must stay
        // where it is.
        auto note = [this] (const char* name) { return [this, name] { events.add (name); }; };
        o._on_mouse_down.connect (this, note ("_on_mouse_down"));
        o._on_left_mouse_down.connect (this, note ("_on_left_mouse_down"));
        o._on_right_mouse_down.connect (this, note ("_on_right_mouse_down"));
        o.mouse_down.connect (this, [this] (const juce::MouseEvent&) { events.add ("mouse_down"); });
        // `pressed` and `hovered` are values with a change signal, so their entries also record
        // the new value.
        o.pressed._on_change.connect (this, [this] (bool v) { events.add (v ? "pressed true" : "pressed false"); });
        o.mouse_up.connect (this, [this] (const juce::MouseEvent&) { events.add ("mouse_up"); });
        o._on_mouse_up.connect (this, note ("_on_mouse_up"));
        o._on_left_mouse_up.connect (this, note ("_on_left_mouse_up"));
        o._on_left_mouse_up_without_dragging.connect (this, note ("_on_left_mouse_up_without_dragging"));
        o._on_right_mouse_up.connect (this, note ("_on_right_mouse_up"));
        o.mouse_drag.connect (this, [this] (const juce::MouseEvent&) { events.add ("mouse_drag"); });
        o._on_mouse_drag.connect (this, note ("_on_mouse_drag"));
        o._on_hover_changed.connect (this, [this] (bool v) { events.add (v ? "hover true" : "hover false"); });
        o.hovered._on_change.connect (this, [this] (bool v) { events.add (v ? "hovered true" : "hovered false"); });
    }

    juce::StringArray events;
};

TEST_F (Observer, LeftClickEmitsPressAndReleaseSignalsInOrder)
{
    Box box (editor.get());
    box.setSize (50, 50);
    Recorder rec (box.observer);
    const juce::Point<float> at (10.0f, 10.0f);

    {
        HeldButtons left (juce::ModifierKeys::leftButtonModifier);
        box.observer.mouseDown (mouse_event (box, at, at));
    }
    box.observer.mouseUp (mouse_event (box, at, at));

    // `pressed` turns false before the left-release signals go out, so their handlers already see
    // the button as up. The signal for a release without dragging comes last.
    EXPECT_EQ (rec.events.joinIntoString (", "),
               "_on_mouse_down, _on_left_mouse_down, mouse_down, pressed true, "
               "mouse_up, _on_mouse_up, pressed false, _on_left_mouse_up, _on_left_mouse_up_without_dragging");
    EXPECT_FALSE (box.observer.pressed.get());
}

TEST_F (Observer, ReleaseWithinHalfAPixelCountsAsWithoutDragging)
{
    struct Case
    {
        float dx;
        bool without_dragging;
    };

    // The limit applies to the distance in either direction: 0.4 and -0.49 still count as a click,
    // 0.6 does not. No button is held here, and such a press is treated as a left one.
    for (const auto& c : { Case { 0.4f, true }, Case { 0.6f, false }, Case { -0.49f, true }, Case { 3.0f, false } })
    {
        Box box (editor.get());
        Recorder rec (box.observer);
        const juce::Point<float> down (10.0f, 10.0f);
        box.observer.mouseDown (mouse_event (box, down, down));
        box.observer.mouseUp (mouse_event (box, down + juce::Point<float> (c.dx, 0.0f), down));

        EXPECT_TRUE (rec.events.contains ("_on_left_mouse_up")) << c.dx;
        EXPECT_EQ (rec.events.contains ("_on_left_mouse_up_without_dragging"), c.without_dragging) << c.dx;
    }
}

TEST_F (Observer, RightClickEmitsOnlyTheRightSignals)
{
    Box box (editor.get());
    Recorder rec (box.observer);
    const juce::Point<float> at (5.0f, 5.0f);

    {
        HeldButtons right (juce::ModifierKeys::rightButtonModifier);
        box.observer.mouseDown (mouse_event (box, at, at));
    }
    // The release comes after the button is up: the press decides.
    box.observer.mouseUp (mouse_event (box, at, at));

    // No left signal appears, and a right click has no counterpart to the signal for a release
    // without dragging.
    EXPECT_EQ (rec.events.joinIntoString (", "), "_on_mouse_down, _on_right_mouse_down, mouse_down, pressed true, "
                                                 "mouse_up, _on_mouse_up, pressed false, _on_right_mouse_up");
}

TEST_F (Observer, DragEmitsTheEventThenTheSignal)
{
    Box box (editor.get());
    Recorder rec (box.observer);
    // No press comes first: a drag is passed on by itself and leaves `pressed` alone.
    box.observer.mouseDrag (mouse_event (box, { 3.0f, 3.0f }, { 1.0f, 1.0f }));
    EXPECT_EQ (rec.events.joinIntoString (", "), "mouse_drag, _on_mouse_drag");
}

TEST_F (Observer, TwoEntersChangeHoveredOnceAndEmitTwice)
{
    Box box (editor.get());
    Recorder rec (box.observer);
    const juce::Point<float> at (1.0f, 1.0f);

    box.observer.mouseEnter (mouse_event (box, at, at));
    box.observer.mouseEnter (mouse_event (box, at, at));
    box.observer.mouseExit (mouse_event (box, at, at));

    // `hovered` reports only real changes, so the second enter adds no "hovered true", while the
    // hover signal repeats for each event. In both directions the value changes before the signal
    // is sent.
    EXPECT_EQ (rec.events.joinIntoString (", "), "hovered true, hover true, hover true, hovered false, hover false");
}

TEST_F (Observer, HandlerThatDeletesTheComponentEndsTheChain)
{
    // The observer outlives the component here, so anything it emitted after the deletion
    // would be seen.
    auto component = std::make_unique<juce::Component>();
    ComponentObserver observer (component.get());
    Recorder rec (observer);
    Receiver killer;

    observer._on_mouse_down.connect (&killer, [&] {
        // Cleared before the deletion so that the observer is not left with a dangling pointer; a
        // null component is what tells it to stop.
        observer.component = nullptr;
        component.reset();
    });

    const juce::Point<float> at (1.0f, 1.0f);
    // The event needs a component that is still alive after the handler has deleted the observed
    // one.
    juce::Component stand_in;
    observer.mouseDown (mouse_event (stand_in, at, at));

    EXPECT_EQ (rec.events.joinIntoString (", "), "_on_mouse_down");
    EXPECT_FALSE (observer.pressed.get()) << "pressed is not touched";
}

TEST_F (Observer, HandlerThatDeletesALaidOutComponentEndsItsOwnObserversChain)
{
    // The observer dies with the component it belongs to: under AddressSanitizer any touch of it
    // after the deletion fails this case.
    const juce::Point<float> at (1.0f, 1.0f);
    juce::Component stand_in;

    // Each step deletes the box from a different signal: 0 and 1 during the press, 2 during the
    // release, 3 while entering. Step 2 therefore has to survive the press first.
    for (int step = 0; step < 4; ++step)
    {
        auto box = std::make_unique<Box> (editor.get());
        auto* observer = &box->observer;
        Receiver killer;
        auto kill = [&box] { box.reset(); };

        if (step == 0)
            observer->_on_mouse_down.connect (&killer, kill);
        // This signal passes a bool, so the argument-free `kill` does not fit and the deletion is
        // written out again.
        if (step == 1)
            observer->pressed._on_change.connect (&killer, [&box] (bool) { box.reset(); });
        if (step == 2)
            observer->_on_mouse_up.connect (&killer, kill);
        if (step == 3)
            observer->hovered._on_change.connect (&killer, [&box] (bool) { box.reset(); });

        if (step == 3)
            observer->mouseEnter (mouse_event (stand_in, at, at));
        else
            observer->mouseDown (mouse_event (stand_in, at, at));

        // `observer` points into the box and dangles once the box is gone, so the release is sent
        // only while the box lives, which is the case in step 2.
        if (box != nullptr)
            observer->mouseUp (mouse_event (stand_in, at, at));

        // Shows that the handler really ran; without it a signal that never came would pass
        // unnoticed.
        EXPECT_EQ (box, nullptr) << step;
    }
}

TEST_F (Observer, ObserverOfNoComponentNeverEmits)
{
    ComponentObserver observer (nullptr);
    Recorder rec (observer);
    juce::Component stand_in;
    const juce::Point<float> at (1.0f, 1.0f);

    // Press, drag, release, hover and visibility are all tried, since each callback has to check
    // for the missing component itself.
    observer.mouseDown (mouse_event (stand_in, at, at));
    observer.mouseDrag (mouse_event (stand_in, at, at));
    observer.mouseUp (mouse_event (stand_in, at, at));
    observer.mouseEnter (mouse_event (stand_in, at, at));
    observer.componentVisibilityChanged (stand_in);

    EXPECT_TRUE (rec.events.isEmpty());
}

TEST_F (Observer, VisibilityAndParentChangesAreAnnounced)
{
    V_Layout layout (editor.get(), {});
    Box box (editor.get());
    Receiver r;
    juce::Array<bool> visibility;
    juce::Array<juce::Component*> parents;
    box.observer._on_visibility_changed.connect (&r, [&] (bool v) { visibility.add (v); });
    box.observer._on_parent_changed.connect (&r, [&] (juce::Component* p) { parents.add (p); });

    // Adding the box to the layout makes it visible and gives it a parent, so this one call
    // triggers both signals; hiding it then adds the false.
    layout.add_child (&box, true);
    box.setVisible (false);

    EXPECT_EQ (visibility, juce::Array<bool> ({ true, false }));
    ASSERT_FALSE (parents.isEmpty());
    // Only the last parent is compared, so the test allows more than one announcement while the
    // box is being added.
    EXPECT_EQ (parents.getLast(), &layout);
}

} // namespace
} // namespace tessaron
