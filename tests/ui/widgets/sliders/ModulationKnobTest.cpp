/*
 * Checks a knob that sets how strongly one modulation source acts on the parameter of the selected
 * slider. A selection gives the knob's syncer its destination; the first turn or key step adds the
 * modulation to the registry, binds the knob to its depth parameter and passes further changes on
 * as gestures and undo steps. The fixture hands the same undo manager and registry to all parts,
 * and calls the knob's mouse and key methods directly. Order matters when gestures are counted:
 * the counter comes first, then a new knob, then the selection.
 */
#include "ui/UiTestSupport.h"
#include "modulation/ModulationFixture.h"
#include "support/MessageLoop.h"
#include "ui/widgets/sliders/ATVSlider.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/modulation/ModSrcValueWidget.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/UiKit.h"

#include <memory>

namespace tessaron
{
namespace
{

using test::paint;

const juce::String cutoff = "fil_cutoff_a";
const juce::String source_id = "SRC";
// Undo name of the depth changes that follow an addition within the same drag; the addition has a
// step and a name of its own.
const juce::String creation_transaction = "Change mod-depth : SRC => fil_cutoff_a";

// Makes an event that can be handed straight to a component's mouse methods. Both points are in
// the component's own coordinates. The press and the event share one time, and the final false
// marks the mouse as not dragged, even when the event is passed to mouseDrag.
juce::MouseEvent left_button_event (juce::Component& c, juce::Point<float> position, juce::Point<float> down, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             down,
             now,
             clicks,
             false };
}

/** Counts the begins and ends of every depth gesture, on every modulation the registry adds.
    Made before the knob's syncer, it hears each addition first, so no gesture escapes it. */
struct GestureCount : Receiver
{
    explicit GestureCount (ModulationRegistry& registry)
    {
        // Only modulations added from here on are counted; one that already exists gets no handler
        // on its depth.
        registry._on_modulation_added.connect (this, [this, &registry] (juce::String src, juce::String dst) {
            if (auto depth = registry.get_depth_param (src, dst))
                depth->_on_gesture_changed.connect (this, [this] (bool begin) { ++(begin ? begun : ended); });
        });
    }
    // The handlers write to this object, so they are disconnected before its counters go.
    ~GestureCount() override { Receiver::disconnect(); }

    int begun = 0;
    int ended = 0;
};

/** The modulation system of an instance as the model wires it, an editor base, a labelled
    slider bound to the filter cutoff in the editor's "slider" group, and a knob with its syncer
    on one source. */
struct AtvKnob : test::ModulationFixture
{
    AtvKnob()
    {
        test::fill_test_colours();
        juce::String colours ("atv_pie_clr = 0xff00ff00\n"
                              "atv_zero_clr = 0xffffffff\n"
                              "atv_disabled_clr = 0xff808080\n");
        // The stream keeps its own copy of the text. The three colours differ, so a painted pixel
        // tells which state the knob was drawn in.
        juce::MemoryInputStream in (colours.toRawUTF8(), colours.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (in);

        // The source has to exist before the knob is made, since the syncer's constructor logs a
        // source it cannot find.
        add_source (source_id);
        labeled = std::make_unique<LabeledSlider> (editor.get(), true);
        labeled->sync (param (cutoff), &undo);
        make_knob (source_id);
    }

    ~AtvKnob() override
    {
        // The knob goes first and the slider it acts on second, while the editor, the registry and
        // the undo manager they were given still exist.
        knob.reset();
        labeled.reset();
    }

    // Replaces the knob and its syncer. The syncer takes a plain pointer to the knob, so the knob
    // is made first and then holds the syncer; refresh() brings the knob in line with the current
    // selection. Tests call this again after making a GestureCount, to put the counter's
    // connection ahead of the syncer's. The size of 100 x 100 puts the centre at (50, 50), which
    // the drags and pixel checks rely on.
    void make_knob (const juce::String& src)
    {
        knob = std::make_unique<ATVSlider> (editor.get());
        knob->setSize (100, 100);
        knob->syncer = std::make_shared<ATVSyncer> (src, group()->_the_selected, registry, knob.get(), &undo);
        knob->syncer->refresh();
    }

    std::shared_ptr<SelectionGroup> group() { return editor->get_selection_group ("slider"); }
    // The selected slider is synced to the cutoff parameter, and that parameter's id becomes the
    // syncer's destination.
    void select_cutoff() { group()->_the_selected.set (labeled.get()); }

    /** A vertical drag of the knob from its centre, the given pixels per step upward. */
    void drag (std::initializer_list<float> rises, bool release = true)
    {
        // Each rise is measured from the press point and not from the step before: 10, 20, 30 ends
        // 30 px up, not 60.
        const juce::Point<float> down (50.0f, 50.0f);
        knob->mouseDown (left_button_event (*knob, down, down));
        for (float rise : rises)
            knob->mouseDrag (left_button_event (*knob, { 50.0f, 50.0f - rise }, down));
        // The release repeats the last rise, so the list must not be empty. With release false the
        // drag stays open, for tests that end it another way.
        if (release)
            knob->mouseUp (left_button_event (*knob, { 50.0f, 50.0f - *(rises.end() - 1) }, down));
    }

    // Needs an existing modulation, because the parameter is used without a null check.
    float depth() const { return mods->get_depth_param (source_id, cutoff)->get_value(); }
    // ATVSlider has a syncer member of its own that hides the base class's. The base one is set
    // only while the knob is tied to a depth parameter, so the qualified name matters here.
    bool bound() const { return knob->SliderWidget::syncer != nullptr; }

    // Declared ahead of the editor, which is built from it and must be destroyed first.
    test::SilentProcessor silent;
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (silent);
    // The registry is the fixture's; the syncer holds it without owning it.
    std::shared_ptr<ModulationRegistry> registry { mods.get(), [] (ModulationRegistry*) {} };
    std::unique_ptr<LabeledSlider> labeled;
    std::unique_ptr<ATVSlider> knob;
};

TEST_F (AtvKnob, WithoutASelectedSliderTheKnobIsDisabledGreyAndAtZero_SelectingOneEnablesIt)
{
    EXPECT_EQ (knob->syncer->dest_id, "INVALID");
    EXPECT_FALSE (knob->isEnabled());
    EXPECT_FALSE (knob->_is_enabled.get());
    EXPECT_EQ (knob->getValue(), 0.0);
    EXPECT_EQ (paint (*knob).getPixelAt (50, 50), juce::Colour (0xff808080)); // the dot, disabled

    select_cutoff();

    EXPECT_EQ (knob->syncer->dest_id, cutoff);
    EXPECT_TRUE (knob->isEnabled());
    // White is the zero colour: the knob is enabled now but still shows 0, as selecting a slider
    // adds no modulation.
    EXPECT_EQ (paint (*knob).getPixelAt (50, 50), juce::Colour (0xffffffff));
    EXPECT_FALSE (bound()); // no modulation yet
}

TEST_F (AtvKnob, TurningFromZeroCreatesOneModulationBindsAtOnceAndTheDragIsOneTransaction)
{
    // The fixture's knob connected its syncer before this counter existed, so a new knob is made
    // to restore the order the counter needs.
    GestureCount gestures (*mods);
    make_knob (source_id);
    select_cutoff();

    const juce::Point<float> down (50.0f, 50.0f);
    knob->mouseDown (left_button_event (*knob, down, down));
    knob->mouseDrag (left_button_event (*knob, { 50.0f, 40.0f }, down));

    // Checked before the release: the first drag event alone has to add the modulation and bind
    // the knob, so that the remaining events reach the depth parameter.
    ASSERT_EQ (mods->tree.getNumChildren(), 1);
    ASSERT_TRUE (mods->has_modulation (source_id, cutoff));
    EXPECT_TRUE (bound());
    EXPECT_NEAR (depth(), (float) knob->getValue(), 1e-6f);
    EXPECT_GT (depth(), 0.0f);

    knob->mouseDrag (left_button_event (*knob, { 50.0f, 20.0f }, down));
    knob->mouseDrag (left_button_event (*knob, { 50.0f, 0.0f }, down));
    knob->mouseUp (left_button_event (*knob, { 50.0f, 0.0f }, down));

    EXPECT_EQ (mods->tree.getNumChildren(), 1);
    EXPECT_NEAR (depth(), (float) knob->getValue(), 1e-6f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // The rest of the drag is one step after the addition, which is a step of its own.
    const auto steps = undo.getUndoDescriptions();
    // The list runs from the newest step to the oldest, so the depth change comes before the
    // addition.
    ASSERT_GE (steps.size(), 2);
    EXPECT_EQ (steps[0], creation_transaction);
    EXPECT_EQ (steps[1], "Add modulation : SRC => " + cutoff);

    const float first = mods->get_depth_param (source_id, cutoff)->get_value();
    // Takes back the depth change only. The modulation stays because its addition is the next step
    // down; the depth is required to be lower than before, not to be 0.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (mods->has_modulation (source_id, cutoff));
    EXPECT_LT (depth(), first);

    // Turning back to exactly 0 keeps the modulation, at depth 0.
    knob->setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (mods->has_modulation (source_id, cutoff));
    EXPECT_EQ (depth(), 0.0f);
}

TEST_F (AtvKnob, ARemovalElsewhereOrAnUndoOfTheAddUnbindsTheKnobAndShowsZero)
{
    select_cutoff();
    drag ({ 25.0f });
    ASSERT_TRUE (bound());
    ASSERT_NE (knob->getValue(), 0.0);

    // Removed through the registry and not through the knob. The slider is still selected, so the
    // knob stays enabled and could create the modulation anew.
    mods->remove_modulation (source_id, cutoff);
    EXPECT_FALSE (bound());
    EXPECT_EQ (knob->getValue(), 0.0);
    EXPECT_EQ (knob->_value.get(), 0.0f);
    EXPECT_TRUE (knob->isEnabled());

    // Drops the steps of the first half, so the undo loop below meets only those of the second
    // drag.
    undo.clearUndoHistory();
    drag ({ 25.0f });
    ASSERT_TRUE (bound());

    // Undoes the depth change and then the addition. The loop also stops when undo() has nothing
    // left, so it cannot run forever.
    while (mods->has_modulation (source_id, cutoff) && undo.undo())
    {
    }

    EXPECT_FALSE (mods->has_modulation (source_id, cutoff));
    EXPECT_FALSE (bound());
    EXPECT_EQ (knob->getValue(), 0.0);
}

TEST_F (AtvKnob, AModulationThatExistsBindsOnSelectionAndADoubleClickSetsZeroAndEmits)
{
    // Nothing is selected yet, so the knob has no destination and stays unbound although its
    // source now has a modulation.
    mods->add_modulation (source_id, cutoff, 0.5f);
    EXPECT_FALSE (bound());

    select_cutoff();
    ASSERT_TRUE (bound());
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.5);
    EXPECT_EQ (knob->_value.get(), 0.5f);

    struct Count : Receiver
    {
        int n = 0;
    } clicks;
    knob->on_double_click.connect (&clicks, [&clicks] { ++clicks.n; });

    knob->mouseDoubleClick (left_button_event (*knob, { 50.0f, 50.0f }, { 50.0f, 50.0f }, 2));

    EXPECT_EQ (clicks.n, 1);
    // Waits up to two seconds, running messages, for the depth to reach 0; the click signal, in
    // contrast, was already emitted inside the call.
    EXPECT_TRUE (test::pump_until ([&] { return depth() == 0.0f; }, 2000));
    EXPECT_EQ (knob->getValue(), 0.0);
    EXPECT_TRUE (mods->has_modulation (source_id, cutoff));
}

TEST_F (AtvKnob, ASourceThatDoesNotExistIsLoggedAndTurningCreatesNothing)
{
    make_knob ("NO_SUCH_SOURCE");
    // Exactly one entry, since the fixture's first knob used a source that exists.
    EXPECT_EQ (log.count_containing ("ATVSyncer::ctor with non-xisting ModSrc NO_SUCH_SOURCE"), 1);

    select_cutoff();
    drag ({ 20.0f, 30.0f });

    EXPECT_EQ (mods->tree.getNumChildren(), 0);
    EXPECT_FALSE (bound());
    // At least one, as the drag has several events and each may try to create the modulation.
    EXPECT_GE (log.count_containing ("ATVSyncer wants to create modulation for non-existing ModSrc=NO_SUCH_SOURCE"), 1);
}

/** Every road by which a depth changes leaves as many gesture ends as begins, and at least one
    pair where the user changed something. */
TEST_F (AtvKnob, GesturesBalanceOnTheDepthInEveryCase)
{
    struct Case
    {
        const char* name;
        std::function<void (AtvKnob&)> run;
        int pairs;
    };

    const juce::Point<float> down (50.0f, 50.0f);

    const std::vector<Case> cases {
        { "the drag that creates the modulation",
          [] (AtvKnob& t) {
        t.drag ({ 10.0f, 20.0f, 30.0f });
         },
          1 },
        { "a drag on an existing modulation",
          [] (AtvKnob& t) {
        // The first drag creates the modulation and the second finds it there; each is one
        // gesture, however many steps it has.
        t.drag ({ 10.0f });
        t.drag ({ 5.0f, 15.0f });
         },
          2 },
        { "keyboard steps",
          [] (AtvKnob& t) {
        // The creating drag gives one pair and each of the three key presses another, which makes
        // four. Letting the keys go adds none.
        t.drag ({ 10.0f });
        for (int i = 0; i < 3; ++i)
            t.knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        t.knob->keyStateChanged (false);
         },
          4 },
        { "focus lost mid-drag",
          [down] (AtvKnob& t) {
        // The drag is left open, so losing the focus has to end the gesture. The mouseUp that
        // follows must not end it a second time.
        t.drag ({ 10.0f, 20.0f }, false);
        t.knob->focusLost (juce::Component::focusChangedDirectly);
        t.knob->mouseUp (left_button_event (*t.knob, { 50.0f, 30.0f }, down));
         },
          1 },
        { "the knob destroyed mid-drag",
          [] (AtvKnob& t) {
        // No release arrives after this, so destroying the knob has to close the open gesture.
        t.drag ({ 10.0f, 20.0f }, false);
        t.knob.reset();
         },
          1 },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts with no modulation, an empty history, a fresh counter and a fresh
        // knob. The order of the next calls matters: a knob made before the counter would hear
        // additions first, and its opening gesture could go uncounted.
        mods->remove_all_modulations();
        undo.clearUndoHistory();
        GestureCount gestures (*mods);
        make_knob (source_id);
        select_cutoff();
        c.run (*this);

        EXPECT_EQ (gestures.begun, c.pairs);
        EXPECT_EQ (gestures.ended, gestures.begun);
        EXPECT_TRUE (mods->has_modulation (source_id, cutoff));
    }
}

TEST_F (AtvKnob, ArrowsStepByAHundredthShiftStepsNothingAndTheKeysAreOneUndoStepEndedOnRelease)
{
    select_cutoff();
    mods->add_modulation (source_id, cutoff, 0.5f);
    // Without the addition in the history, the key steps are the first thing to undo.
    undo.clearUndoHistory();
    ASSERT_TRUE (bound());

    EXPECT_TRUE (knob->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (depth(), 0.51f, 1e-5f);
    // Up, down, left and up add and take away a hundredth twice each, so the depth is back at
    // 0.51.
    knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    knob->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    knob->keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (depth(), 0.51f, 1e-5f);

    // The false result means that the knob did not use the key.
    EXPECT_FALSE (knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (depth(), 0.51f, 1e-5f);
    knob->keyStateChanged (false);

    // A change after the keys were released is a step of its own.
    mods->get_depth_param (source_id, cutoff)->set_value01_now (0.0f);
    // The normalised range 0 to 1 maps to depths from -1 to 1, so 0 gives -1.
    EXPECT_EQ (depth(), -1.0f);

    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (depth(), 0.51f, 1e-5f);
    EXPECT_EQ (undo.getRedoDescription(), juce::String());
    EXPECT_EQ (undo.getUndoDescription(), ATVSlider::key_transaction_name);
    // The second undo takes back all five key steps at once, from 0.51 to 0.5.
    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (depth(), 0.5f, 1e-5f);
}

TEST_F (AtvKnob, TheKeysTransactionEndsAfterHalfASecondWithoutKeysNotWhenFocusLeaves)
{
    select_cutoff();
    mods->add_modulation (source_id, cutoff, 0.0f);
    undo.clearUndoHistory();

    knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // The focus leaves between two presses, which would split them into two undo steps if it ended
    // the transaction.
    knob->focusLost (juce::Component::focusChangedDirectly);
    knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (undo.getNumberOfUnitsTakenUpByStoredCommands() > 0, true);
    EXPECT_EQ (undo.getUndoDescriptions().size(), 1);
    // The undo manager counts 0 actions here as soon as a new transaction has been started, so a
    // positive number means that the keys' one is still open.
    EXPECT_GT (undo.getNumActionsInCurrentTransaction(), 0) << "the focus leaving ended the keys' transaction";

    // Without keys the transaction ends on the knob's idle timer, which a busy machine may run
    // late: wait for its end.
    ASSERT_TRUE (test::pump_until ([&] { return undo.getNumActionsInCurrentTransaction() == 0; }))
        << "waited for the keys' transaction to end with no key pressed";
    mods->get_depth_param (source_id, cutoff)->set_value01_now (1.0f);

    EXPECT_EQ (undo.getUndoDescriptions().size(), 2);
    ASSERT_TRUE (undo.undo());
    // One undo removes the jump to depth 1 and leaves both presses, 0.02; had the jump joined the
    // keys' transaction, it would have gone back to 0.
    EXPECT_NEAR (depth(), 0.02f, 1e-5f);
}

TEST_F (AtvKnob, TheScreenReaderSeesTwoDecimalsARangeOfHundredthsSetsAsOneDragAndOpensTheMenu)
{
    select_cutoff();
    mods->add_modulation (source_id, cutoff, 0.5f);
    knob->addToDesktop (0); // the framework gives a handler only to a component in a window

    auto* handler = knob->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), "0.50");
    const auto range = value->getRange();
    EXPECT_TRUE (range.isValid());
    EXPECT_EQ (range.getMinimumValue(), -1.0);
    EXPECT_EQ (range.getMaximumValue(), 1.0);
    EXPECT_EQ (range.getInterval(), 0.01);

    GestureCount gestures (*mods);
    auto depth_param = mods->get_depth_param (source_id, cutoff);
    struct Count : Receiver
    {
        int starts = 0, stops = 0, menus = 0;
    } seen;
    // The depth's gesture and the knob's own drag signals feed the same counters, so one set value
    // must add two starts and two stops.
    depth_param->_on_gesture_changed.connect (&seen, [&seen] (bool b) { ++(b ? seen.starts : seen.stops); });
    knob->on_drag_start.connect (&seen, [&seen] { ++seen.starts; });
    knob->on_drag_stop.connect (&seen, [&seen] { ++seen.stops; });
    knob->observer._on_right_mouse_down.connect (&seen, [&seen] { ++seen.menus; });

    value->setValue (-0.25);
    EXPECT_FLOAT_EQ (depth(), -0.25f);
    EXPECT_EQ (seen.starts, 2); // the knob's drag and the depth's gesture
    EXPECT_EQ (seen.stops, 2);
    EXPECT_EQ (value->getCurrentValueAsString(), "-0.25");

    // The menu action is expected to emit the same signal as a right mouse press, so a listener
    // needs no second path for screen readers.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
    EXPECT_EQ (seen.menus, 1);
}

TEST_F (AtvKnob, ThePieOfDepthHalfCoversTwelveToThreeOClock)
{
    select_cutoff();
    mods->add_modulation (source_id, cutoff, 0.5f);
    // Without the ring and the dot, the pixels below are decided by the pie alone.
    knob->ring = 0.0f;
    knob->dot = 0.0f;

    const auto image = paint (*knob);
    const juce::Colour pie (0xff00ff00);
    // Relative to the centre at (50, 50), this is 20 px right and 30 px up, inside the quarter
    // turn from twelve to three.
    EXPECT_EQ (image.getPixelAt (70, 20), pie); // upper right
    EXPECT_EQ (image.getPixelAt (52, 10), pie); // just right of twelve
    EXPECT_EQ (image.getPixelAt (90, 48), pie); // just above three
    EXPECT_NE (image.getPixelAt (30, 20), pie); // upper left
    EXPECT_NE (image.getPixelAt (70, 80), pie); // lower right
    EXPECT_NE (image.getPixelAt (48, 10), pie); // just left of twelve

    // 2 * 0.25 - 1 = -0.5, which mirrors the pie to the left of twelve. The knob follows through
    // the message loop, hence the wait before painting.
    mods->get_depth_param (source_id, cutoff)->set_value01_now (0.25f); // depth -0.5
    ASSERT_TRUE (test::pump_until ([&] { return knob->getValue() == -0.5; }, 2000));
    const auto left = paint (*knob);
    EXPECT_EQ (left.getPixelAt (30, 20), pie);
    EXPECT_NE (left.getPixelAt (70, 20), pie);
}

/** What the modulation page will do, done by the test: a kit from layout text with a labelled
    slider and, per source, a knob "<source>_atv" and a value display "<source>_val"; one syncer
    per knob on the editor's selection, each display on its source. */
TEST_F (AtvKnob, ATestPageMakesOneSyncerPerSourceOnTheKnobsAndValueDisplaysOfItsKit)
{
    auto second = add_source ("SRC_B", 0.75f);
    second->type_name = "MACRO";
    const std::string text = "NL=mod_page\n    VL\n        Slider=cut sync_to=\"fil_cutoff_a\"\n        HL\n"
                             "            ATVSlider=SRC_atv\n            ModSrcValue=SRC_val style=\"diode\"\n"
                             "            ATVSlider=SRC_B_atv\n            ModSrcValue=SRC_B_val style=\"diode\"\n";
    // The stream reads the text in place without a copy, so the string must live until the layout
    // is read on the next line.
    juce::MemoryInputStream input (text.data(), text.size(), false);
    editor->layout_reader->lines = LayoutReader::read_description (input);

    UiKit kit ("mod_page");
    kit.add_component ("mod_page", new test::Box (editor.get()), true);
    editor->layout_reader->build_kit (kit);
    kit.bind_syncables ({}, params.get());

    for (const juce::String src : { "SRC", "SRC_B" })
    {
        auto* page_knob = kit.get_or_fail<ATVSlider> (src + "_atv");
        auto* value = kit.get_or_fail<ModSrcValueWidget> (src + "_val");
        ASSERT_NE (page_knob, nullptr);
        ASSERT_NE (value, nullptr);
        // Both syncers watch the same selection and share one registry and undo manager; only the
        // source and the knob differ.
        page_knob->syncer = std::make_shared<ATVSyncer> (src, group()->_the_selected, registry, page_knob, &undo);
        page_knob->syncer->refresh();
        value->mod_src = provider->get_mod_src (src);
        EXPECT_FALSE (page_knob->isEnabled());
    }

    auto* cut = kit.get_or_fail<LabeledSlider> ("cut");
    ASSERT_NE (cut, nullptr);
    // One selection enables both knobs, as they share the destination.
    group()->_the_selected.set (cut);

    auto* b_knob = kit.get_or_fail<ATVSlider> ("SRC_B_atv");
    EXPECT_TRUE (kit.get_or_fail<ATVSlider> ("SRC_atv")->isEnabled());
    EXPECT_TRUE (b_knob->isEnabled());

    // The single step from 0 creates the modulation for this knob's source only, at depth 0.01.
    b_knob->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    b_knob->keyStateChanged (false);
    EXPECT_TRUE (mods->has_modulation ("SRC_B", cutoff));
    EXPECT_FALSE (mods->has_modulation ("SRC", cutoff));
    EXPECT_FLOAT_EQ (mods->get_depth_param ("SRC_B", cutoff)->get_value(), 0.01f);

    auto* b_value = kit.get_or_fail<ModSrcValueWidget> ("SRC_B_val");
    provider->post_process_global (32); // a sub-block publishes the sources' values for displays
    // Polled by hand instead of waiting for the display's timer; the changed value must cause
    // exactly one repaint.
    b_value->poll();
    EXPECT_EQ (b_value->value, 0.75f);
    EXPECT_EQ (b_value->timer_repaints, 1);
}

TEST_F (AtvKnob, NumericAttributesAtZeroMinusOneAndHugeDrawWithoutHanging)
{
    select_cutoff();
    mods->add_modulation (source_id, cutoff, 0.7f);

    for (float v : { 0.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN() })
    {
        // Writes the value into all registered attributes at once, unlike a test of one attribute
        // at a time. Each round overwrites the last, so nothing is put back.
        for (juce::HashMap<juce::String, float*>::Iterator it (knob->float_params); it.next();)
            *it.getValue() = v;
        knob->size = v;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        paint (*knob);
        // What is drawn is not checked. The time limit is there to catch drawing loops whose
        // length depends on an attribute, such as a step of 0 or a size of 1e9.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << v;
    }
}

} // namespace
} // namespace tessaron
