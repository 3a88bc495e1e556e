/*
 * Drives the sequencer page of a running editor and checks what its lanes, dice, resets, colours
 * and undo steps do. The fixture opens the editor, stops the page's timer and brings the lanes to
 * a known state; a test then emits button signals, sends mouse events or calls the timer callback
 * itself, and reads the parameters, the widgets' colour names and the undo manager. Edits reach
 * the undo history when flush() writes the parameters into the state tree, so a test flushes its
 * setup before the edit it judges and again after it. A few cases build a bare step widget to
 * check its arithmetic alone.
 */
#include "ui/pages/EditorPagesFixture.h"

#include "engine/seq/Sequencer.h"
#include "state/VoskUndoManager.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/sequencer/SequencerStepModifierWidget.h"
#include "ui/pages/sequencer/SequencerUix.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/buttons/TextToggleButton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace tessaron::test
{
namespace
{

// The point is in c's own coordinates and is passed as the press position too, so JUCE reports no
// offset from the drag start even for a drag. The widget has to measure a drag from what it stored
// on mouseDown, not from the event.
juce::MouseEvent mouse_event (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
// Releases are sent with empty modifiers instead of these, as JUCE no longer reports a button that
// has been let go.
const juce::ModifierKeys shift_left (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

/** The panel of a whole instance's editor, its page's timer stopped so that the tests tick it. */
struct SequencerPanel : EditorPages
{
    // The order matters: the panel has to exist before its timer can be stopped, and the parameter
    // changes have to be delivered and flushed before the history is cleared. Cleared any earlier,
    // the setup's own writes would be the first thing a test's undo takes back.
    SequencerPanel()
    {
        show_panel();
        // With the timer running, the dice tests could not count ticks: a callback arriving while
        // messages are pumped would be a tick of its own.
        if (panel != nullptr && panel->page != nullptr)
            panel->page->stopTimer();

        // Whatever the start patch holds: sixteen steps, every lane sixteen long, every step on
        // and sure to play.
        for (const auto* id : { "seq_seq_size_step", "seq_mod_size_transpose", "seq_mod_size_duration",
                                "seq_mod_size_probability", "seq_mod_size_velocity" })
            param (id)->value->set_value01_now (0.0f);
        for (int n = 1; n <= 16; ++n)
        {
            param ("seq_on" + juce::String (n))->value->set_value01_now (1.0f);
            param ("seq_prob" + juce::String (n))->value->set_value01_now (1.0f);
        }
        param ("seq_retrig_mode")->value->set_value01_now (0.0f);
        pump_messages (120);
        flush();
        undo().clearUndoHistory();
    }

    /** Writes the parameters' values into the state tree, where the undo manager records them
        in the transaction begun last. */
    void flush() { model().get_state_tree(); }

    // Tests put lambdas holding references to their own local variables into this static seam.
    // Left there, the next test's page would read modifiers through a variable that is gone.
    ~SequencerPanel() override { UixBase::input_seam() = {}; }

    SequencerUix& page() { return *panel->page; }
    UiKit& kit() { return *panel->kit; }
    Sequencer& seq() { return *panel->sequencer; }
    // Looks the widget up in the current panel's kit on each call, so it stays right after
    // show_panel() has fetched the panel of a reopened editor.
    SequencerStepModifierWidget& pitch()
    {
        return *dynamic_cast<SequencerStepModifierWidget*> (kit().find_component ("sequencer_step_modifier_pitch"));
    }
    VoskUndoManager& undo() { return *processor->get_undo_manager(); }

    // Turns a choice's text into the 0..1 value by its index over the last index: index 3 of 5
    // choices gives 3 / 4 = 0.75. The text must be one of the parameter's choices, since indexOf()
    // gives -1 for others and the value would be negative.
    void choose (const juce::String& id, const juce::String& text)
    {
        auto p = param (id);
        p->value->set_value01_now ((float) p->def.choices.indexOf (text) / (float) (p->def.get_num_choices() - 1));
        // A change reaches the page at once or at the editor's next 50 ms tick.
        pump_messages (120);
    }

    /** Lays the pitch lane out 332 wide (cells of 20, bars 18 wide from x = 1) and 120 high. */
    SequencerStepModifierWidget& laid_out_pitch()
    {
        // The 332 are 16 cells of 20 and three group gaps of 4, so step 5's cell starts at 84 and
        // not at 80. At 120 high a pitch bar has 10 pixels per semitone, and a press or drag sets
        // the value under the pointer; the shipped, lower lane moves by intervals instead.
        auto& w = pitch();
        w.setBounds (0, 0, 332, 120);
        w.resized();
        return w;
    }

    // Emits the button's own signal, so no hit test takes place and no release follows: a held
    // button stays held until release() or until a tick sees no button down. A failed ASSERT
    // leaves only this helper, and the test goes on.
    void press (const juce::String& id)
    {
        auto* l = as_layoutable (kit().find_component (id));
        ASSERT_NE (l, nullptr) << id;
        l->observer._on_mouse_down.emit();
    }

    void release (const juce::String& id)
    {
        auto* l = as_layoutable (kit().find_component (id));
        ASSERT_NE (l, nullptr) << id;
        l->observer._on_mouse_up.emit();
    }

    // Element 0 is step 1. Tests compare whole lanes for exact equality, so an undo or an idle
    // tick has to leave every float bit-for-bit equal in value, not just near.
    std::vector<float> lane (const char* prefix)
    {
        std::vector<float> v;
        for (int n = 1; n <= 16; ++n)
            v.push_back (value01 (prefix + juce::String (n)));
        return v;
    }

    juce::String slot (const juce::String& widget_id, const juce::String& key)
    {
        auto* l = as_layoutable (kit().find_component (widget_id));
        if (l == nullptr || ! l->string_params.contains (key))
            return "<none>";
        return *l->string_params[key];
    }

    /** Brings the sequencer's tab forward, as a user does, which builds the panel. */
    void show_panel()
    {
        // Has to be called again after the editor is closed and opened, because panel would still
        // point into the editor that was closed. Only the constructor stops the page's timer, so a
        // page fetched later keeps its own running.
        ui().show_named ("seq_tab");
        panel = dynamic_cast<SequencerWidget*> (widget ("sequencer_widget"));
    }

    SequencerWidget* panel = nullptr;
};

TEST_F (SequencerPanel, TheEditorMakesThePanelWithItsKitPageAndFivePreRegisteredWidgets)
{
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->page, nullptr);
    EXPECT_EQ (&page().get_kit(), panel->kit.get());
    EXPECT_EQ (kit().find_component ("sequencer_widget"), panel);

    for (const auto* id : { "sequencer_step_size_probability", "sequencer_step_size_pitch", "sequencer_step_size_velocity",
                            "sequencer_step_size_duration" })
        EXPECT_NE (dynamic_cast<SequencerStepSizeWidget*> (kit().find_component (id)), nullptr) << id;

    // The pitch lane's sliders carry the values but are never shown.
    ASSERT_EQ (pitch().hidden_sliders.size(), 16u);
    for (int n = 1; n <= 16; ++n)
    {
        // Parameter names count from 1 and the slider array from 0, so slider 0 belongs to
        // seq_trans1. The comparison is of pointers: the slider must hold the very parameter the
        // processor uses.
        auto* slider = pitch().hidden_sliders[(size_t) n - 1];
        ASSERT_NE (slider, nullptr) << n;
        EXPECT_EQ (slider->param, param ("seq_trans" + juce::String (n)));
        EXPECT_FALSE (kit().find_component ("seq_mod_pitch_step_" + juce::String (n) + "_lo")->isVisible()) << n;
    }
    // The text function takes semitones, not a 0..1 value: 1.0 is one semitone above C.
    EXPECT_EQ (pitch().grab.value_to_text (1.0f), "C#");
}

//==================================================================================================
// The step modifier's geometry and values

struct StepAtCase
{
    float x;
    int step;
};

class StepModifierGeometry : public ::testing::TestWithParam<StepAtCase>
{
};

// The widget gets no editor, sequencer or parameters, as finding a step needs only its size and
// proportions. setBounds() runs the layout, so the gap and bar width have to be set before it.
TEST_P (StepModifierGeometry, StepUnderAPoint)
{
    // 16 + 3 x 0.25 = 16.75 cells over 335: cells of 20, bars 10 wide from 5 into the cell,
    // group gaps of 5.
    SequencerStepModifierWidget w (nullptr, nullptr, {}, {}, nullptr);
    // With no layout yet there are no cells to divide by, so any x has to miss.
    EXPECT_EQ (w.step_at (GetParam().x), -1); // before the first layout
    w.group_gap = 0.25f;
    w.bar_w = 0.5f;
    w.setBounds (0, 0, 335, 100);
    EXPECT_EQ (w.step_at (GetParam().x), GetParam().step) << GetParam().x;
}

// The points sit on both sides of the bars' edges: a bar includes its left edge and excludes its
// right one, so 5.0 hits step 0 and 15.0 misses. Step 4 shows the group gap: its cell starts at 4
// x 20 + 5 = 85 and its bar at 90. The last bar starts at 15 x 20 + 3 x 5 + 5 = 320 and ends
// before 330.
INSTANTIATE_TEST_SUITE_P (Bars, StepModifierGeometry,
                          ::testing::Values (StepAtCase { 4.5f, -1 }, StepAtCase { 5.0f, 0 }, StepAtCase { 14.9f, 0 },
                                             StepAtCase { 15.0f, -1 }, StepAtCase { 26.0f, 1 }, StepAtCase { 74.5f, 3 },
                                             StepAtCase { 75.0f, -1 }, StepAtCase { 85.0f, -1 }, StepAtCase { 89.5f, -1 },
                                             StepAtCase { 90.0f, 4 }, StepAtCase { 329.0f, 15 }, StepAtCase { 330.0f, -1 }));

struct ValueAtCase
{
    bool show_value;
    float y;
    // Expected value in 0..1, with the top of the lane as 1.
    float value;
};

class StepModifierValues : public ::testing::TestWithParam<ValueAtCase>
{
};

// Without the margin the value is 1 - y / 100. With it, the value is 1 - (y - 1.72) / 96.56, so
// the middle stays at 0.5 while both ends are reached 1.72 pixels before the edge.
TEST_P (StepModifierValues, ValueForAHeightWithAndWithoutTheValueBoxMargin)
{
    // Cells of 20, bars of 18: the box is 5.94 high; with grab_size 0.05 of 100 the margin is
    // (5.94 - 2.5) / 2 = 1.72, the usable height 96.56.
    const auto& c = GetParam();
    SequencerStepModifierWidget w (nullptr, nullptr, {}, {}, nullptr);
    w.group_gap = 0.0f;
    // The switch is a float, like the widget's other layout values: 1 is on and 0 is off.
    w.grab.show_value_on_grab = c.show_value ? 1.0f : 0.0f;
    w.setBounds (0, 0, 320, 100);
    EXPECT_NEAR (w.value_at (c.y), c.value, 1e-4f) << c.y;
}

// Points past an end are clamped: 130 is below the lane and gives 0, and with the margin 0.0 lies
// above the usable height and still gives 1. In the case at 25.86, 24.14 / 96.56 is 0.25, so the
// value is 0.75.
INSTANTIATE_TEST_SUITE_P (Heights, StepModifierValues,
                          ::testing::Values (ValueAtCase { false, 0.0f, 1.0f }, ValueAtCase { false, 25.0f, 0.75f },
                                             ValueAtCase { false, 100.0f, 0.0f }, ValueAtCase { false, 130.0f, 0.0f },
                                             ValueAtCase { true, 1.72f, 1.0f }, ValueAtCase { true, 0.0f, 1.0f },
                                             ValueAtCase { true, 50.0f, 0.5f },
                                             ValueAtCase { true, 25.86f, 1.0f - (25.86f - 1.72f) / 96.56f },
                                             ValueAtCase { true, 98.28f, 0.0f }));

// The margin is worked out from the cell width, so a width that is not yet valid must count as no
// margin and not give a negative one.
TEST (StepModifierValueBox, NoMarginBeforeTheFirstLayout)
{
    SequencerStepModifierWidget w (nullptr, nullptr, {}, {}, nullptr);
    w.grab.show_value_on_grab = 1.0f;
    w.setSize (320, 100);
    // setSize() has just laid the widget out, so the width is put back by hand. With a margin 25
    // would read about 0.76; the tolerance of 1e-5 tells that from 0.75.
    w.cell_w = -1.0f; // as before the first layout
    EXPECT_NEAR (w.value_at (25.0f), 0.75f, 1e-5f);
}

struct PitchClickCase
{
    float y;
    // Plain parameter value in semitones, 0..12, not 0..1.
    float semitones;
};

class PitchClicks : public SequencerPanel, public ::testing::WithParamInterface<PitchClickCase>
{
};

// The press writes the value and the release ends the transaction, so the history has to name this
// edit and no transaction may stay open.
TEST_P (PitchClicks, AClickInAPitchBarSetsAWholeStepInOneUndoStep)
{
    auto& w = laid_out_pitch();
    // A quarter of twelve semitones. Since the start differs from each expected result, a click
    // that did nothing fails every case; the flush after it keeps this write out of the click's
    // own undo step.
    set01 ("seq_trans3", 0.25f); // 3: no case lands there
    flush();
    // Step 3 lies in the first group, so its cell starts at 40 with no gap added, and 50 is the
    // bar's middle.
    const juce::Point<float> at (2 * 20.0f + 10.0f, GetParam().y);

    w.mouseDown (mouse_event (w, at, left));
    w.mouseUp (mouse_event (w, at, juce::ModifierKeys()));
    flush();

    const float plain = param ("seq_trans3")->value->get_value();
    EXPECT_FLOAT_EQ (plain, GetParam().semitones);
    EXPECT_FLOAT_EQ (plain, std::round (plain));
    EXPECT_EQ (undo().getUndoDescription(), SequencerStepModifierWidget::undo_name);
    EXPECT_EQ (undo().transaction_open, 0);
}

// At 120 high, y = 64 is 1 - 64 / 120 = 0.467 of the range, or 5.6 semitones, which snaps to 6
// just as y = 60 does. At 119.9 the value is 0.01 semitones and snaps to 0.
INSTANTIATE_TEST_SUITE_P (Heights, PitchClicks,
                          ::testing::Values (PitchClickCase { 0.0f, 12.0f }, PitchClickCase { 119.9f, 0.0f },
                                             PitchClickCase { 60.0f, 6.0f }, PitchClickCase { 64.0f, 6.0f },
                                             PitchClickCase { 30.0f, 9.0f }));

// One press, eight moves and one release have to give one transaction, and one undo has to bring
// back the whole lane.
TEST_F (SequencerPanel, ADragFromStepOneToEightDrawsEveryCrossedStepInOneUndoStep)
{
    auto& w = laid_out_pitch();
    flush();
    const auto before = lane ("seq_trans");
    int transactions = 0;
    Receiver spy;
    // An empty transaction of its own parts the drag from whatever was written before. The spy is
    // connected after it, so the count covers the drag alone.
    undo().begin_transaction ("before");
    undo().end_transaction();
    undo()._on_new_transaction.connect (&spy, [&transactions] (juce::String) { ++transactions; });

    // Adds a gap of 4 for each full group before the step: step 7 is at 4 + 140 + 10 = 154.
    const auto x_of = [] (int step) { return (float) (step / 4) * 4.0f + (float) step * 20.0f + 10.0f; };
    // The press puts step 0 at the top, and the first move at the same x then draws it at the
    // bottom. The last value drawn over a step is the one that stays.
    w.mouseDown (mouse_event (w, { x_of (0), 0.0f }, left));
    for (int step = 0; step < 8; ++step)
        w.mouseDrag (mouse_event (w, { x_of (step), 119.9f - (float) step * 10.0f }, left));
    w.mouseUp (mouse_event (w, { x_of (7), 50.0f }, juce::ModifierKeys()));
    // Disconnected before undo() below, so that only the drag's transactions are counted.
    spy.disconnect();
    flush();

    EXPECT_EQ (transactions, 1);
    EXPECT_EQ (undo().getUndoDescription(), SequencerStepModifierWidget::undo_name);
    // The expected value goes through the widget's own value_at() and range, so this loop checks
    // that each step got its own height, not that the heights are converted rightly. The literal 7
    // after it does that: y = 49.9 is about 0.584 of the range, or 7.01 semitones, snapped to 7.
    for (int step = 0; step < 8; ++step)
        EXPECT_FLOAT_EQ (param ("seq_trans" + juce::String (step + 1))->value->get_value(),
                         w.range.snapToLegalValue (w.range.convertFrom0to1 (w.value_at (119.9f - (float) step * 10.0f))))
            << step;
    EXPECT_FLOAT_EQ (param ("seq_trans8")->value->get_value(), 7.0f);

    undo().undo();
    pump_messages (20);
    EXPECT_EQ (lane ("seq_trans"), before);
}

// A press begins the drag and its transaction before it matters whether a bar was hit, so the
// release has to close both even when no step changed.
TEST_F (SequencerPanel, AClickInAGroupGapChangesNothingButOpensAndClosesAnEmptyTransaction)
{
    auto& w = laid_out_pitch();
    const auto before = lane ("seq_trans");
    juce::StringArray names;
    Receiver spy;
    undo()._on_new_transaction.connect (&spy, [&names] (juce::String name) { names.add (name); });
    // The first four cells end at 80 and the fifth starts at 84, so 81.5 is between the groups.
    const juce::Point<float> gap (81.5f, 30.0f);
    ASSERT_EQ (w.step_at (gap.x), -1);
    w.mouseDown (mouse_event (w, gap, left));
    EXPECT_TRUE (w.dragging);
    w.mouseUp (mouse_event (w, gap, juce::ModifierKeys()));
    spy.disconnect();
    pump_messages (20);

    EXPECT_EQ (names, juce::StringArray { SequencerStepModifierWidget::undo_name });
    EXPECT_FALSE (w.dragging);
    EXPECT_EQ (undo().transaction_open, 0);
    EXPECT_EQ (lane ("seq_trans"), before);
}

// The press moves only step 3, from 0.15 to 0.4, and the others stay. From then on each shifted
// move adds step 3's change to the others: 0.4 to 0.6 is 0.2, so step 1 goes from 0.05 to 0.25.
TEST_F (SequencerPanel, AShiftDragRaisingStepThreeRaisesTheOthersByAsMuchClampedAtTheTop)
{
    // The velocity lane is not stepped: a free lane shows the shift by its exact amount.
    SequencerStepModifierWidget w (&ui(), panel->sequencer, seq().get_lane_values ("velocity"), seq().get_lane_values ("state"),
                                   param ("seq_mod_size_velocity"));
    w.group_gap = 0.0f;
    w.setBounds (0, 0, 320, 100);
    // Step 16 starts at 0.9, so that 0.9 + 0.2 passes the top and has to stop at 1. Step 15 ends
    // at 0.95 and is not clamped.
    for (int n = 1; n <= 16; ++n)
        set01 ("seq_velo" + juce::String (n), n == 16 ? 0.9f : 0.05f * (float) n);

    const float x = 2 * 20.0f + 10.0f;
    w.mouseDown (mouse_event (w, { x, 60.0f }, shift_left)); // step 3 to 0.4
    // A move without any distance must add nothing to the other steps; if the press's jump from
    // 0.15 to 0.4 were counted here, they would end 0.25 too high.
    w.mouseDrag (mouse_event (w, { x, 60.0f }, shift_left));
    w.mouseDrag (mouse_event (w, { x, 40.0f }, shift_left)); // 0.6: 0.2 up
    w.mouseUp (mouse_event (w, { x, 40.0f }, juce::ModifierKeys()));

    for (int n = 1; n <= 16; ++n)
    {
        const float start = n == 16 ? 0.9f : 0.05f * (float) n;
        const float want = n == 3 ? 0.6f : juce::jmin (1.0f, start + 0.2f);
        EXPECT_NEAR (value01 ("seq_velo" + juce::String (n)), want, 1e-4f) << n;
    }
}

// The pitch lane as the shipped layout sizes it, driven through the editor's window.
struct ShippedPitchLane : SequencerPanel
{
    /** The centre of step n's bar (1-based) in the window. */
    juce::Point<float> bar_centre (int n)
    {
        auto& w = pitch();
        // bar_rect() counts steps from 0 and is in the lane's coordinates, while the mouse helper
        // works in the editor's.
        return editor->getLocalPoint (&w, w.bar_rect (n - 1).getCentre());
    }

    // Reads semitones, where value01() would give 0..1.
    float transpose (int n) { return param ("seq_trans" + juce::String (n))->value->get_value(); }
};

// A wheel notch over a step made right after a step was switched off is an undo step of its own:
// UNDO takes back the notch and leaves the step off.
TEST_F (ShippedPitchLane, EachWheelEditIsAnUndoStepOfItsOwn)
{
    param ("seq_trans5")->set_value (6.0f);
    pump_messages (120);
    auto* toggle = kit().find_component ("tb_mod_state_step_5");
    ASSERT_NE (toggle, nullptr);
    mouse->click (editor->getLocalArea (toggle, toggle->getLocalBounds()).getCentre().toFloat());
    pump_messages (120);
    ASSERT_LT (value01 ("seq_on5"), 0.5f);

    // One notch is one semitone on the stepped pitch lane, so 6 becomes 7. A wheel has no release,
    // which means the edit has to open and close its own transaction.
    mouse->wheel (bar_centre (5), 0.2f);
    pump_messages (120);
    ASSERT_FLOAT_EQ (transpose (5), 7.0f);

    // Undo runs from the newest edit back: the first click takes the pitch from 7 to 6, the second
    // switches the step on again.
    click ("undo");
    pump_messages (120);
    EXPECT_FLOAT_EQ (transpose (5), 6.0f);
    EXPECT_LT (value01 ("seq_on5"), 0.5f) << "the UNDO of a wheel notch took back the step switched off before it";
    click ("undo");
    pump_messages (120);
    EXPECT_GT (value01 ("seq_on5"), 0.5f);
}

// The shipped lane is a few pixels high for its thirteen values: a drag moves a step one
// semitone per few pixels from its own value, and the top of the range is reached.
TEST_F (ShippedPitchLane, ADragMovesAStepOneSemitoneAtATime)
{
    ASSERT_TRUE (pitch().drags_by_interval()) << "the shipped lane is " << pitch().getHeight() << " pixels high";
    const float px = SequencerStepModifierWidget::pixels_per_interval;
    param ("seq_trans2")->set_value (6.0f);
    param ("seq_trans3")->set_value (6.0f);
    pump_messages (120);

    const auto at = bar_centre (2);
    mouse->down (at);
    EXPECT_FLOAT_EQ (transpose (2), 6.0f) << "a press keeps the step's value";
    // Each distance counts from the press and not from the move before it: from 6 the steps read
    // 7, 8, 9, 4 and 12. Were the moves added up, -2 after 3 would give 7 and not 4.
    for (int semitones : { 1, 2, 3, -2, 6 })
    {
        mouse->drag (at.translated (0.0f, -px * (float) semitones));
        EXPECT_FLOAT_EQ (transpose (2), 6.0f + (float) semitones) << semitones;
    }
    // Twenty semitones up from 6 would be 26, so the value has to stop at 12.
    mouse->drag (at.translated (0.0f, -px * 20.0f));
    EXPECT_FLOAT_EQ (transpose (2), 12.0f);
    mouse->up (at.translated (0.0f, -px * 20.0f));
    // Step 3 had the same start value and the pointer never left step 2's column, so it must stay
    // as it was.
    EXPECT_FLOAT_EQ (transpose (3), 6.0f);
}

// The value box says the octave: +12 is told apart from no transposition.
TEST_F (ShippedPitchLane, TheTopOfTheRangeSaysItsOctave)
{
    EXPECT_EQ (pitch().grab.value_to_text (0.0f), "C");
    EXPECT_EQ (pitch().grab.value_to_text (7.0f), "G");
    EXPECT_EQ (pitch().grab.value_to_text (12.0f), "C+12");
}

struct WheelCase
{
    bool reversed;
    float delta;
    float pitch_after; // from 6
    float free_sign;   // the direction an unstepped value moves
};

class WheelSteps : public SequencerPanel, public ::testing::WithParamInterface<WheelCase>
{
};

// The same wheel event goes to the stepped pitch lane and to a free velocity lane, which have to
// move the same way. A reversed wheel turns the sign round, so a delta of 0.2 lowers the pitch
// from 6 to 5.
TEST_P (WheelSteps, OneNotchMovesOneSemitoneTheWayItMovesAFreeValue)
{
    const auto& c = GetParam();
    auto& w = laid_out_pitch();
    set01 ("seq_trans5", 0.5f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = c.delta;
    wheel.isReversed = c.reversed;
    // Step 5 opens the second group, so its middle is at 80 + 4 + 10 = 94.
    const juce::Point<float> over_step_five (4 * 20.0f + 4.0f + 10.0f, 50.0f);

    w.mouseWheelMove (mouse_event (w, over_step_five, {}), wheel);
    EXPECT_FLOAT_EQ (param ("seq_trans5")->value->get_value(), c.pitch_after);

    SequencerStepModifierWidget free (&ui(), panel->sequencer, seq().get_lane_values ("velocity"), {}, nullptr);
    // Same bounds as the pitch lane, so the same point falls on step 5 in both.
    free.setBounds (w.getBounds());
    set01 ("seq_velo5", 0.5f);
    free.mouseWheelMove (mouse_event (free, over_step_five, {}), wheel);
    const float moved = value01 ("seq_velo5") - 0.5f;
    // Only the direction is compared, as the amount for a free value is not this test's concern.
    EXPECT_EQ (moved > 0.0f ? 1.0f : (moved < 0.0f ? -1.0f : 0.0f), c.free_sign);
    EXPECT_EQ (undo().transaction_open, 0);
}

INSTANTIATE_TEST_SUITE_P (Notches, WheelSteps,
                          ::testing::Values (WheelCase { false, 0.2f, 7.0f, 1.0f }, WheelCase { false, -0.2f, 5.0f, -1.0f },
                                             WheelCase { true, 0.2f, 5.0f, -1.0f }, WheelCase { true, -0.2f, 7.0f, 1.0f }));

// Lane length and play position both count from 0 inside the widget: a length of 6 leaves indices
// 0 to 5 active, and current_step 2 is the third step.
TEST_F (SequencerPanel, LaneLengthSixDrawsStepsSevenOnInactiveAndTheCurrentStepOnlyWhenActive)
{
    auto& w = laid_out_pitch();
    choose ("seq_mod_size_transpose", "6");
    EXPECT_EQ (w.visible_steps, 6);

    juce::Image image (juce::Image::ARGB, 332, 120, true);
    w.current_step = 2;
    {
        juce::Graphics g (image);
        w.paint (g);
    }
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (w.bar_colour_name (i), i < 6 ? "seq_step_bar_active" : "seq_step_bar_inactive") << i;
        EXPECT_EQ (w.grab_colour_name (i),
                   i == 2 ? "seq_step_crt_on_clr" : (i < 6 ? "seq_step_grab_active" : "seq_step_grab_inactive"))
            << i;
    }

    // Index 8 is past the length of 6, and there the inactive colour wins over the play position's
    // mark.
    w.current_step = 8;
    {
        juce::Graphics g (image);
        w.paint (g);
    }
    EXPECT_EQ (w.grab_colour_name (8), "seq_step_grab_inactive");
    keep_artefact (image, "sequencer_pitch_lane_length_6");
}

// With the beats shown, each fourth bar from index 0 takes its own colour; indices 0, 4, 8 and 12
// are steps 1, 5, 9 and 13.
TEST_F (SequencerPanel, ShowBeatsColoursStepsOneFiveNineAndThirteen)
{
    auto& w = laid_out_pitch();
    w.show_beats = 1.0f;
    juce::Image image (juce::Image::ARGB, 332, 120, true);
    juce::Graphics g (image);
    w.paint (g);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (w.bar_colour_name (i), i % 4 == 0 ? "shade5" : "seq_step_bar_active") << i;
}

class KnobPointers : public SequencerPanel, public ::testing::WithParamInterface<const char*>
{
};

// Paints two knobs and reads the pixels 13 above and 13 below their centres. Value 0 has to point
// down and 0.5 the opposite way, in both styles.
TEST_P (KnobPointers, PointDownAtZeroAndUpAtHalf)
{
    // Cells of 40 over 640 with no group gaps: step 1's disc (36 across) is centred at (22, 20),
    // step 2's at (62, 20).
    SequencerStepModifierWidget w (&ui(), panel->sequencer, seq().get_lane_values ("velocity"), {}, nullptr);
    w.grab.style = GetParam();
    w.grab.grab_size = 0.9f;
    w.group_gap = 0.0f;
    // The pointer is found by brightness, so the grab colour has to differ from the disc's by more
    // than the 0.1 that pointer_at() asks for.
    w.bar_clr_active.name = "shade4";
    w.bar_clr_back.name = "shade15";
    w.grab_clr.name = "shade9";
    w.setBounds (0, 0, 640, 40);
    set01 ("seq_velo1", 0.0f);
    set01 ("seq_velo2", 0.5f);

    juce::Image image (juce::Image::ARGB, 640, 40, true);
    {
        juce::Graphics g (image);
        w.paint (g);
    }
    keep_artefact (image, juce::String ("sequencer_pointer_") + GetParam());

    const auto grab = w.grab_clr.colour();
    // The pointer column (x 21 and 22) against a column beside it inside the disc, at one height.
    const auto pointer_at = [&] (int centre_x, int y) {
        float best = 1e9f, beside = 0.0f;
        for (int x : { centre_x - 1, centre_x })
        {
            const auto c = image.getPixelAt (x, y);
            best = juce::jmin (best, std::abs (c.getBrightness() - grab.getBrightness()));
        }
        const auto off = image.getPixelAt (centre_x - 7, y);
        beside = std::abs (off.getBrightness() - grab.getBrightness());
        return best + 0.1f < beside;
    };

    EXPECT_TRUE (pointer_at (22, 33)); // value 0: down
    EXPECT_FALSE (pointer_at (22, 7));
    EXPECT_FALSE (pointer_at (62, 33)); // value 0.5: up
    EXPECT_TRUE (pointer_at (62, 7));
}

INSTANTIATE_TEST_SUITE_P (Styles, KnobPointers, ::testing::Values ("retro_poti", "pie_segment"));

//==================================================================================================
// The colouring pass

struct ColouringCase
{
    const char* name;
    const char* step_count;
    const char* velocity_length;
    int step_off;         // 1..16, 0 for none
    int probability_zero; // 1..16, 0 for none
};

class Colouring : public SequencerPanel, public ::testing::WithParamInterface<ColouringCase>
{
};

// Each lane looks at a different set of conditions, and the cases switch off one at a time. The
// state lane ignores its own switch, so with step 5 off it still expects the on colour there,
// while probability, velocity and duration go off. The probability lane likewise ignores its own
// zero: step 3 keeps its colour there and loses it in the other three.
TEST_P (Colouring, EachLanesStepsTakeTheirOnOrOffColours)
{
    const auto& c = GetParam();
    choose ("seq_seq_size_step", c.step_count);
    choose ("seq_mod_size_velocity", c.velocity_length);
    if (c.step_off > 0)
        set01 ("seq_on" + juce::String (c.step_off), 0.0f);
    if (c.probability_zero > 0)
        set01 ("seq_prob" + juce::String (c.probability_zero), 0.0f);
    // A forced pass colours everything even though no position moved, so the test does not depend
    // on a timer.
    panel->update_step_colours (true);

    const int count = juce::String (c.step_count).getIntValue();
    const int velocity_length = juce::String (c.velocity_length).getIntValue();

    for (int n = 1; n <= 16; ++n)
    {
        const auto where = juce::String (c.name) + " step " + juce::String (n);
        const bool in_count = n <= count;
        const bool on = n != c.step_off;
        const bool prob = n != c.probability_zero;
        const auto pick = [] (bool active, const char* on_name, const char* off_name) {
            return juce::String (active ? on_name : off_name);
        };
        const auto number = juce::String (n);

        EXPECT_EQ (slot ("tb_mod_state_step_" + number, "on_clr"), pick (in_count && prob, "seq_step_clr_on", "seq_step_clr_off"))
            << where;
        EXPECT_EQ (slot ("slider_mod_probability_step_" + number, "bar_clr"),
                   pick (in_count && on, "seq_prob_clr_on", "seq_prob_clr_off"))
            << where;
        EXPECT_EQ (slot ("slider_mod_probability_step_" + number, "grab_clr"),
                   pick (in_count && on, "seq_prob_grab_clr_on", "seq_prob_grab_clr_off"))
            << where;
        // Velocity is the one lane here whose own length counts: with length 4, steps 5 to 16 go
        // off in it and stay on in the others.
        EXPECT_EQ (slot ("slider_mod_velocity_step_" + number, "grab_clr"),
                   pick (in_count && n <= velocity_length && on && prob, "seq_vel_grab_clr_on", "seq_vel_grab_clr_off"))
            << where;
        EXPECT_EQ (slot ("slider_mod_velocity_step_" + number, "orb_clr"),
                   pick (in_count && n <= velocity_length && on && prob, "seq_vel_orb_clr_on", "seq_vel_orb_clr_off"))
            << where;
        EXPECT_EQ (slot ("slider_mod_duration_step_" + number, "bar_clr"),
                   pick (in_count && on && prob, "seq_gate_bar_clr_on", "seq_gate_bar_clr_off"))
            << where;
        // The pitch frame has one colour in all these cases; it changes only for the step being
        // played.
        EXPECT_EQ (slot ("seq_mod_pitch_step_" + number + "_lo", "frame_clr"), "seq_step_trans_bar_clr") << where;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, Colouring,
                          ::testing::Values (ColouringCase { "all", "16", "16", 0, 0 },
                                             ColouringCase { "count 12", "12", "16", 0, 0 },
                                             ColouringCase { "probability 0", "16", "16", 0, 3 },
                                             ColouringCase { "a step off", "16", "16", 5, 0 },
                                             ColouringCase { "velocity length 4", "16", "4", 0, 0 }));

TEST_F (SequencerPanel, ThePlayPositionsStepIsMarkedAndAStillPositionRecoloursNothing)
{
    // The array is indexed by lane and holds steps from 0, so 2 in lane 4 marks velocity step 3.
    // No audio block runs in this test, so the values stay as stored.
    seq().lane_positions[4].store (2); // velocity
    seq().lane_positions[0].store (5); // pitch
    seq().lane_positions[3].store (1); // state
    // Counted as the repaints the pitch lane is asked for: when a paint asked for reaches the
    // lane is up to the X server (a window waits for the server to take its last picture before
    // it paints again, long on a busy machine), so its paints may land at any later time.
    auto* asked = new test::RepaintCounter (pitch());
    // JUCE's component takes ownership of the counter and deletes it when another image or null is
    // set. It must not be deleted here, nor read after the null further down.
    pitch().setCachedComponentImage (asked);
    panel->update_step_colours (true);
    EXPECT_GT (asked->repaints, 0) << "the forced pass repaints the lane of the step it marks";

    EXPECT_EQ (slot ("slider_mod_velocity_step_3", "grab_clr"), "seq_step_crt_on_clr");
    // The mark replaces only the grab colour; the orb keeps the colour of an active step.
    EXPECT_EQ (slot ("slider_mod_velocity_step_3", "orb_clr"), "seq_vel_orb_clr_on");
    EXPECT_EQ (slot ("slider_mod_velocity_step_4", "grab_clr"), "seq_vel_grab_clr_on");
    EXPECT_EQ (slot ("tb_mod_state_step_2", "on_clr"), "seq_step_crt_on_clr");
    EXPECT_EQ (slot ("seq_mod_pitch_step_6_lo", "frame_clr"), "seq_step_crt_on_clr");
    EXPECT_EQ (pitch().current_step, 5);

    // Nothing moved: the timer's passes touch no lane and ask no repaint. What the recoloured
    // steps ask on the editor's ticks after the forced pass comes first: counted from when the
    // lane has been asked for nothing for 300 ms.
    ASSERT_TRUE (test::pump_until_still ([&] { return (long long) asked->repaints; }, 300))
        << "waited for the pitch lane to be asked for no repaint for 300 ms after the forced pass";
    const int coloured = panel->lanes_coloured;
    const int repaints = asked->repaints;
    // Two passes with the same positions have to leave lanes_coloured as it is; a pass that
    // coloured regardless would raise it and repaint at each tick.
    panel->update_step_colours (false);
    panel->update_step_colours (false);
    EXPECT_EQ (panel->lanes_coloured, coloured);
    pump_messages (120);
    EXPECT_EQ (panel->lanes_coloured, coloured);
    EXPECT_EQ (asked->repaints, repaints) << "a still position repaints the lane";
    pitch().setCachedComponentImage (nullptr);

    seq().lane_positions[4].store (3);
    panel->update_step_colours (false);
    // Only velocity moved, so exactly one lane is coloured again, and within it the step left
    // behind has to get its normal colour back.
    EXPECT_EQ (panel->lanes_coloured, coloured + 1);
    EXPECT_EQ (slot ("slider_mod_velocity_step_4", "grab_clr"), "seq_step_crt_on_clr");
    EXPECT_EQ (slot ("slider_mod_velocity_step_3", "grab_clr"), "seq_vel_grab_clr_on");

    // The step count recolours at once, through the page.
    choose ("seq_seq_size_step", "12");
    EXPECT_EQ (slot ("tb_mod_state_step_13", "on_clr"), "seq_step_clr_off");
    EXPECT_EQ (slot ("slider_mod_probability_step_16", "bar_clr"), "seq_prob_clr_off");
}

TEST_F (SequencerPanel, SwitchingOneStepOffRecoloursEveryLane)
{
    panel->update_step_colours (true);
    const int coloured = panel->lanes_coloured;
    set01 ("seq_on7", 0.0f);
    pump_messages (100);
    // All five lanes are expected, since a step's switch also decides the colours of other lanes.
    // It is a lower bound because further ticks may fall within the 100 ms.
    EXPECT_GE (panel->lanes_coloured, coloured + 5);
    EXPECT_EQ (slot ("slider_mod_duration_step_7", "bar_clr"), "seq_gate_bar_clr_off");
    EXPECT_EQ (slot ("slider_mod_velocity_step_7", "grab_clr"), "seq_vel_grab_clr_off");
}

//==================================================================================================
// The page

TEST_F (SequencerPanel, ResetPitchSetsTheDefaultsAndTheStepCountAsLengthInOneStep)
{
    // Count, lane length and values are all moved away from what the reset writes, so each result
    // can only come from it. The length has to become the count of 12, neither the old 3 nor the
    // full 16.
    choose ("seq_seq_size_step", "12");
    for (int n = 1; n <= 16; ++n)
        set01 ("seq_trans" + juce::String (n), 1.0f);
    choose ("seq_mod_size_transpose", "3");
    flush();

    press ("reset_pitch");
    pump_messages (20);
    flush();

    for (int n = 1; n <= 16; ++n)
        EXPECT_FLOAT_EQ (value01 ("seq_trans" + juce::String (n)), param ("seq_trans1")->def.default01) << n;
    EXPECT_EQ (param ("seq_mod_size_transpose")->get_choice_text(), "12");
    EXPECT_EQ (undo().getUndoDescription(), "reset step seq values (pitch)");

    // A single undo has to bring back the values and the length together, which shows that both
    // were written in one transaction.
    undo().undo();
    pump_messages (20);
    EXPECT_FLOAT_EQ (value01 ("seq_trans5"), 1.0f);
    EXPECT_EQ (param ("seq_mod_size_transpose")->get_choice_text(), "3");
}

// The reset of the state lane switches step 4 on again but, unlike the pitch reset, must leave the
// step count and the other lanes' lengths alone.
TEST_F (SequencerPanel, ResetStateTouchesNoLength)
{
    choose ("seq_seq_size_step", "12");
    choose ("seq_mod_size_transpose", "3");
    choose ("seq_mod_size_velocity", "5");
    set01 ("seq_on4", 0.0f);

    flush();
    press ("reset_state");
    pump_messages (20);
    flush();

    EXPECT_TRUE (param ("seq_on4")->get_bool());
    EXPECT_EQ (param ("seq_mod_size_transpose")->get_choice_text(), "3");
    EXPECT_EQ (param ("seq_mod_size_velocity")->get_choice_text(), "5");
    EXPECT_EQ (param ("seq_seq_size_step")->get_choice_text(), "12");
    EXPECT_EQ (undo().getUndoDescription(), "reset step seq values (state)");
}

struct HoldCase
{
    const char* name;
    juce::ModifierKeys held;
    float max_change; // of any one step per randomisation; above 0.5 a random value
};

class LaneDice : public SequencerPanel, public ::testing::WithParamInterface<HoldCase>
{
};

// Plays sixteen ticks of a held dice button and notes which of them changed the lane. Ticks 1, 6,
// 11 and 16 may randomise; the button is greyed on exactly those and released from it at the next.
TEST_P (LaneDice, HoldingRandomisesAtTheFirstTickThenEveryFifthGreyedOneTickEach)
{
    const auto& c = GetParam();
    // A given seed makes the random values the same on each run, so the limits below cannot fail
    // by chance.
    UixBase::page_random().setSeed (1234);
    auto modifiers = c.held;
    // The page asks this seam for the modifiers, so the test decides which button and key count as
    // held, without a real mouse.
    UixBase::input_seam().modifiers = [&modifiers] { return modifiers; };
    for (int n = 1; n <= 16; ++n)
        set01 ("seq_velo" + juce::String (n), 0.5f);

    flush();
    auto* dice = as_layoutable (kit().find_component ("rnd_velocity"));
    ASSERT_NE (dice, nullptr);
    press ("rnd_velocity");

    std::vector<int> changed_at;
    float biggest = 0.0f;
    for (int tick = 1; tick <= 16; ++tick)
    {
        const auto before = lane ("seq_velo");
        page().timerCallback();
        const auto after = lane ("seq_velo");
        bool changed = false;
        for (size_t i = 0; i < after.size(); ++i)
        {
            // The lane is read afresh at each tick, so this is the largest change of one
            // randomisation and not the distance from the start at 0.5.
            biggest = juce::jmax (biggest, std::abs (after[i] - before[i]));
            changed = changed || after[i] != before[i];
        }
        const bool randomised_now = tick == 1 || (tick - 1) % 5 == 0;
        EXPECT_EQ (dice->greyed_out, randomised_now) << tick;
        if (changed)
            changed_at.push_back (tick);
        EXPECT_TRUE (! changed || randomised_now) << tick;
    }

    EXPECT_FALSE (changed_at.empty());
    // With shift a step moves by 0.1 at most and with the plain button by 0.3. The right button
    // has no such limit to check; there one step has to move further than 0.3, which the plain
    // button could not do.
    if (c.max_change < 0.5f)
        EXPECT_LE (biggest, c.max_change + 1e-5f);
    else
        EXPECT_GT (biggest, 0.3f + 1e-5f);

    // The release ends the hold's transaction, so all randomisations of one hold are one undo step
    // named after the lane.
    release ("rnd_velocity");
    flush();
    EXPECT_EQ (undo().getUndoDescription(), "Randomize step parameters: velocity");
}

INSTANTIATE_TEST_SUITE_P (
    Amounts, LaneDice,
    ::testing::Values (HoldCase { "shift",
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier),
                                  0.1f },
                       HoldCase { "plain", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.3f },
                       HoldCase { "right button", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.7f }));

// The press only starts the hold and the first tick does the work, so a release in between has to
// cancel it and close its transaction.
TEST_F (SequencerPanel, APressReleasedBeforeTheNextTickChangesNothing)
{
    const auto before = lane ("seq_velo");
    press ("rnd_velocity");
    release ("rnd_velocity");
    page().timerCallback();
    EXPECT_EQ (lane ("seq_velo"), before);
    EXPECT_FALSE (page().lane_holds["velocity"].transaction_open);
}

// The button hears no mouse-up when the pointer has left it, so the tick itself has to see that no
// button is down and end the hold.
TEST_F (SequencerPanel, AReleaseOutsideTheButtonEndsTheHoldAtTheNextTickAndItsTransactionOnce)
{
    auto buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    UixBase::input_seam().modifiers = [&buttons] { return buttons; };
    // The ends are counted from log lines, so logging has to be on before the press.
    undo().log_transactions = true;
    const int ended_before = log.count_containing ("transaction ended");

    press ("rnd_velocity");
    page().timerCallback();
    buttons = juce::ModifierKeys(); // released elsewhere: the button never heard it
    page().timerCallback();
    EXPECT_FALSE (page().lane_holds["velocity"].held);

    const auto after_stop = lane ("seq_velo");
    // Twelve ticks are longer than two rounds of five, so a hold still running would have changed
    // the lane again.
    for (int tick = 0; tick < 12; ++tick)
        page().timerCallback();
    EXPECT_EQ (lane ("seq_velo"), after_stop);

    release ("rnd_velocity"); // a late release ends nothing more
    press ("rnd_pitch");
    release ("rnd_pitch");
    page().timerCallback();
    // One end belongs to the velocity hold, ended by the tick, and one to the short pitch press.
    // The late velocity release must not add a third.
    EXPECT_EQ (log.count_containing ("transaction ended") - ended_before, 2);
}

TEST_F (SequencerPanel, TheSequencerDiceNeverTouchesItsSixExcludedIds)
{
    UixBase::page_random().setSeed (99);
    auto buttons = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    UixBase::input_seam().modifiers = [&buttons] { return buttons; };
    const auto& excluded = SequencerUix::seq_random_excluded_ids();
    ASSERT_EQ (excluded.size(), 6);

    std::map<juce::String, float> before;
    for (const auto& id : excluded)
        before[id] = value01 (id);
    const auto steps_before = lane ("seq_velo");
    flush();

    press ("seq_random");
    for (int tick = 0; tick < 60; ++tick)
        page().timerCallback();
    release ("seq_random");
    flush();

    for (const auto& id : excluded)
        EXPECT_EQ (value01 (id), before[id]) << id;
    // Shows that the dice did run; without it the check of the excluded ids would also pass if
    // nothing had been randomised.
    EXPECT_NE (lane ("seq_velo"), steps_before);
    EXPECT_EQ (undo().getUndoDescription(), "Randomize sequencer parameters");
}

// The panel only leaves a request for the counter to restart. No audio block runs here to take it
// up, so the counter keeps its 7 and the request is still pending.
TEST_F (SequencerPanel, HoldGreysTheRateLayoutsAndAsksTheAudioThreadToRestartTheCount)
{
    seq().step_counter = 7;
    choose ("seq_retrig_mode", "HOLD");

    for (const auto* id : { "seq_step_dur_lo", "seq_tuplet_type_lo", "seq_sync_bmp_lo" })
        EXPECT_TRUE (as_layoutable (kit().find_component (id))->greyed_out) << id;
    EXPECT_EQ (seq().step_counter, 7); // the message thread never writes the counter
    EXPECT_TRUE (seq().is_counter_reset_pending());

    choose ("seq_retrig_mode", "KEY");
    for (const auto* id : { "seq_step_dur_lo", "seq_tuplet_type_lo", "seq_sync_bmp_lo" })
        EXPECT_FALSE (as_layoutable (kit().find_component (id))->greyed_out) << id;
}

// With sync on, the tick writes the host's tempo as a whole number, 127.6 as 128, and shows tab 1.
// Pressing the readout switches sync off, which brings back tab 0 with the slider.
TEST_F (SequencerPanel, TheSyncedTempoReadsRoundedAndAPressShowsTheTempoSlider)
{
    processor->get_playhead()->bpm = 127.6;
    set01 ("seq_sync_bpm", 1.0f);
    page().timerCallback();

    auto* tabs = dynamic_cast<TabbedLayout*> (kit().find_component ("bpm_detail_tabs"));
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (dynamic_cast<TextLabel*> (kit().find_component ("bpm"))->text, "128");
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);

    press ("bpm");
    pump_messages (20);
    EXPECT_FALSE (param ("seq_sync_bpm")->get_bool());
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);

    // The press can only switch sync off. Were it a toggle, this second press would switch it on
    // again.
    press ("bpm_txt"); // already off: nothing
    EXPECT_FALSE (param ("seq_sync_bpm")->get_bool());
}

// Each lane's length widget has to show at most the step count, so all four get 10 as their
// maximum and the order to clamp to it.
TEST_F (SequencerPanel, TheStepCountCapsTheStepSizesShownLengths)
{
    choose ("seq_seq_size_step", "10");
    for (const auto* lane : { "pitch", "probability", "velocity", "duration" })
    {
        auto* size = dynamic_cast<SequencerStepSizeWidget*> (kit().find_component (juce::String ("sequencer_step_size_") + lane));
        ASSERT_NE (size, nullptr) << lane;
        EXPECT_TRUE (size->clamp_to_max) << lane;
        EXPECT_EQ (size->max_value, 10) << lane;
    }
}

TEST_F (SequencerPanel, TheBurgerShowsTheSequencersSectionMenuAndResetRestoresItsDefaults)
{
    std::vector<juce::PopupMenu> shown;
    // The seam takes the menu instead of showing it, and keeps a copy that outlives the press. It
    // is cleared right after, because the lambda refers to a local vector.
    UixBase::menu_display_seam() = [&shown] (const juce::PopupMenu& menu, juce::Component*, int) { shown.push_back (menu); };
    press ("seq_burger");
    UixBase::menu_display_seam() = nullptr;

    ASSERT_EQ (shown.size(), 1u);
    juce::StringArray items;
    // The iterator does not enter submenus by default, so both entries have to be on the menu's
    // top level.
    for (juce::PopupMenu::MenuItemIterator it (shown[0]); it.next();)
        items.add (it.getItem().text);
    EXPECT_TRUE (items.contains ("SUBPRESETS FOR SEQUENCER")) << items.joinIntoString ("|");
    EXPECT_TRUE (items.contains ("RESET TO DEFAULTS")) << items.joinIntoString ("|");

    set01 ("seq_velo3", 0.1f);
    press ("seq_reset");
    pump_messages (20);
    EXPECT_FLOAT_EQ (value01 ("seq_velo3"), param ("seq_velo3")->def.default01);
}

//==================================================================================================
// Threads: the audio thread plays the sequencer while the panel opens, colours and closes (the
// ThreadSanitizer build runs this case for races).

TEST_F (SequencerPanel, AnAudioLoopPlaysTheSequencerWhileThePanelOpensColoursAndCloses)
{
    // Prepared before the audio thread starts, so that no block is processed by an engine still
    // being set up.
    processor->prepareToPlay (48000.0, 256);
    set01 ("seq_on", 1.0f);
    set01 ("seq_sync_bpm", 0.0f);
    // At 400 BPM a quarter lasts 150 ms and a 1/32 step 18.75 ms, which is 900 samples or about
    // 3.5 blocks. The positions therefore move often while the panel is coloured.
    param ("seq_bpm")->set_value (400.0f);
    choose ("seq_step_dur", "1/32");
    pump_messages (20);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Room is reserved before the loop, so that adding a note does not allocate between
        // blocks.
        midi.ensureSize (256);
        for (int block = 0; ! stop.load(); ++block)
        {
            midi.clear();
            if (block % 200 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 5, 1.0f), 0);
            buffer.clear();
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    int positions_seen = 0;
    for (int round = 0; round < 4; ++round)
    {
        // Closing destroys the panel while blocks are being processed, so the engine must not
        // depend on the editor, and panel has to be fetched again.
        close();
        open();
        show_panel();
        ASSERT_NE (panel, nullptr);
        for (int tick = 0; tick < 10; ++tick)
        {
            pump_messages (20);
            // Ticks 0, 3, 6 and 9 force a full pass, and the others colour only what moved, so
            // both paths read the positions while the audio thread writes them.
            panel->update_step_colours (tick % 3 == 0);
            choose ("seq_mod_size_velocity", tick % 2 == 0 ? "4" : "16");
            // HOLD comes at ticks 1, 5 and 9, and each change to it asks for a counter restart
            // while blocks are running.
            choose ("seq_retrig_mode", tick % 4 == 1 ? "HOLD" : "KEY");
        }
        // A position below 0 means that the lane has no step playing. Up to 20 can be counted,
        // five lanes in four rounds, and one is enough to show that the sequencer played.
        for (int lane = 0; lane < 5; ++lane)
            positions_seen += seq().get_lane_position (lane) >= 0 ? 1 : 0;
    }

    stop.store (true);
    // The thread uses this function's locals by reference, so it has to end before they do.
    audio.join();
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (positions_seen, 0);
}

} // namespace
} // namespace tessaron::test
