/*
 * Checks how sliders, toggle buttons and text labels keep in step with the values they are bound
 * to, and how they lay out, paint and answer input. Input travels through a syncer, which writes
 * to the value inside a gesture; a change made elsewhere comes back when the syncer is polled, and
 * must not cause a write of its own. Probe values count writes, gestures and reads, while the
 * fixture supplies real host parameters, an undo manager and an editor. Parameters and test styles
 * must be defined before the first fixture is built. Tests then tick by hand or run the message
 * loop to let changes arrive.
 */
#include "ui/framework/kit/KitTestSupport.h"
#include "foundation/threads/ReleasePool.h"
#include "params/HostParameterLayout.h"
#include "params/IModSys.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "params/ValueTreeParameter.h"
#include "state/StateIds.h"
#include "state/VoskUndoManager.h"
#include "support/MessageLoop.h"
#include "support/ParamTestProcessor.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/Uix.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ValueSyncers.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace tessaron
{
namespace
{

using test::KitFixture;
using test::mouse_event;

/** A value with a stepped range 0..10 that counts what reaches it. */
struct CountingValue : FloatValue
{
    // A syncer with an undo manager names its transaction after this text, and the button test
    // compares the two word for word.
    CountingValue() { undo_text = "Change Param Probe"; }

    // Converts without snapping, so a stored 0.2 reads as 2.0 and a stored 0.33 would read as 3.3,
    // between two steps of the range.
    float get_value() override { return range.convertFrom0to1 (v01.load()); }
    float get_default_value01() override { return default01; }
    // Stores without counting. Only set_value01_now raises `writes`, so a test that expects one
    // write expects it by that route.
    void set_value01 (float v) override { v01 = v; }
    void begin_gesture() override { ++begun; }
    void end_gesture() override { ++ended; }
    void set_value01_now (float v) override
    {
        ++writes;
        v01 = v;
    }
    const juce::NormalisableRange<float>& get_range() override { return range; }

    // The step of 0.5 matters to the default-value test. Tests that measure fine movement replace
    // this range with one that has no interval, so that small steps are not rounded away.
    juce::NormalisableRange<float> range { 0.0f, 10.0f, 0.5f };
    // Atomic because the store-counting subclass below models stores made by another thread. Tests
    // also assign it directly to change the value behind the syncer's back, which leaves the
    // counters untouched.
    std::atomic<float> v01 { 0.2f };
    // Falls between two steps: 0.33 of 0..10 is 3.3, or 6.6 steps of 0.5, which rounds to 7 steps
    // and so 3.5. A slider that skipped the snapping would report 3.3 instead.
    float default01 = 0.33f;
    int begun = 0, ended = 0, writes = 0;
};

// Sets JUCE's process-wide modifier state for the length of a scope. The destructor puts the old
// state back even when an ASSERT leaves the test early, so held keys or buttons do not leak into
// later tests.
struct HeldModifiers
{
    // The old state is saved in the initialiser list, before the body overwrites it.
    explicit HeldModifiers (int flags)
        : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    ~HeldModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    juce::ModifierKeys saved;
};

/** A style of the tests: it records what the slider hands it and registers one float and one
    colour name. */
struct TestStyle : ISliderStyle
{
    explicit TestStyle (juce::String n)
        : style_name (std::move (n))
    {
    }

    // Borrows the rotary set-up, so drags and wheel moves in these tests act on a rotary slider.
    void prepare (SliderWidget& slider) override { prepare_rotary (slider); }
    void paint (juce::Graphics& g, float value, float modulated, SliderWidget&) override
    {
        // Keeps both numbers of the latest paint. The solid green fill is easily told from the red
        // that a slider without a style paints.
        painted_value = value;
        painted_modulated = modulated;
        g.fillAll (juce::Colour (0xff00ff00));
    }
    // Has no modulated value to show, so the plain value stands for both and the two recorded
    // numbers come out equal.
    void paint_value (juce::Graphics& g, float value, SliderWidget& s) override { paint (g, value, value, s); }
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override
    {
        // One class serves several registered names, and the name picks the layout: only
        // "tst_square" gets the centred square, while the others, "bar" included, fill the area.
        if (style_name == "tst_square")
            set_bounds_centred_square (area);
        else
            set_bounds_plain (area);
    }
    void register_params (Layoutable& target) override
    {
        // The target receives addresses inside this style object. They must be taken out of the
        // target before the style goes, or a later attribute would be written through a dangling
        // pointer. The style's name as prefix keeps two styles from claiming the same attribute
        // name.
        target.add_float_param (style_name + "_frac", &frac);
        target.add_string_param (style_name + "_clr", &clr.name);
    }
    juce::String name() override { return style_name; }
    // The copy carries over the current frac, colour name and last painted values, not the
    // defaults.
    ISliderStyle* clone() override { return new TestStyle (*this); }

    juce::String style_name;
    float frac = 0.8f;
    NamedColour clr { "shade4" };
    // Both stay at -1 until the first paint.
    float painted_value = -1.0f, painted_modulated = -1.0f;
};

// Each registered function builds a new style per call, so sliders do not share one object. The
// lambda may capture the bare pointer because it points to a string literal, which lives as long
// as the program. One test calls this again after the suite set-up, so registering a name twice
// has to be accepted.
void register_test_styles()
{
    for (const char* name : { "tst", "tst_b", "tst_square" })
        register_slider_style (name, [name] { return new TestStyle (name); });
}

/** An editor whose slider hooks are counted, over real host parameters in a registry. */
struct CountingEditor : PluginUi
{
    using PluginUi::PluginUi;
    // Notes which component the editor was told about, not just that a call came, so a test can
    // tell the labelled slider from the widget inside it.
    void on_slider_mouse_down (juce::Component* s, const juce::MouseEvent&) override { downs.add (s); }
    void on_slider_mouse_up (juce::Component* s, const juce::MouseEvent&) override { ups.add (s); }
    juce::Array<juce::Component*> downs, ups;
};

// Fixture that joins a parameter registry, an undo manager and a counting editor to the kit
// fixture. Members are built in the order of their declaration and destroyed in reverse, so what
// others refer to is declared first: the chosen parameters go first, then the editor and the
// registry, then the processor and the undo manager they were given.
class BoundSliders : public KitFixture
{
protected:
    // Runs once, before the first fixture. The parameter definitions must be in place by then,
    // because the fixture's constructor builds the host layout.
    static void SetUpTestSuite()
    {
        define_all_params();
        register_test_styles();
    }

    BoundSliders()
        : params (build_parameter_layout (nullptr)),
          hub (std::make_shared<IModSys>())
    {
        // Twenty-four empty voice slots, the same number the registry is given below. No voice
        // plays in these tests.
        for (int i = 0; i < 24; ++i)
            voices.add (nullptr);
        // The hub gets a plain pointer to the fixture's own array, which is declared before the
        // hub and so outlives the fixture's hold on it.
        hub->voices = &voices;
        registry = std::make_unique<ParamRegistry> (*params.state, &undo, 24, hub);
        counting = std::make_unique<CountingEditor> (params);

        // Picks the first parameter of each kind by its properties, so the tests do not depend on
        // particular ids. Either pointer stays null if nothing matches, which is why tests that
        // use one begin with ASSERT_NE.
        for (const auto& id : registry->get_host_param_ids())
        {
            auto p = registry->get_param (id);
            if (p == nullptr)
                continue;
            // An interval of 0 means that no value is snapped, so small steps and a value such as
            // 0.75 arrive as sent. The short name must not be empty because captions are compared
            // with it.
            if (continuous == nullptr && p->def.modulatable && ! p->def.is_choice() && p->def.short_name.isNotEmpty()
                && p->def.range.interval == 0.0f)
                continuous = p;
            // The counterpart of the continuous parameter: a choice that cannot be modulated.
            // Tests bind it where they need a second, unrelated parameter.
            if (choice == nullptr && p->def.is_choice() && ! p->def.modulatable)
                choice = p;
        }
    }

    // Declared first so that the fixture's hold on the pool is the last of these members to go,
    // after everything that might still release objects into it.
    juce::SharedResourcePointer<ReleasePool> pool;
    VoskUndoManager undo { 0, 30000, 500 };
    test::ParamTestProcessor params;
    juce::Array<Voice*> voices;
    std::shared_ptr<IModSys> hub;
    std::unique_ptr<ParamRegistry> registry;
    std::unique_ptr<CountingEditor> counting;
    std::shared_ptr<PluginParam> continuous, choice;
};

// ---- the syncer rules ---------------------------------------------------------------------------

TEST_F (BoundSliders, SyncerRules)
{
    register_test_styles();

    {
        SCOPED_TRACE ("a write only when value01 differs, NaN counting as different");
        auto value = std::make_shared<CountingValue>();
        FloatValueSyncer syncer (value, nullptr);
        // Hands back the value's own 2.0, which is 0.2 as value01 and so equals what is stored: no
        // write. The 7.0 that follows is 0.7 and differs.
        syncer.set_value (value->get_value());
        EXPECT_EQ (value->writes, 0);
        syncer.set_value (7.0f);
        EXPECT_EQ (value->writes, 1);
        // NaN compares unequal to everything, itself included. The syncer has to treat that as a
        // difference, or a value that once became NaN could not be repaired by setting the slider.
        value->v01 = std::nanf ("");
        syncer.set_value (7.0f);
        EXPECT_EQ (value->writes, 2);
        EXPECT_EQ (value->begun, 0) << "no gesture without one asked";
    }
    {
        SCOPED_TRACE ("double-click gives the snapped default");
        auto value = std::make_shared<CountingValue>();
        SliderWidget slider (editor.get(), nullptr);
        slider.bind_value (value, nullptr);
        EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 3.5) << "0.33 of 0..10 is 3.3, snapped to 3.5";
    }
    {
        SCOPED_TRACE ("a value set from the value side is not written back");
        auto value = std::make_shared<CountingValue>();
        SliderWidget slider (editor.get(), nullptr);
        slider.bind_value (value, nullptr);
        // Changes the value directly, as automation would, then polls by hand. The slider must
        // move to 6.0 without its own change notice returning as a write, which would turn each
        // automated move into an edit by the user.
        value->v01 = 0.6f;
        slider.syncer->value_syncer.poll();
        EXPECT_DOUBLE_EQ (slider.getValue(), 6.0);
        EXPECT_EQ (value->writes, 0);
        EXPECT_EQ (value->begun, 0);
    }
    {
        SCOPED_TRACE ("a button bound to 0.5 shows off; a click writes 1 in one transaction");
        auto value = std::make_shared<CountingValue>();
        value->range = { 0.0f, 1.0f };
        // Exactly the midpoint: the button must count only what lies above 0.5 as on. A click from
        // the off state therefore writes 1.
        value->v01 = 0.5f;
        juce::ToggleButton button;
        button.setClickingTogglesState (true);
        VoskUndoManager own_undo { 0, 100, 10 };
        juce::StringArray transactions;
        Receiver listener;
        // The listener is declared before the syncer and after the undo manager, so it is still
        // there for every transaction the syncer opens and goes before the manager does.
        own_undo._on_new_transaction.connect (&listener, [&] (juce::String n) { transactions.add (n); });
        ButtonSyncer syncer (value, &button, &own_undo);
        EXPECT_FALSE (button.getToggleState());
        // JUCE posts this click as a message instead of running it at once, so the message loop
        // must run before anything can be checked.
        button.triggerClick();
        test::pump_messages (50);
        EXPECT_EQ (value->v01.load(), 1.0f);
        EXPECT_EQ (value->writes, 1);
        EXPECT_EQ (transactions, juce::StringArray ("Change Param Probe"));
        EXPECT_EQ (value->begun, 1);
        EXPECT_EQ (value->ended, 1);
    }
    {
        SCOPED_TRACE ("without an undo manager a gesture records nothing");
        auto value = std::make_shared<CountingValue>();
        SliderWidget slider (editor.get(), nullptr);
        slider.bind_value (value, nullptr);
        // 9.0 is 0.9 as value01 and differs from the initial 0.2, so exactly one write falls
        // between one begin and one end. The null undo manager must not stop the gesture itself.
        slider.set_value_as_gesture (9.0);
        EXPECT_EQ (value->begun, 1);
        EXPECT_EQ (value->ended, 1);
        EXPECT_EQ (value->writes, 1);
    }
    {
        SCOPED_TRACE ("a syncer replaced mid-drag ends the gesture it began");
        auto value = std::make_shared<CountingValue>();
        SliderWidget slider (editor.get(), nullptr);
        slider.bind_value (value, nullptr);
        // Calls the drag callback directly to leave a gesture open. Binding another value replaces
        // the syncer, and the old value must still get its end, since a host that saw only the
        // begin would take the parameter as held.
        slider.syncer->sliderDragStarted (&slider);
        slider.bind_value (std::make_shared<CountingValue>(), nullptr);
        EXPECT_EQ (value->begun, 1);
        EXPECT_EQ (value->ended, 1);
    }
}

// Measures one wheel move under several settings and compares the distances, so the test does not
// depend on how far a plain step goes.
TEST_F (BoundSliders, WheelStepsWithAModifierAreATenth)
{
    auto value = std::make_shared<CountingValue>();
    // This range has no interval. On the default grid of 0.5 a tenth of a step could be rounded to
    // nothing or to a full step.
    value->range = { 0.0f, 100.0f };
    value->v01 = 0.5f;

    // Returns how far one wheel event moves a fresh slider away from 50. A new slider for each
    // call keeps leftovers of the previous wheel move out of the result.
    auto step_of = [&] (int modifiers, float reverse_y) {
        SliderWidget slider (editor.get(), std::make_shared<TestStyle> ("tst"));
        slider.setSize (50, 50);
        slider.reverse_y = reverse_y;
        slider.bind_value (value, nullptr);
        value->v01 = 0.5f;
        // Puts the slider at 50 silently. The value holds 0.5 of 0..100, so both sides agree
        // before the wheel turns and the distance returned comes from the wheel alone.
        slider.setValue (50.0, juce::dontSendNotification);
        juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
        auto e = mouse_event (slider, { 25.0f, 25.0f }, { 25.0f, 25.0f }).withNewPosition (juce::Point<float> (25.0f, 25.0f));
        // The event is rebuilt because the modifiers are fixed when it is constructed. They travel
        // in the event only; the global modifier state is left alone, so the slider has to read
        // them from the event.
        juce::MouseEvent with_mods (e.source, e.position, juce::ModifierKeys (modifiers), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider,
                                    &slider, e.eventTime, e.mouseDownPosition, e.mouseDownTime, 1, false);
        slider.mouseWheelMove (with_mods, wheel);
        return slider.getValue() - 50.0;
    };

    const double plain = step_of (0, -1.0f);
    // Must hold before the comparisons below, whose tolerances are fractions of `plain`. If the
    // wheel did nothing, 0 would match 0 and each of them would pass. With a plain step of 5, a
    // modified one has to be 0.5 to within 0.005.
    ASSERT_GT (plain, 0.0);
    for (int mod : { (int) juce::ModifierKeys::shiftModifier, (int) juce::ModifierKeys::ctrlModifier,
                     (int) juce::ModifierKeys::altModifier })
        EXPECT_NEAR (step_of (mod, -1.0f), plain * 0.1, plain * 1e-3) << "modifier " << mod;
    EXPECT_NEAR (step_of (0, 1.0f), -plain, plain * 1e-3) << "reverse_y mirrors the wheel";
}

TEST_F (BoundSliders, ReverseYMirrorsADragAboutThePressPoint)
{
    // Presses at y 30, moves 20 pixels up to y 10 and releases there. The second point passed to
    // mouse_event is the press point, which stays the same through the whole drag. One
    // press-to-release drag has to be one gesture, however the direction is set.
    auto drag_up = [&] (float reverse_y) {
        auto value = std::make_shared<CountingValue>();
        value->range = { 0.0f, 100.0f };
        value->v01 = 0.5f;
        SliderWidget slider (editor.get(), std::make_shared<TestStyle> ("tst"));
        slider.setSize (60, 60);
        slider.reverse_y = reverse_y;
        slider.bind_value (value, nullptr);
        slider.mouseDown (mouse_event (slider, { 30.0f, 30.0f }, { 30.0f, 30.0f }));
        slider.mouseDrag (mouse_event (slider, { 30.0f, 10.0f }, { 30.0f, 30.0f }));
        slider.mouseUp (mouse_event (slider, { 30.0f, 10.0f }, { 30.0f, 30.0f }));
        EXPECT_EQ (value->begun, 1);
        EXPECT_EQ (value->ended, 1);
        return slider.getValue();
    };

    const double up = drag_up (-1.0f);
    const double mirrored = drag_up (1.0f);
    EXPECT_GT (up, 50.0);
    // Equal distances on both sides of the start value of 50: if the normal drag ends at 60, the
    // mirrored one has to end at 40.
    EXPECT_NEAR (mirrored - 50.0, 50.0 - up, 1e-6);
}

TEST_F (BoundSliders, RightButtonDragChangesNothingAndReachesTheEditor)
{
    ASSERT_NE (continuous, nullptr);
    // Uses the counting editor in place of the kit's own, as its mouse hooks are what this test
    // reads.
    LabeledSlider ls (counting.get(), true);
    ls.setSize (60, 100);
    ls.sync (continuous, &undo);
    const float before = continuous->get_value01();

    // Sets the right button in the global state as well as in the event below, so code that asks
    // either one sees the same button. The state is restored when the test ends.
    HeldModifiers held (juce::ModifierKeys::rightButtonModifier);
    auto& s = *ls.slider;
    juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 30.0f },
                           juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0, 0, 0, 0, 0, &s, &s,
                           juce::Time::getCurrentTime(), { 30.0f, 30.0f }, juce::Time::getCurrentTime(), 1, false);
    s.mouseDown (down);
    // Keeps the event's modifiers and moves the pointer 30 pixels up, a move long enough to change
    // the value if the drag were taken as an ordinary one.
    s.mouseDrag (down.withNewPosition (juce::Point<float> (30.0f, 0.0f)));
    s.mouseUp (down);

    // Compared exactly, not nearly: the parameter must not be written at all, not even with a
    // rounded copy of itself.
    EXPECT_EQ (continuous->get_value01(), before);
    EXPECT_EQ (params.gestures_begun.load(), 0);
    // The editor must be told about the labelled slider, not the inner widget that received the
    // event, and once for each press and release.
    EXPECT_EQ (counting->downs, juce::Array<juce::Component*> ({ &ls }));
    EXPECT_EQ (counting->ups, juce::Array<juce::Component*> ({ &ls }));
}

TEST_F (BoundSliders, EachArrowKeyStepAndScreenReaderValueIsOneGestureAndOneUndoStep)
{
    ASSERT_NE (continuous, nullptr);
    LabeledSlider ls (editor.get(), true);
    ls.setSize (60, 100);
    ls.sync (continuous, &undo);

    juce::StringArray transactions;
    Receiver listener;
    // Connected after the sync, so only transactions opened by the steps below are collected.
    undo._on_new_transaction.connect (&listener, [&] (juce::String n) { transactions.add (n); });

    auto& s = *ls.slider;
    // Starts from the minimum, so both keys have room to step upwards. Being silent, it opens no
    // gesture and does not disturb the counts below.
    s.setValue (s.getMinimum(), juce::dontSendNotification);
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (s.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (params.gestures_begun.load(), 2);
    EXPECT_EQ (params.gestures_ended.load(), 2);

    auto handler = s.createAccessibilityHandler();
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    // Takes the route a screen reader uses. The jump to the maximum must behave like a key press,
    // with a gesture and an undo step of its own, and it must reach the parameter as 1.0.
    handler->getValueInterface()->setValue (s.getMaximum());
    EXPECT_EQ (params.gestures_begun.load(), 3);
    EXPECT_EQ (params.gestures_ended.load(), 3);
    EXPECT_FLOAT_EQ (continuous->get_value01(), 1.0f);

    // Takes what follows the prefix in the value's undo text and puts the prefix back in front.
    // Had the text no such prefix, the remainder would be empty and `expected` would be the 13
    // characters of "Change Param " alone, which the length check below rejects.
    const juce::String expected = "Change Param "
                                + continuous->value->undo_text.fromFirstOccurrenceOf ("Change Param ", false, false);
    // Three entries with the same name: steps that follow closely on one parameter must not be
    // merged into one transaction.
    EXPECT_EQ (transactions, juce::StringArray (juce::StringArray (expected, expected, expected)));
    EXPECT_TRUE (expected.startsWith ("Change Param ") && expected.length() > 13);
}

// ---- automation from another thread -------------------------------------------------------------

TEST_F (BoundSliders, AutomationFromAnotherThreadMovesTheSliderWithNothingWrittenBack)
{
    ASSERT_NE (continuous, nullptr);
    // The thread needs the host's parameter object itself, as automation arrives there and not
    // through the FloatValue interface.
    auto* host = dynamic_cast<HostParameter*> (continuous->value.get());
    ASSERT_NE (host, nullptr);

    auto ls = std::make_unique<LabeledSlider> (editor.get(), true);
    ls->sync (continuous, &undo);
    std::atomic<bool> stop { false };
    // Nothing may leave the test between here and the join, since destroying a std::thread that is
    // still joinable ends the program. The ASSERTs therefore stand above it.
    std::thread audio ([&] {
        float v = 0.0f;
        while (! stop.load())
        {
            // Climbs in steps of 0.01 and starts again from 0 once past 0.9, so nearly every store
            // is a new value for the pollers to notice.
            v = v > 0.9f ? 0.0f : v + 0.01f;
            host->parameter->setValueNotifyingHost (v);
        }
        // Sent after the loop, so the final value is known wherever the ramp stood when `stop` was
        // set.
        host->parameter->setValueNotifyingHost (0.75f);
    });

    // Rebind and destroy while the values arrive.
    for (int i = 0; i < 10; ++i)
    {
        test::pump_messages (40);
        // Bound and destroyed within one round, while the first slider stays bound to the same
        // parameter. In rounds 0, 3, 6 and 9 that first slider is replaced as well.
        auto other = std::make_unique<LabeledSlider> (editor.get(), true);
        other->sync (continuous, &undo);
        if (i % 3 == 0)
            ls = std::make_unique<LabeledSlider> (editor.get(), true), ls->sync (continuous, &undo);
    }
    stop = true;
    // After the join the 0.75 has surely been stored, so whatever the slider still lacks is only a
    // poll away.
    audio.join();

    const float expected = host->get_range().convertFrom0to1 (0.75f);
    // Waits for the slider instead of checking it at once, because the last value arrives only
    // through a later poll on the message thread.
    EXPECT_TRUE (test::pump_until ([&] { return std::abs ((float) ls->slider->getValue() - expected) < 1e-4f; }, 2000));
    // The slider followed hundreds of host changes, yet none may look like the user's own: no
    // gesture towards the host and nothing to undo.
    EXPECT_EQ (params.gestures_begun.load(), 0);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);
}

// ---- repaints -----------------------------------------------------------------------------------

TEST_F (BoundSliders, ATickWithNoChangeRepaintsNothingAndAChangeRepaintsOnlyItsSlider)
{
    ASSERT_NE (continuous, nullptr);
    ASSERT_NE (choice, nullptr);
    // Neither is on the screen (a slider in a tab not shown): no paint records what they show.
    LabeledSlider moved (editor.get(), true), still (editor.get(), true);
    for (auto* ls : { &moved, &still })
    {
        ls->setBounds (0, 0, 60, 100);
        // Setting the name alone is not enough; on_params_changed then makes the slider take up
        // the style.
        ls->set_named_string ("style", "tst");
        ls->on_params_changed();
    }
    moved.sync (continuous, &undo);
    still.sync (choice, &undo);

    auto& ticker = SharedTicker::instance();
    // The first tick lets both sliders take note of the state they were bound with. The counters
    // are read only after it, so a repaint caused by binding does not count.
    ticker.tick_all();
    const int moved_before = moved.slider->timer_repaints, still_before = still.slider->timer_repaints;
    for (int i = 0; i < 10; ++i)
        ticker.tick_all();
    EXPECT_EQ (moved.slider->timer_repaints, moved_before) << "ticks with nothing changed repainted";
    EXPECT_EQ (still.slider->timer_repaints, still_before);

    // Moves the modulation and leaves the parameter's own value alone. The first of the three
    // ticks must repaint; the other two find the same offset and must not.
    continuous->offsets.mono.store (0.1f);
    for (int i = 0; i < 3; ++i)
        ticker.tick_all();
    EXPECT_EQ (moved.slider->timer_repaints, moved_before + 1) << "one repaint for one change";
    EXPECT_EQ (still.slider->timer_repaints, still_before);
    continuous->offsets.mono.store (0.0f);
}

TEST_F (BoundSliders, BoundSlidersTickOnTheSharedTimerUntilTheyGo)
{
    ASSERT_NE (continuous, nullptr);
    auto& ticker = SharedTicker::instance();
    // Other widgets may already be registered, so the test compares with this number and not with
    // zero.
    const int clients_before = ticker.clients();
    {
        std::vector<std::unique_ptr<LabeledSlider>> sliders;
        for (int i = 0; i < 3; ++i)
        {
            sliders.push_back (std::make_unique<LabeledSlider> (editor.get(), true));
            sliders.back()->sync (continuous, &undo);
            EXPECT_TRUE (ticker.contains (sliders.back()->slider.get()));
            EXPECT_TRUE (ticker.contains (&sliders.back()->slider->syncer->value_syncer));
        }
        // Three sliders with two clients each make 6.
        EXPECT_EQ (ticker.clients(), clients_before + 6) << "each slider and its value syncer";
        EXPECT_TRUE (ticker.is_running());
    }
    EXPECT_EQ (ticker.clients(), clients_before);
    // The ticker has to stop with its last client, and keep running if there were clients before
    // this test.
    EXPECT_EQ (ticker.is_running(), clients_before > 0);
}

TEST_F (BoundSliders, AStillSliderNeverRepaintsAndModulationRepaintsWithinATick)
{
    ASSERT_NE (continuous, nullptr);
    LabeledSlider ls (editor.get(), true);
    ls.setBounds (0, 0, 60, 100);
    ls.set_named_string ("style", "tst");
    ls.on_params_changed();
    ls.sync (continuous, &undo);
    auto& slider = *ls.slider;
    // Paints the slider once, so that it has a drawn state to compare with. The short run of the
    // message loop afterwards lets pending work settle before the counter is read.
    auto image = slider.createComponentSnapshot (slider.getLocalBounds(), false);
    test::pump_messages (100);

    const int before = slider.timer_repaints;
    // Runs the real timer for a long stretch, where the previous tests tick by hand, so a repaint
    // caused by any other message would show up too.
    test::pump_messages (2000);
    EXPECT_EQ (slider.timer_repaints, before) << "a still slider repainted";

    // The next tick of the shared ticker shows the modulation, however late the timer runs.
    continuous->offsets.mono.store (0.1f);
    SharedTicker::instance().tick_all();
    ASSERT_GT (slider.timer_repaints, before) << "the first tick after the modulation moved repainted nothing";
    EXPECT_EQ (continuous->get_value01(), slider.last_value01) << "modulation alone moved nothing else";
    continuous->offsets.mono.store (0.0f);
}

// ---- polling through store counts ----------------------------------------------------------------

/** A value that counts its stores, as the host parameters do, and every reading of it. */
struct StoreCountingValue : CountingValue
{
    float get_value() override
    {
        // Counts each reading, which lets the test prove that a tick left the value alone and
        // looked only at the count.
        ++reads;
        return CountingValue::get_value();
    }
    bool read_change_count (uint32_t& count) const override
    {
        // Returning true tells the poller that this value keeps a count, so an unchanged count
        // means there is nothing new to read.
        count = stores.load();
        return true;
    }
    /** A store as another thread makes it: the value, then the count. */
    void store (float value01)
    {
        // The order matters. If the count moved first, a poller running in between would note the
        // new count along with the old value, and would then skip the new value until some later
        // store.
        v01 = value01;
        ++stores;
    }

    std::atomic<uint32_t> stores { 0 };
    std::atomic<int> reads { 0 };
};

/** One of the message thread's pollers over a value: `tick` polls once, `delivered` is every
    value (as value01) the poller handed on. */
struct PollerCase
{
    // Becomes the end of the test's name through the lambda at the close of the instantiation.
    // GoogleTest accepts only letters, digits and underscores there, and no name twice.
    const char* name;
    // The returned function owns the poller, while `delivered` and the receiver stay with the
    // test. They are declared before the function there, so they outlive it.
    std::function<std::function<void()> (std::shared_ptr<StoreCountingValue>, std::vector<float>& delivered, Receiver&)> make;
};

class CountedPolling : public ::testing::TestWithParam<PollerCase>
{
};

TEST_P (CountedPolling, AnUnstoredValueIsNotReadAndEveryStoreOfANewValueIsDelivered)
{
    auto value = std::make_shared<StoreCountingValue>();
    std::vector<float> delivered;
    Receiver receiver;
    auto tick = GetParam().make (value, delivered, receiver);

    // Lets the poller note the count it starts from. Whatever it read up to here is the baseline,
    // and the starting value itself must not be delivered as a change.
    tick();
    const int reads_settled = value->reads.load();
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_EQ (value->reads.load(), reads_settled) << "ticks read a value that was not stored";
    EXPECT_TRUE (delivered.empty());

    // A store of another value reaches the poller on the next tick, once.
    value->store (0.6f);
    tick();
    // The second tick shows that the delivery is not repeated while the count stands still.
    tick();
    ASSERT_EQ (delivered.size(), 1u) << "a stored value was not delivered, or twice";
    EXPECT_NEAR (delivered[0], 0.6f, 1e-6f);

    // A store of the same value is read and delivers nothing; the count then holds again.
    value->store (0.6f);
    tick();
    const int reads_after = value->reads.load();
    EXPECT_GT (reads_after, reads_settled);
    EXPECT_EQ (delivered.size(), 1u);
    tick();
    EXPECT_EQ (value->reads.load(), reads_after);

    // Many stores between two ticks: the latest value, in one delivery.
    for (float v : { 0.1f, 0.2f, 0.9f })
        value->store (v);
    tick();
    ASSERT_EQ (delivered.size(), 2u);
    EXPECT_NEAR (delivered[1], 0.9f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Pollers, CountedPolling,
                          ::testing::Values (PollerCase { "ValueSyncer",
                                                          [] (std::shared_ptr<StoreCountingValue> value,
                                                              std::vector<float>& delivered, Receiver& receiver) {
    // Held by a shared pointer so that the returned lambda keeps the syncer, and its connection to
    // the receiver, alive between ticks.
    auto syncer = std::make_shared<FloatValueSyncer> (value, nullptr);
    // The signal carries the plain value, so it is turned back into value01: 6.0 becomes 0.6. Both
    // pollers then fill `delivered` in the same unit and one test body fits both.
    syncer->_on_float_value_changed.connect (&receiver, [&delivered, value] (float plain) {
        delivered.push_back (value->plain_to_value01 (plain));
    });
    return std::function<void()> ([syncer] { syncer->poll(); });
                                                         } },
                                             PollerCase { "PageParameterWatch",
                                                          [] (std::shared_ptr<StoreCountingValue> value,
                                                              std::vector<float>& delivered, Receiver& receiver) {
    ParamDef def;
    def.id = "probe";
    auto poller = std::make_shared<ParamChangePoller>();
    // Takes only a weak reference to the receiver, so watching does not keep it alive. This
    // callback is handed value01 directly and needs no conversion.
    poller->watch (std::make_shared<PluginParam> (def, value, 1), juce::WeakReference<Receiver> (&receiver),
                   [&delivered] (float v01) { delivered.push_back (v01); });
    return std::function<void()> ([poller] { poller->poll(); });
                                                         } }),
    [] (const auto& info) { return std::string (info.param.name); });

/** A kind of stored value and a store of it that does not go through the syncer: the host's
    automation on its own thread, or the state tree changed under the value (undo, a preset). */
struct StoreCase
{
    const char* name;
    std::function<std::shared_ptr<FloatValue>()> make;
    // Takes value01 for every kind. Each store turns it into whatever its own storage holds, so
    // the test can compare the delivered value with the number it passed in.
    std::function<void (FloatValue&, float value01)> store;
};

class StoredValues : public ::testing::TestWithParam<StoreCase>
{
};

TEST_P (StoredValues, EachStoreMovesTheCountAndReachesTheSyncerOnItsNextPoll)
{
    auto value = GetParam().make();
    FloatValueSyncer syncer (value, nullptr);
    Receiver receiver;
    std::vector<float> delivered;
    syncer._on_float_value_changed.connect (&receiver,
                                            [&] (float plain) { delivered.push_back (value->plain_to_value01 (plain)); });
    // Settles the syncer on the starting value. That is 0.2 for the first two kinds and the
    // middle, 0.5, for the modulation depth, so the first store of 0.25 is a change for all of
    // them.
    syncer.poll();
    ASSERT_TRUE (delivered.empty());

    for (float v01 : { 0.25f, 0.75f })
    {
        uint32_t before = 0, after = 0;
        ASSERT_TRUE (value->read_change_count (before));
        GetParam().store (*value, v01);
        // Read straight after the store returns: the count has to be up to date by then, without
        // waiting for the message loop.
        ASSERT_TRUE (value->read_change_count (after));
        EXPECT_NE (after, before) << "a store left the count where it was";
        syncer.poll();
        // Stops the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE (delivered.empty()) << "the poll after a store of " << v01 << " delivered nothing";
        EXPECT_NEAR (delivered.back(), v01, 1e-3f);
        delivered.clear();
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, StoredValues,
                          ::testing::Values (StoreCase { "HostParameterFromAnotherThread",
                                                         [] {
    // The value keeps the parameter alive with it (the parameter state does in the plug-in).
    struct Owned
    {
        // Must stand before `value`, which is constructed from it and refers to it.
        HostFloatParameter parameter { juce::ParameterID { "probe", 1 }, "Probe", { 0.0f, 10.0f }, 2.0f, {} };
        HostParameter value { parameter, 2, true };
    };
    auto owned = std::make_shared<Owned>();
    // An aliasing shared pointer: it points to the inner value but shares ownership of the whole
    // struct, so the parameter lives on after the local `owned` is gone.
    return std::shared_ptr<FloatValue> (owned, &owned->value);
                                                        },
                                                         [] (FloatValue& value, float v01) {
    auto& host = dynamic_cast<HostParameter&> (value);
    // Joined at once, so the store is finished, and visible to this thread, before the test reads
    // the count again.
    std::thread ([&] { host.parameter->setValueNotifyingHost (v01); }).join();
                          } },
                          StoreCase { "TreeParameterUnderItsNode",
                                      [] {
    // A juce::ValueTree is a handle to shared data, so the value and any copy of this node see the
    // same property. The 2.0 in a range of 0..10 corresponds to the 0.2 passed as value01.
    juce::ValueTree node (ids::DYN_PARAM);
    node.setProperty (ids::value, 2.0, nullptr);
    return std::shared_ptr<FloatValue> (
        std::make_shared<ValueTreeParameter> (node, juce::NormalisableRange<float> (0.0f, 10.0f), 0.2f, nullptr, "x"));
                                     },
                                      [] (FloatValue& value, float v01) {
    // The tree holds the plain value: 0.25 is stored as 2.5. Writing to the node bypasses the
    // value's own setters, so it has to notice the change in the tree by itself.
    dynamic_cast<ValueTreeParameter&> (value).node.setProperty (ids::value, 10.0 * v01, nullptr);
                          } },
    StoreCase { "ModulationDepthUnderItsNode",
                [] {
    juce::ValueTree node (ids::MOD);
    node.setProperty (ids::value, 0.0, nullptr);
    return std::shared_ptr<FloatValue> (std::make_shared<ModulationDepthParam> (node, nullptr, "d"));
               },
                [] (FloatValue& value, float v01) {
    // The depth is kept as -1..1, so value01 is spread over twice the width: 0.25 is stored as
    // -0.5 and 0.75 as 0.5.
    dynamic_cast<ModulationDepthParam&> (value).node.setProperty (ids::value, 2.0 * v01 - 1.0, nullptr);
    } }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---- the style factory --------------------------------------------------------------------------

TEST_F (BoundSliders, StyleFactoryNamesAndBounds)
{
    for (const auto& name : slider_style_names())
    {
        // The factory returns a bare pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<ISliderStyle> made (make_slider_style (name));
        ASSERT_NE (made, nullptr) << name;
        EXPECT_EQ (made->name(), name);
    }
    // Names must match exactly: another case, a trailing space or no name at all gives null, not a
    // fallback style.
    for (const char* unknown : { "TST", "tst ", "" })
        EXPECT_EQ (make_slider_style (unknown), nullptr) << "'" << unknown << "'";

    SliderWidget plain (editor.get(), std::make_shared<TestStyle> ("tst"));
    // Setting the size is enough to update the style: 40 by 100 is taller than wide and so
    // vertical, and turning the sides round must clear the flag again.
    plain.setSize (40, 100);
    EXPECT_TRUE (plain.style->vertical);
    plain.setSize (100, 40);
    EXPECT_FALSE (plain.style->vertical);

    SliderWidget square (editor.get(), std::make_shared<TestStyle> ("tst_square"));
    square.setSize (100, 40);
    // The shorter side is 40 and the square measures 38, so one pixel stays free at each edge. Its
    // centre remains that of the whole 100 by 40 area.
    EXPECT_FLOAT_EQ (square.style->bounds.getWidth(), 38.0f);
    EXPECT_EQ (square.style->bounds.getCentre(), juce::Point<float> (50.0f, 20.0f));
}

TEST_F (BoundSliders, ASliderWithoutAStylePaintsRed)
{
    SliderWidget slider (editor.get(), nullptr);
    slider.setSize (30, 20);
    auto image = slider.createComponentSnapshot (slider.getLocalBounds(), false);
    // Checks points near two opposite corners, so a fill that covers only part of the 30 by 20
    // area fails. The style pointer may be null, and painting must cope with that.
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (28, 18).getARGB(), 0xffff0000u);
}

TEST_F (BoundSliders, ASecondStyleOnALineReplacesTheFirstAndItsNamesNoLongerReachIt)
{
    // On the first line the second style takes the place of the first, so the later tst_frac=0.25
    // has no target any more and only tst_b_frac may count. The second line is the plain case of
    // one style followed by its attribute.
    use_text ("NL=k\n"
              "    VL\n"
              "        NonSelectableSlider=s style=\"tst\" tst_frac=0.5 style=\"tst_b\" tst_frac=0.25 tst_b_frac=0.125\n"
              "        NonSelectableSlider=d style=\"tst\" tst_frac=0.375\n");
    auto kit = make_kit ("k");
    reader().build_kit (*kit);

    auto* s = dynamic_cast<LabeledSlider*> (kit->get_component ("s"));
    ASSERT_NE (s, nullptr);
    auto* style = dynamic_cast<TestStyle*> (s->slider->style.get());
    ASSERT_NE (style, nullptr);
    EXPECT_EQ (style->name(), "tst_b");
    // Any other number tells what went wrong: 0.8 is the default, 0.5 the value of the first style
    // and 0.25 the attribute that should have gone nowhere.
    EXPECT_FLOAT_EQ (style->frac, 0.125f);
    // A name left behind would still hold an address inside the style that was replaced.
    EXPECT_FALSE (s->float_params.contains ("tst_frac"));

    auto* d = dynamic_cast<LabeledSlider*> (kit->get_component ("d"));
    ASSERT_NE (d, nullptr);
    EXPECT_FLOAT_EQ (dynamic_cast<TestStyle*> (d->slider->style.get())->frac, 0.375f) << "style then its attribute";
}

// ---- the labelled slider ------------------------------------------------------------------------

TEST_F (BoundSliders, LabeledSliderCaptionGroupAndLabelHeight)
{
    ASSERT_NE (continuous, nullptr);
    ASSERT_NE (choice, nullptr);

    LabeledSlider a (editor.get(), true);
    EXPECT_EQ (a.label->getText(), "NOT SYNCED");
    a.sync (continuous, &undo);
    EXPECT_EQ (a.label->getText(), get_param_def (continuous->value->type_id).short_name);
    auto first = a.slider->syncer;
    // Binding the same parameter again must do nothing. A new syncer would end a drag that is
    // under way.
    a.sync (continuous, &undo);
    EXPECT_EQ (a.slider->syncer, first) << "the same parameter twice keeps the syncer";

    struct Case
    {
        float hide_label;
        bool caption_shown;
    };
    // The caption goes only when hide_label reaches 1. At 0.99 it still takes its share and leaves
    // the slider 70 of the 100 pixels; at 1 the slider gets the full height.
    for (auto c : { Case { 0.99f, true }, Case { 1.0f, false } })
    {
        LabeledSlider ls (editor.get(), false);
        ls.hide_label = c.hide_label;
        ls.setSize (60, 100);
        ls.resized();
        EXPECT_EQ (ls.label->isVisible(), c.caption_shown) << c.hide_label;
        EXPECT_EQ (ls.slider->getHeight(), c.caption_shown ? 70 : 100) << c.hide_label;
    }

    auto group = editor->get_selection_group ("slider");
    LabeledSlider b (editor.get(), true);
    b.setSize (60, 100);
    // Selects the slider directly in the group and then binds it to the choice parameter. The
    // group must not go on naming a slider that has left it.
    group->_the_selected.set (&b);
    b.sync (choice, &undo);
    EXPECT_EQ (group->get_selected(), nullptr) << "leaving the group clears its selection";
    b.mouseDown (mouse_event (b, { 5.0f, 5.0f }, { 5.0f, 5.0f }));
    group->mouseDown (mouse_event (b, { 5.0f, 5.0f }, { 5.0f, 5.0f }).getEventRelativeTo (&b));
}

TEST_F (BoundSliders, CaptionAlignmentOfBars)
{
    // The common set-up does not register this name, so the test does it before the style is asked
    // for.
    register_slider_style ("bar", [] { return new TestStyle ("bar"); });

    struct Case
    {
        int w, h;
        float h_just;
        float side_margin;
    };
    // A wide bar puts its caption at -1 with the 0.1 that is set on the slider below; a tall bar
    // gets 0 for both. The caption therefore follows the shape of the slider, not the style name
    // alone.
    for (auto c : { Case { 200, 40, -1.0f, 0.1f }, Case { 40, 200, 0.0f, 0.0f } })
    {
        LabeledSlider ls (editor.get(), false);
        ls.hide_label = 0.0f;
        ls.set_named_string ("style", "bar");
        ls.on_params_changed();
        ls.slider->margins.S = 0.1f;
        ls.setSize (c.w, c.h);
        ls.resized();
        EXPECT_EQ (ls.label->h_just, c.h_just) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ (ls.label->margins.S, c.side_margin) << c.w << "x" << c.h;
    }
}

// ---- the text label -----------------------------------------------------------------------------

TEST_F (BoundSliders, TextLabelClicksKeysAndFilter)
{
    {
        SCOPED_TRACE ("a click beside a short centred text emits nothing; on it both");
        TextLabel label (editor.get(), "ab");
        label.setSize (300, 30);
        label.setVisible (true);
        auto image = label.createComponentSnapshot (label.getLocalBounds(), false);
        int downs = 0, ups = 0;
        label._on_text_mouse_down.connect (&label, [&] { ++downs; });
        label._on_text_mouse_up.connect (&label, [&] { ++ups; });
        // With a label 300 pixels wide the short text sits around x 150, so x 5 is inside the
        // component but far from the letters.
        label.mouseDown (mouse_event (label, { 5.0f, 15.0f }, { 5.0f, 15.0f }));
        label.mouseUp (mouse_event (label, { 5.0f, 15.0f }, { 5.0f, 15.0f }));
        EXPECT_EQ (downs + ups, 0);
        // Takes the point from the label itself, so the test does not depend on the width of the
        // font.
        const auto centre = label.get_text_bounds().getCentre();
        label.mouseDown (mouse_event (label, centre, centre));
        label.mouseUp (mouse_event (label, centre, centre));
        EXPECT_EQ (downs, 1);
        EXPECT_EQ (ups, 1);
    }
    {
        SCOPED_TRACE ("max_len 16 with 4 of 10 selected takes 10 of a 20-character paste");
        juce::TextEditor ed;
        ed.setText ("0123456789");
        // Characters 2 to 5 are selected and the paste will replace them. Six of the ten remain,
        // which leaves room for 16 - 6 = 10 characters.
        ed.setHighlightedRegion ({ 2, 6 });
        UpperCaseFilter filter (16, {});
        EXPECT_EQ (filter.filterNewText (ed, "abcdefghijklmnopqrst"), "ABCDEFGHIJ");
        // With a maximum of 0 nothing is cut, although the editor already holds ten characters.
        // The lower-case letters are not among those allowed and drop out first; in the other
        // order the result would be "ABCABC".
        UpperCaseFilter capitals (0, "ABC");
        EXPECT_EQ (capitals.filterNewText (ed, "abcABC"), "ABC") << "filtering precedes upper-casing";
    }
    {
        SCOPED_TRACE ("Shift+F10 emits the right-button signal; a read-only label's menu action too");
        TextLabel label (editor.get(), "x");
        int rights = 0;
        // The key and the accessibility action must both end in this one signal, so a menu
        // connected to it opens from the mouse, the keyboard and a screen reader alike.
        label.observer._on_right_mouse_down.connect (&label, [&] { ++rights; });
        EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_EQ (rights, 1);
        auto handler = label.createAccessibilityHandler();
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::label);
        EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
        EXPECT_EQ (rights, 2);
    }
    {
        SCOPED_TRACE ("Escape emits nothing; Tab commits and moves focus; only_uppercase");
        // Declared before its children, which are therefore destroyed first and can take
        // themselves out of it.
        juce::Component parent;
        parent.setSize (200, 60);
        TextLabel label (editor.get(), "");
        TextLabel next (editor.get(), "n");
        next.setWantsKeyboardFocus (true);
        parent.addAndMakeVisible (label);
        parent.addAndMakeVisible (next);
        label.setBounds (0, 0, 200, 30);
        next.setBounds (0, 30, 200, 30);
        label.only_uppercase = 1.0f;
        label.set_text ("abc");
        EXPECT_EQ (label.getText(), "ABC");
        label.set_editable (true);
        EXPECT_EQ (label.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::editableText);
        juce::StringArray entered;
        // Receives text only when an edit is committed, so an empty list after Escape means that
        // the change was dropped.
        label._on_new_text_entered.connect (&label, [&] (juce::String t) { entered.add (t); });

        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText ("changed");
        label.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (entered.isEmpty());

        // Opens the editor a second time, since Escape ended the first edit.
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText ("tabbed");
        // This overload receives keys on behalf of the open editor. Tab has to commit and close
        // it, and the text arrives in capitals because only_uppercase applies to typed text as it
        // does to set_text.
        EXPECT_TRUE (label.keyPressed (juce::KeyPress (juce::KeyPress::tabKey), label.getCurrentTextEditor()));
        EXPECT_EQ (entered, juce::StringArray ("TABBED"));
        EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
    }
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

// ---- attributes at their extremes, and a bound kit --------------------------------------------

TEST_F (BoundSliders, EveryNumericAttributeAtItsExtremesKeepsFiniteBounds)
{
    // Sets the style before returning, so attributes registered by the style are among those the
    // loop below tries.
    auto make_slider = [this]() -> std::unique_ptr<juce::Component> {
        auto ls = std::make_unique<LabeledSlider> (editor.get(), false);
        ls->set_named_string ("style", "tst_square");
        ls->on_params_changed();
        return ls;
    };
    auto make_label = [this]() -> std::unique_ptr<juce::Component> {
        return std::make_unique<TextLabel> (editor.get(), "caption");
    };

    for (auto make : { std::function<std::unique_ptr<juce::Component>()> (make_slider),
                       std::function<std::unique_ptr<juce::Component>()> (make_label) })
    {
        juce::StringArray names;
        {
            // A throwaway widget that only supplies the attribute names. Reading them from the
            // widget means a newly added attribute is tested without a change here.
            auto probe = make();
            for (juce::HashMap<juce::String, float*>::Iterator it (as_layoutable (probe.get())->float_params); it.next();)
                names.add (it.getKey());
        }
        // Without any names the loops below would run zero times and the test would pass having
        // checked nothing.
        ASSERT_FALSE (names.isEmpty());

        for (const auto& name : names)
            for (float v : { 0.0f, -1.0f, 1e9f })
            {
                // A fresh widget for each pair of name and value, so one extreme cannot hide or
                // cause the effect of the next.
                auto widget = make();
                auto* layoutable = as_layoutable (widget.get());
                *layoutable->float_params[name] = v;
                // Writing through the pointer tells the widget nothing. This call makes it take up
                // the number, and the layout and paint that follow then have to survive it.
                layoutable->on_params_changed();
                widget->setBounds (0, 0, 80, 120);
                widget->resized();
                auto image = widget->createComponentSnapshot (widget->getLocalBounds(), false);

                // A std::function, because the lambda calls itself to visit every descendant.
                std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
                    const auto b = c.getBounds();
                    // Compared without std::abs: a position of INT_MIN has no absolute value.
                    const auto near = [] (int v) { return v > -1000000 && v < 1000000; };
                    // Positions must stay within a million either way and sizes between 0 and a
                    // million. The extreme of 1e9 is far beyond that, so an attribute passed on
                    // unclamped as pixels fails here.
                    EXPECT_TRUE (near (b.getX()) && near (b.getY()) && b.getWidth() >= 0 && b.getHeight() >= 0
                                 && b.getWidth() <= 1000000 && b.getHeight() <= 1000000)
                        << name << "=" << v << " gives " << b.toString();
                    for (auto* child : c.getChildren())
                        check (*child);
                };
                check (*widget);

                if (auto* ls = dynamic_cast<LabeledSlider*> (widget.get()))
                {
                    // Component bounds are integers and cannot show a NaN. The style keeps its
                    // bounds as floats, where a division by zero would remain visible.
                    const auto sb = ls->slider->style->bounds;
                    EXPECT_TRUE (std::isfinite (sb.getX()) && std::isfinite (sb.getWidth()) && std::isfinite (sb.getHeight()))
                        << name << "=" << v;
                }
            }
    }
}

TEST_F (BoundSliders, ABoundKitShowsEachCaptionInItsCell)
{
    ASSERT_NE (continuous, nullptr);
    ASSERT_NE (choice, nullptr);
    // Covers four kinds of slider caption: bound, bound and not selectable, unbound, and bound
    // with a name of its own. The first and the last share one parameter, so their captions may
    // differ only because of that name. A plain label completes the row.
    const auto text = "NL=k\n"
                      "    HL\n"
                      "        Slider=a style=\"tst\" sync_to=\""
                    + continuous->def.id.toStdString()
                    + "\"\n"
                      "        NonSelectableSlider=b style=\"tst\" sync_to=\""
                    + choice->def.id.toStdString()
                    + "\"\n"
                      "        Slider=c style=\"tst\"\n"
                      "        Slider=d style=\"tst\" name=\"STABLE\" sync_to=\""
                    + continuous->def.id.toStdString()
                    + "\"\n"
                      "        Label=l text=\"LABEL\"\n";
    use_text (text);
    auto kit = make_kit ("k");
    reader().build_kit (*kit);
    // Until this call the sliders know their parameters only by id. The registry resolves the ids,
    // so an empty tree is enough here.
    kit->bind_syncables (juce::ValueTree(), registry.get());

    auto* root = kit->get_component ("k");
    ASSERT_NE (root, nullptr);
    root->setBounds (0, 0, 400, 100);
    ASSERT_EQ (root->getNumChildComponents(), 1);
    // The row is the root's only child, and its size is set by hand to fill the root.
    root->getChildComponent (0)->setBounds (root->getLocalBounds());

    auto caption_of = [&] (const char* id) {
        auto* ls = dynamic_cast<LabeledSlider*> (kit->get_component (id));
        // A missing or wrong component gives a text that matches no caption, so the test reports a
        // failed comparison and does not crash on a null pointer.
        return ls != nullptr ? ls->label->getText() : juce::String ("<missing>");
    };
    EXPECT_EQ (caption_of ("a"), continuous->def.short_name);
    EXPECT_EQ (caption_of ("b"), choice->def.short_name);
    EXPECT_EQ (caption_of ("c"), "NOT SYNCED");
    EXPECT_EQ (caption_of ("d"), "STABLE") << "the layout's caption stands in place of the short name";

    // Taken after binding and layout, so the pixels counted below are those of the final captions.
    auto image = root->createComponentSnapshot (root->getLocalBounds(), false);
    test::keep_artefact (image, "bound_slider_kit");

    // Each caption's cell has drawn pixels in its lower part, none above its own width.
    for (const char* id : { "a", "b", "c", "l" })
    {
        auto* c = kit->get_component (id);
        ASSERT_NE (c, nullptr) << id;
        juce::Component* caption = c;
        // For a slider the caption is the label inside it; the plain label is its own caption.
        if (auto* ls = dynamic_cast<LabeledSlider*> (c))
            caption = ls->label.get();
        // Turns the caption's own coordinates into those of the root, which are also the pixel
        // positions in the snapshot.
        const auto area = root->getLocalArea (caption, caption->getLocalBounds());
        ASSERT_FALSE (area.isEmpty()) << id;
        // Counts the pixels in the caption's rectangle that anything was painted on. More than ten
        // are asked for, so a stray dot does not pass as text.
        int drawn = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (drawn, 10) << "caption of " << id << " in " << area.toString();
    }
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{

TEST_F (BoundSliders, ScreenReadersSeeTheSliderNotTheCaptionAndAnEditableLabelOpensOnPress)
{
    ASSERT_NE (continuous, nullptr);
    LabeledSlider ls (editor.get(), true);
    ls.setSize (60, 100);
    ls.sync (continuous, &undo);
    // The caption is hidden from screen readers because the slider already speaks for the pair;
    // otherwise the same control would be met twice.
    EXPECT_FALSE (ls.label->isAccessible());
    EXPECT_TRUE (ls.slider->isAccessible());
    EXPECT_EQ (ls.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::slider);
    auto handler = ls.slider->createAccessibilityHandler();
    // A screen reader must hear the same text the slider shows for its value, not a raw number.
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), ls.slider->getTextFromValue (ls.slider->getValue()));

    TextLabel label (editor.get(), "name");
    label.setSize (100, 20);
    label.set_editable (true);
    auto label_handler = label.createAccessibilityHandler();
    // Pressing through accessibility opens the editor just as an edit on screen would. The value
    // interface stays read-only even though the label is editable, so text can change only by way
    // of that editor.
    EXPECT_TRUE (label_handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_TRUE (label_handler->getValueInterface()->isReadOnly());
}

} // namespace
} // namespace tessaron
