/*
 * Drives the LFO page of a universal source through its widgets, menus and preset files. A typical
 * test builds a page, sets tree properties and parameters, presses a widget or runs a menu item,
 * then compares the tree, parameters, labels and undo history. The page and the test share the
 * slot's value tree, so direct writes and undo reach the page through it. Menus are caught by a
 * display seam and their items run from the caught copy. Parameter changes need settle() before
 * the history is cleared or read, and displays that poll need a call of on_timer().
 */
#include "ui/pages/modulation/LfoPageFixture.h"

#include "plugin/PluginProcessor.h"
#include "foundation/files/FileHelper.h"
#include "foundation/app/Playhead.h"
#include "foundation/app/UserMessage.h"
#include "state/StateFile.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/buttons/TextToggleButton.h"

#include <limits>

namespace tessaron
{
namespace
{

using test::choose_item;
using test::menu_texts;

struct LfoPage : test::LfoPageFixture
{
    /** Host-parameter changes enter the undo history when the parameter state writes its tree;
        the test's own settings are written before it looks at the history. */
    void settle() { model->parameter_state->copyState(); }

    // A widget that is missing or of another type yields a text such as "<no label hsnap_val>", so
    // the comparison fails with the id in its message instead of following a null pointer.
    static juce::String label_text (ModSrcCfoWidget& page, const char* id)
    {
        auto* label = dynamic_cast<juce::Label*> (page.kit->find_component (id));
        return label != nullptr ? label->getText() : juce::String ("<no label ") + id + ">";
    }

    // Compares colours by their name in the theme, not by their value. It needs a TextLabel, as a
    // plain juce::Label does not carry text_clr.
    static juce::String label_colour (ModSrcCfoWidget& page, const char* id)
    {
        auto* label = dynamic_cast<TextLabel*> (page.kit->find_component (id));
        return label != nullptr ? label->text_clr.name : juce::String ("<no label ") + id + ">";
    }

    /** Presses the widget and returns the menu it showed (empty when none). */
    juce::PopupMenu press_for_menu (ModSrcCfoWidget& page, const char* id)
    {
        juce::PopupMenu shown;
        bool any = false;
        // The lambda refers to locals of this method, so the seam has to be cleared before
        // returning. The copy in shown keeps the items and their actions usable by choose_item()
        // afterwards.
        UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) {
            shown = menu;
            any = true;
        };
        auto* widget = as_layoutable (page.kit->find_component (id));
        EXPECT_NE (widget, nullptr) << id;
        if (widget != nullptr)
            widget->observer._on_mouse_down.emit();
        UixBase::menu_display_seam() = nullptr;
        // Tells a menu that was shown without items from a press that showed no menu; both would
        // return an empty one.
        EXPECT_TRUE (any) << id;
        return shown;
    }

    /** The same points; the last point's curvature shapes no segment and is not compared. */
    static bool same_curve (MSEGPoints a, MSEGPoints b)
    {
        // back() needs at least one point, so empty curves are settled first: two empty ones are
        // equal, an empty and a filled one are not.
        if (a.empty() || b.empty())
            return a.empty() && b.empty();
        // Both curves were passed by value, so the caller's points keep their curvature.
        a.back().curvature = b.back().curvature = 0.0f;
        return a == b;
    }

    // Creates the folder itself, so a test can place a preset before the page has made one. A
    // failed write is reported, but the file is returned all the same.
    static juce::File write_preset (const juce::File& folder, const juce::String& name, const juce::ValueTree& preset)
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (write_tree_to_file (preset, file));
        return file;
    }
};

//==============================================================================
// Grid menus and the grid display

TEST_F (LfoPage, AFreshSlotShowsEightHorizontalAndNoVerticalSubdivisions)
{
    // Removed before the page is built, so its first display has to come from the defaults.
    auto tree = uni_tree (2);
    tree.removeProperty (ids::SNAP, nullptr);
    tree.removeProperty (ids::VSNAP, nullptr);
    auto& page = lfo_page (2);

    EXPECT_EQ (label_text (page, "hsnap_val"), "8");
    EXPECT_EQ (label_colour (page, "hsnap_val"), "lfo_snap_clr");
    EXPECT_EQ (label_colour (page, "hsnap"), "lfo_snap_clr");
    EXPECT_EQ (label_text (page, "vsnap_val"), "OFF");
    EXPECT_EQ (label_colour (page, "vsnap_val"), "text_off");
    EXPECT_EQ (label_colour (page, "vsnap"), "text_off");
    ASSERT_NE (page.mseg, nullptr);
    // The curve editor holds the same grid as the labels, with -1 standing for OFF.
    EXPECT_EQ (page.mseg->hsnap, 8);
    EXPECT_EQ (page.mseg->vsnap, -1);
}

TEST_F (LfoPage, TheSubdivisionMenusListTheirCountsInOrderAndEachChoiceIsOneUndoStep)
{
    auto& page = lfo_page (3);
    auto tree = uni_tree (3);

    struct Case
    {
        // The widget to press. One case presses the caption, the other the value label, so both
        // kinds of widget are seen to open a menu.
        const char* widget;
        const char* value_label;
        juce::Identifier property;
        const char* undo_name;
        const char* items;
    };
    // The lists differ in one entry: 24 is offered for the vertical grid only.
    const Case cases[] = {
        { "hsnap", "hsnap_val", ids::SNAP, "Change SNAP for MSEG",
          "OFF|---|4|8|16|32|---|3|6|9|12|---|5|10|15|20|30|---|7|14|11|13|19" },
        { "vsnap_val", "vsnap_val", ids::VSNAP, "Change VSNAP for MSEG",
          "OFF|---|4|8|16|32|---|3|6|9|12|24|---|5|10|15|20|30|---|7|14|11|13|19" },
    };

    for (const auto& c : cases)
    {
        const auto menu = press_for_menu (page, c.widget);
        EXPECT_EQ (menu_texts (menu).joinIntoString ("|"), c.items) << c.widget;

        ASSERT_TRUE (choose_item (menu, "30"));
        EXPECT_EQ ((int) tree[c.property], 30);
        EXPECT_EQ (label_text (page, c.value_label), "30");
        EXPECT_EQ (undo().getUndoDescription(), c.undo_name);

        ASSERT_TRUE (choose_item (menu, "OFF"));
        EXPECT_EQ ((int) tree[c.property], -1) << "OFF writes -1";
        EXPECT_EQ (label_text (page, c.value_label), "OFF");

        // The choices were 30 and then OFF. One undo has to stop at 30, which shows that the two
        // did not merge into a single step.
        ASSERT_TRUE (undo().undo());
        EXPECT_EQ ((int) tree[c.property], 30);
        EXPECT_EQ (label_text (page, c.value_label), "30") << "undo reaches the label through the tree";
    }
    // Each case ended with the undo back to 30, so the editor has to hold 30 for both grids, not
    // the -1 written in between.
    EXPECT_EQ (page.mseg->hsnap, 30);
    EXPECT_EQ (page.mseg->vsnap, 30);
}

//==============================================================================
// Shapes, mirrors and presets as undo steps

TEST_F (LfoPage, EachShapeIsOneNamedUndoStepThatUndoesCurveGridAndSwitchesTogether)
{
    auto& page = lfo_page (1);
    auto tree = uni_tree (1);

    struct Case
    {
        const char* item;
        MSEGPoints points;
        // Expected switch values after the choice, on the 0 to 1 scale.
        float retrig;
        float bipolar;
    };
    const Case cases[] = {
        { "SINE", make_sine_shape(), 0.0f, 1.0f },     { "RAMP", make_default_shape(), 0.0f, 0.0f },
        { "SQUARE", make_square_shape(), 0.0f, 1.0f }, { "TRI", make_triangle_shape(), 0.0f, 1.0f },
        { "ADSR", make_adsr_shape(), 1.0f, 0.0f },     { "FLAT", make_flat_shape(), 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // A state the shape must leave or change: RETRIG off, BIPOLAR on the other way, a grid.
        param ("cfo1_RETRIG")->set_value01 (0.0f);
        // Starts from the opposite of the expected value: SINE expects 1, so BIPOLAR begins at 0
        // and the shape has to move it.
        param ("cfo1_BIPOLAR")->set_value01 (1.0f - c.bipolar);
        tree.setProperty (ids::SNAP, 16, nullptr);
        tree.setProperty (ids::MSEG, to_var ({ { 0, 0.3f, 0 }, { 0.5f, 0.7f, 0 }, { 1, 0.3f, 0 } }), nullptr);
        // Must come before the history is cleared. Otherwise the parameter changes made above
        // could enter it later and be taken for part of the shape's step.
        settle();
        undo().clearUndoHistory();
        const auto before = tree[ids::MSEG];

        const auto menu = press_for_menu (page, "burger");
        ASSERT_TRUE (choose_item (menu, c.item)) << c.item;

        EXPECT_EQ (points_of (tree), c.points) << c.item;
        // RETRIG began at 0, so ADSR and FLAT have to raise it to 1, while the other four shapes
        // must end with it at 0.
        EXPECT_EQ (param ("cfo1_RETRIG")->get_value01(), c.retrig) << c.item;
        EXPECT_EQ (param ("cfo1_BIPOLAR")->get_value01(), c.bipolar) << c.item;
        EXPECT_EQ ((int) tree[ids::SNAP], 16) << "a shape leaves the grid alone";
        EXPECT_EQ (undo().getUndoDescription(), juce::String ("Change MSEG curve to ") + c.item);

        // A single undo has to bring back the curve and both switches and leave the history empty.
        // If the shape wrote them as separate steps, canUndo() would still be true.
        ASSERT_TRUE (undo().undo()) << c.item;
        EXPECT_FALSE (undo().canUndo()) << c.item << ": one step";
        // Compares the stored value with its types, which is stricter than comparing the points
        // read from it.
        EXPECT_TRUE (tree[ids::MSEG].equalsWithSameType (before)) << c.item;
        EXPECT_EQ (param ("cfo1_RETRIG")->get_value01(), 0.0f) << c.item;
        EXPECT_EQ (param ("cfo1_BIPOLAR")->get_value01(), 1.0f - c.bipolar) << c.item;
    }
}

TEST_F (LfoPage, FlipAndFlopMirrorTheCurveAsOneStepEachAndTwiceGiveItBack)
{
    auto& page = lfo_page (4);
    auto tree = uni_tree (4);
    tree.removeProperty (ids::MSEG, nullptr);

    // The default ramp, read from an absent property, flipped.
    as_layoutable (page.kit->find_component ("flip"))->observer._on_mouse_down.emit();
    // The ramp rises from (0, 0) to (1, 1). Mirrored in time, the end at height 1 comes first and
    // the one at height 0 last.
    EXPECT_EQ (points_of (tree), (MSEGPoints { { 0, 1, 0 }, { 1, 0, 0 } }));
    EXPECT_EQ (undo().getUndoDescription(), "Flip MSEG curve");
    // The text button beside the icon runs the same action, so this second mirror gives the ramp
    // back.
    as_layoutable (page.kit->find_component ("flip_txtactbtn"))->observer._on_mouse_down.emit();
    EXPECT_EQ (points_of (tree), make_default_shape());

    // Two points at x = 0.375 make a jump from 0.875 down to 0.125, and the curvatures have both
    // signs. The mirrors are thus tried on more than straight, continuous lines.
    const MSEGPoints bent { { 0, 0.25f, 1.5f }, { 0.375f, 0.875f, -2 }, { 0.375f, 0.125f, 0.5f }, { 1, 0.625f, 0 } };
    tree.setProperty (ids::MSEG, to_var (bent), nullptr);

    as_layoutable (page.kit->find_component ("flip"))->observer._on_mouse_down.emit();
    const auto flipped = points_of (tree);
    EXPECT_EQ (flipped.front().x, 0.0f);
    EXPECT_EQ (flipped.back().x, 1.0f);
    // Time t after the flip has to read what 1 - t read before, here 0.2 against 0.8.
    EXPECT_NEAR (value_at (flipped, 0.2f, false), value_at (bent, 0.8f, false), 1e-4f) << "a mirror in time";
    as_layoutable (page.kit->find_component ("flip"))->observer._on_mouse_down.emit();
    EXPECT_TRUE (same_curve (points_of (tree), bent));

    as_layoutable (page.kit->find_component ("flop"))->observer._on_mouse_down.emit();
    EXPECT_EQ (undo().getUndoDescription(), "Flop MSEG curve");
    // Flop mirrors in height: at an unchanged time, a value v becomes 1 - v.
    EXPECT_NEAR (value_at (points_of (tree), 0.2f, false), 1.0f - value_at (bent, 0.2f, false), 1e-5f);
    as_layoutable (page.kit->find_component ("flop_txtactbtn"))->observer._on_mouse_down.emit();
    EXPECT_TRUE (same_curve (points_of (tree), bent));

    // Takes back only the second flop, so the curve that was flopped once has to reappear.
    ASSERT_TRUE (undo().undo());
    EXPECT_NEAR (value_at (points_of (tree), 0.2f, false), 1.0f - value_at (bent, 0.2f, false), 1e-5f) << "one step per press";
}

//==============================================================================
// Switches and displays

TEST_F (LfoPage, LoopOffShowsTheOneShotHintWithinOneTick)
{
    auto& page = lfo_page (2);
    auto* retrig = dynamic_cast<TextToggleButton*> (page.kit->find_component ("retrig"));
    ASSERT_NE (retrig, nullptr);

    param ("cfo2_LOOPS")->set_value01 (1.0f);
    // The tick is driven by hand, so this one call has to bring both the colour and the tooltip up
    // to date.
    page.page->on_timer();
    EXPECT_EQ (retrig->off_clr.name, "text_off");
    EXPECT_EQ (page.page->get_layoutable ("retrig")->get_tooltip(),
               "When active the LFO starts again with every note on. Click to toggle.");

    param ("cfo2_LOOPS")->set_value01 (0.0f);
    page.page->on_timer();
    EXPECT_EQ (retrig->off_clr.name, "mseg_retrig_forced_on");
    EXPECT_EQ (page.page->get_layoutable ("retrig")->get_tooltip(),
               "The LFO is in ONE_SHOT mode and hence re-triggers on note on when it had reached end before.");

    // The hint must also go away again, so the colour cannot be something that is set once and
    // kept.
    param ("cfo2_LOOPS")->set_value01 (1.0f);
    page.page->on_timer();
    EXPECT_EQ (retrig->off_clr.name, "text_off");
}

TEST_F (LfoPage, WithSyncOnTheTempoLabelShowsTheHostTempoRoundedAndAPressShowsTheSlider)
{
    auto& page = lfo_page (5);
    auto* tabs = dynamic_cast<TabbedLayout*> (page.kit->find_component ("bpm_detail_tabs"));
    ASSERT_NE (tabs, nullptr);

    // A tempo of 99.6 tells rounding from cutting: cut off, the label would read 99 instead of
    // 100.
    processor.get_playhead()->bpm = 99.6;
    param ("cfo5_SYNC")->set_value01 (1.0f);
    page.page->on_timer();
    EXPECT_EQ (label_text (page, "bpm"), "100");
    // Tab 1 holds the label with the host tempo, tab 0 the slider.
    EXPECT_EQ (tabs->getCurrentTabIndex(), 1);

    // The press switches SYNC off, and the tab has to follow without another tick.
    as_layoutable (page.kit->find_component ("bpm"))->observer._on_mouse_down.emit();
    EXPECT_FALSE (param ("cfo5_SYNC")->get_value01() > 0.5f);
    EXPECT_EQ (tabs->getCurrentTabIndex(), 0);

    param ("cfo5_BPM")->set_value (140.0f);
    page.page->on_timer();
    // Compares with the value the parameter holds rather than with a literal 140, so the check
    // stays right if the parameter adjusts what it was given.
    EXPECT_EQ (label_text (page, "bpm"), juce::String (juce::roundToInt (param ("cfo5_BPM")->value->get_value())));
}

TEST_F (LfoPage, TheRateMenuSetsADivisionAsOneStepAndTheLabelNamesIt)
{
    auto& page = lfo_page (3);
    // Two widgets open this menu: the label on a normal press and the rate control on a right
    // press.
    for (const auto* pressed : { "rate_label", "rate" })
    {
        juce::PopupMenu shown;
        // press_for_menu() emits normal presses only, so the seam is set by hand here. It is
        // cleared before the loop body ends, because the lambda refers to a local.
        UixBase::menu_display_seam() = [&] (const juce::PopupMenu& menu, juce::Component*, int) { shown = menu; };
        auto* widget = as_layoutable (page.kit->find_component (pressed));
        ASSERT_NE (widget, nullptr) << pressed;
        if (juce::String (pressed) == "rate")
            widget->observer._on_right_mouse_down.emit();
        else
            widget->observer._on_mouse_down.emit();
        UixBase::menu_display_seam() = nullptr;

        const auto texts = menu_texts (shown);
        ASSERT_TRUE (texts.contains ("1/4")) << pressed << ": " << texts.joinIntoString ("|");
        // Moves the rate away from the target first. Without this, the second pass would find the
        // 4.0 left by the first and could succeed with a menu item that does nothing.
        param ("cfo3_RATE")->set_value (1.0f);
        ASSERT_TRUE (choose_item (shown, "1/4"));
        // The division 1/4 is held as the value 4, the lower number of the fraction.
        EXPECT_NEAR (param ("cfo3_RATE")->value->get_value(), 4.0f, 1e-4f) << pressed;
        settle();
        EXPECT_EQ (undo().getUndoDescription(), "set lfo rate");
        page.page->on_timer();
        EXPECT_EQ (label_text (page, "rate_label"), "1/4") << pressed;
    }
}

TEST_F (LfoPage, TheBipolarSwitchReachesTheCurveEditor)
{
    auto& page = lfo_page (1);
    param ("cfo1_BIPOLAR")->set_value01 (1.0f);
    // There is no on_timer() call in between, so the change has to reach the curve editor at once
    // and not on a tick.
    EXPECT_TRUE (page.mseg->bipolar);
    param ("cfo1_BIPOLAR")->set_value01 (0.0f);
    EXPECT_FALSE (page.mseg->bipolar);
}

//==============================================================================
// LFO preset files

TEST_F (LfoPage, APresetSavedAndLoadedBringsBackCurveGridAndSwitches)
{
    auto& page = lfo_page (2);
    auto tree = uni_tree (2);
    const MSEGPoints mine { { 0, 0.1f, 0 }, { 0.4f, 0.9f, 2.0f }, { 1, 0.1f, 0 } };

    tree.setProperty (ids::MSEG, to_var (mine), nullptr);
    tree.setProperty (ids::SNAP, 12, nullptr);
    tree.removeProperty (ids::VSNAP, nullptr);
    param ("cfo2_RETRIG")->set_value01 (1.0f);
    param ("cfo2_BIPOLAR")->set_value01 (1.0f);
    ASSERT_TRUE (page.page->save_preset ("WOBBLE"));

    const auto file = ModSrcCfoUix::user_preset_folder().getChildFile ("WOBBLE");
    ASSERT_TRUE (file.existsAsFile());
    bool ok = false;
    juce::String error;
    // Reads the file without going through the page. A save and a load that shared the same
    // mistake would otherwise agree with each other.
    const auto stored = read_typed_tree_file (file, ids::LFO, ok, error);
    ASSERT_TRUE (ok) << error;
    EXPECT_EQ ((int) stored[ids::VSNAP], -1) << "an absent VSNAP is saved as -1";
    // Switches are stored as doubles; the presets built by hand further down use 1.0 as well.
    EXPECT_TRUE (stored["RETRIG"].isDouble());

    // Everything changed, then the preset from the menu.
    tree.setProperty (ids::MSEG, to_var (make_default_shape()), nullptr);
    tree.setProperty (ids::SNAP, 4, nullptr);
    tree.setProperty (ids::VSNAP, 8, nullptr);
    param ("cfo2_RETRIG")->set_value01 (0.0f);
    param ("cfo2_BIPOLAR")->set_value01 (0.0f);
    // Brings the changes above into the history before it is cleared, so that the load is the only
    // step left to undo.
    settle();
    undo().clearUndoHistory();

    const auto menu = press_for_menu (page, "burger");
    const auto texts = menu_texts (menu);
    EXPECT_EQ (texts[texts.size() - 1], "REVEAL DIR");
    ASSERT_TRUE (choose_item (menu, "WOBBLE"));

    EXPECT_EQ (points_of (tree), mine);
    EXPECT_EQ ((int) tree[ids::SNAP], 12);
    // The file holds -1, so the load replaces the 8 and switches the grid off. Had the field been
    // absent from the file, the 8 would have stayed.
    EXPECT_EQ ((int) tree[ids::VSNAP], -1);
    EXPECT_EQ (param ("cfo2_RETRIG")->get_value01(), 1.0f);
    EXPECT_EQ (param ("cfo2_BIPOLAR")->get_value01(), 1.0f);
    EXPECT_EQ (undo().getUndoDescription(), "Change MSEG curve to WOBBLE");
    EXPECT_EQ (label_text (page, "vsnap_val"), "OFF");

    // One undo covers the curve, both grids and the switches, as it does for the built-in shapes.
    ASSERT_TRUE (undo().undo());
    EXPECT_FALSE (undo().canUndo());
    EXPECT_EQ (points_of (tree), make_default_shape());
    EXPECT_EQ ((int) tree[ids::VSNAP], 8);
    EXPECT_EQ (param ("cfo2_BIPOLAR")->get_value01(), 0.0f);
}

TEST_F (LfoPage, ASlotWithoutSnapSavesMinusOneWhichSwitchesTheGridOffOnLoad)
{
    auto& page = lfo_page (3);
    auto tree = uni_tree (3);
    // A page built on a slot without SNAP shows 8 subdivisions, but the save writes -1 for it.
    // Loading the file back therefore does not restore the absent property: the slot then holds -1
    // and the label reads OFF.
    tree.removeProperty (ids::SNAP, nullptr);
    ASSERT_TRUE (page.page->save_preset ("PLAIN"));

    page.page->load_preset (ModSrcCfoUix::user_preset_folder().getChildFile ("PLAIN"), "PLAIN");
    EXPECT_EQ ((int) tree[ids::SNAP], -1);
    EXPECT_EQ (label_text (page, "hsnap_val"), "OFF");
}

TEST_F (LfoPage, APresetLackingFieldsLeavesThoseAloneAndOneWithoutACurveLoadsTheRamp)
{
    auto& page = lfo_page (1);
    auto tree = uni_tree (1);
    const MSEGPoints mine { { 0, 0.5f, 0 }, { 0.5f, 1, 0 }, { 1, 0.5f, 0 } };

    struct Case
    {
        const char* name;
        // The fields written to the file; those not named here are absent from it.
        juce::StringArray present;
    };
    // ONLY CURVE brings its points and keeps SNAP at 9. NO CURVE sets RETRIG to 1 and SNAP to 16
    // and gives the ramp. EMPTY gives the ramp and keeps the rest.
    const Case cases[] = { { "ONLY CURVE", { "MSEG" } }, { "NO CURVE", { "RETRIG", "SNAP" } }, { "EMPTY", {} } };

    for (const auto& c : cases)
    {
        // The start values differ from those in the files, such as 9 against 16 for SNAP, and the
        // flat curve differs from both mine and the ramp. A loaded field and an untouched one can
        // thus be told apart.
        tree.setProperty (ids::MSEG, to_var (make_flat_shape()), nullptr);
        tree.setProperty (ids::SNAP, 9, nullptr);
        tree.setProperty (ids::VSNAP, 5, nullptr);
        param ("cfo1_RETRIG")->set_value01 (0.0f);
        param ("cfo1_BIPOLAR")->set_value01 (1.0f);

        juce::ValueTree preset (ids::LFO);
        if (c.present.contains ("MSEG"))
            preset.setProperty (ids::MSEG, to_var (mine), nullptr);
        if (c.present.contains ("RETRIG"))
            preset.setProperty ("RETRIG", 1.0, nullptr);
        if (c.present.contains ("SNAP"))
            preset.setProperty (ids::SNAP, 16, nullptr);
        const auto file = write_preset (ModSrcCfoUix::user_preset_folder(), c.name, preset);

        ASSERT_TRUE (page.page->load_preset (file, c.name)) << c.name;
        EXPECT_EQ (points_of (tree), c.present.contains ("MSEG") ? mine : make_default_shape()) << c.name;
        EXPECT_EQ ((int) tree[ids::SNAP], c.present.contains ("SNAP") ? 16 : 9) << c.name;
        // No case stores VSNAP or BIPOLAR, so these two must keep their start values each time.
        EXPECT_EQ ((int) tree[ids::VSNAP], 5) << c.name;
        EXPECT_EQ (param ("cfo1_RETRIG")->get_value01(), c.present.contains ("RETRIG") ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ (param ("cfo1_BIPOLAR")->get_value01(), 1.0f) << c.name;
    }
}

/** Writes the value in the framework's stream form. */
juce::MemoryBlock stream_of (const juce::ValueTree& tree)
{
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    tree.writeToStream (out);
    return data;
}

TEST_F (LfoPage, UntrustedPresetFilesAreRefusedOrGiveTheDefaultCurveAndChangeNothingElse)
{
    auto& page = lfo_page (4);
    auto tree = uni_tree (4);
    const auto folder = ModSrcCfoUix::user_preset_folder();
    folder.createDirectory();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A complete preset, the source for the wrong type, the truncated and the oversized file, so
    // that each of them has just one thing wrong.
    juce::ValueTree good (ids::LFO);
    good.setProperty (ids::MSEG, to_var ({ { 0, 0.5f, 0 }, { 1, 0.2f, 0 } }), nullptr)
        .setProperty ("RETRIG", 1.0, nullptr)
        .setProperty (ids::SNAP, 3, nullptr);
    const auto good_bytes = stream_of (good);

    // Puts a list of points into an otherwise complete preset. Its RETRIG of 1 and SNAP of 3
    // differ from the slot's 0 and 16, which shows whether a bad curve still lets the other fields
    // through.
    const auto with_points = [&] (juce::Array<juce::var> stored) {
        juce::ValueTree preset (ids::LFO);
        preset.setProperty (ids::MSEG, stored, nullptr).setProperty ("RETRIG", 1.0, nullptr).setProperty (ids::SNAP, 3, nullptr);
        return stream_of (preset);
    };
    const auto point = [] (double x, double y, double c) { return juce::var (juce::Array<juce::var> { 2473187.314, x, y, c }); };

    juce::Array<juce::var> too_many { 8593248.33, max_stored_points + 1 };
    // Runs up to and including max_stored_points, which gives max_stored_points + 1 points. That
    // agrees with the count in the second entry, so the list is consistent and merely one point
    // too long.
    for (int i = 0; i <= max_stored_points; ++i)
        too_many.add (point (i / (double) max_stored_points, 0.5, 0));

    juce::MemoryBlock garbage (4000);
    // The fixed seed produces the same bytes on each run, so a failure can be repeated.
    juce::Random random (65);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        // True when the file is rejected and the slot keeps its curve. False when the tree can be
        // read but its curve is unusable: the load then succeeds with the default curve and
        // ignores the other fields.
        bool refused;
    };
    std::vector<Case> cases;
    cases.push_back ({ "GARBAGE", garbage, true });
    // A well-formed tree with a valid curve, where only the type name differs from the expected
    // one.
    cases.push_back (
        { "WRONG TYPE", stream_of (juce::ValueTree ("PRESET").setProperty (ids::MSEG, good[ids::MSEG], nullptr)), true });
    // Half of the good bytes, so the stream ends inside the tree.
    cases.push_back ({ "TRUNCATED", juce::MemoryBlock (good_bytes.getData(), good_bytes.getSize() / 2), true });
    cases.push_back ({ "NAN POINT", with_points ({ 8593248.33, 2, point (0, nan, 0), point (1, 1, 0) }), false });
    // The x values run 0, 0.7, 0.2, 1: both ends are right and only the order in the middle is
    // wrong.
    cases.push_back ({ "UNSORTED",
                       with_points ({ 8593248.33, 4, point (0, 0, 0), point (0.7, 1, 0), point (0.2, 0.5, 0), point (1, 1, 0) }),
                       false });
    // The last point lies at x = 0.5, while a curve has to reach 1.
    cases.push_back ({ "NOT TO ONE", with_points ({ 8593248.33, 2, point (0, 0, 0), point (0.5, 1, 0) }), false });
    cases.push_back ({ "TOO MANY", with_points (too_many), false });

    for (auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // The sine differs from the default curve, so a refusal, which keeps the sine, can be told
        // from a fallback to the ramp.
        tree.setProperty (ids::MSEG, to_var (make_sine_shape()), nullptr);
        tree.setProperty (ids::SNAP, 16, nullptr);
        param ("cfo4_RETRIG")->set_value01 (0.0f);
        undo().clearUndoHistory();
        // Made anew for each case, so the count of one message belongs to this file alone.
        test::LogCapture log;

        const bool loaded = page.page->load_preset (file, c.name);
        EXPECT_EQ (loaded, ! c.refused) << c.name;
        EXPECT_EQ ((int) tree[ids::SNAP], 16) << c.name;
        EXPECT_EQ (param ("cfo4_RETRIG")->get_value01(), 0.0f) << c.name;

        if (c.refused)
        {
            EXPECT_EQ (points_of (tree), make_sine_shape()) << c.name;
            EXPECT_FALSE (undo().canUndo()) << c.name;
            EXPECT_EQ (log.count_containing ("Cant read LFO as reading value tree failed."), 1) << c.name;
        }
        else
        {
            EXPECT_EQ (points_of (tree), make_default_shape()) << c.name;
        }
        file.deleteFile();
    }

    // A file beyond the size cap is not read at all.
    const auto big = folder.getChildFile ("BIG");
    {
        // The enclosing block closes the stream before the file is loaded, so all its bytes are on
        // disk by then.
        juce::FileOutputStream out (big);
        // The good tree stands at the very start, so reading the beginning alone would succeed.
        // The 50 blocks of 1 MiB after it make the size the only reason to refuse.
        out.write (good_bytes.getData(), good_bytes.getSize());
        juce::MemoryBlock zeros (1024 * 1024, true);
        for (int i = 0; i < 50; ++i)
            out.write (zeros.getData(), zeros.getSize());
    }
    tree.setProperty (ids::MSEG, to_var (make_sine_shape()), nullptr);
    test::LogCapture log;
    EXPECT_FALSE (page.page->load_preset (big, "BIG"));
    EXPECT_EQ (points_of (tree), make_sine_shape());
    EXPECT_EQ (log.count_containing ("Cant read LFO as reading value tree failed."), 1);
}

TEST_F (LfoPage, TheProposedNameIsAlwaysFreeAndNamesAreMadeIntoFileNamesOfTheFolder)
{
    auto& page = lfo_page (5);
    const auto folder = ModSrcCfoUix::user_preset_folder();
    model->state->set_patch_name ("Deep Bass", false);

    const auto first = page.page->propose_preset_name();
    // The proposal is the patch name in upper case.
    EXPECT_EQ (first, "DEEP BASS");
    ASSERT_TRUE (page.page->save_preset (first));
    const auto second = page.page->propose_preset_name();
    // DEEP BASS is taken now, so the next proposal carries a number.
    EXPECT_TRUE (second.startsWith ("DEEP BASS") && second.endsWith ("(2)")) << second;
    EXPECT_FALSE (folder.getChildFile (second).exists());
    ASSERT_TRUE (page.page->save_preset (second));
    // With both names in use, the proposal has to move on once more.
    EXPECT_FALSE (folder.getChildFile (page.page->propose_preset_name()).exists());

    // Saving twice under one name replaces the file.
    ASSERT_TRUE (page.page->save_preset ("DEEP BASS"));
    // Two files remain: DEEP BASS, written twice, and the one ending in (2).
    EXPECT_EQ (FileHelper::find_files (folder, false, true).size(), 2);

    struct Case
    {
        const char* typed;
        const char* written;
    };
    // Slashes and backslashes are dropped while dots stay. "../../ESCAPE" thus becomes
    // "....ESCAPE", an ordinary file name inside the preset folder.
    const Case cases[] = { { "UP/DOWN", "UPDOWN" }, { "../../ESCAPE", "....ESCAPE" }, { "A\\B", "AB" } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (page.page->save_preset (c.typed)) << c.typed;
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile()) << c.typed;
    }

    // Names that leave nothing to write to: "." and ".." mean the folder itself and its parent,
    // the blanks hold no visible character, and "///" is empty once its slashes are dropped.
    const juce::StringArray refused { "..", ".", "   ", "///" };
    for (const auto& name : refused)
    {
        // Counted from the parent folder, so a file written beside the preset folder would change
        // the number as well.
        const auto before = FileHelper::find_files (folder.getParentDirectory(), true, true).size();
        EXPECT_FALSE (page.page->save_preset (name)) << name;
        EXPECT_EQ (FileHelper::find_files (folder.getParentDirectory(), true, true).size(), before) << name;
        EXPECT_TRUE (processor.get_user_message()->error.contains ("not saved")) << name;
    }
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("ESCAPE").exists());

    // The menu names its files by their own names.
    const auto texts = menu_texts (page.page->make_shape_menu());
    EXPECT_TRUE (texts.contains ("UPDOWN"));
    EXPECT_TRUE (texts.contains (second));
}

TEST_F (LfoPage, TheMenuListsFactoryThenUserFilesAndRevealsTheUserFolderThroughTheOpener)
{
    auto& page = lfo_page (1);
    juce::Array<juce::File> opened;
    auto saved_opener = UixBase::file_opener();
    // Records the folder and returns true in place of the real opener, so no file browser appears
    // during the test.
    UixBase::file_opener() = [&] (const juce::File& f) {
        opened.add (f);
        return true;
    };

    auto menu = page.page->make_shape_menu();
    EXPECT_EQ (menu_texts (menu).joinIntoString ("|"), "SAVE AS PRESET ... |---|SINE|RAMP|SQUARE|TRI|ADSR|FLAT|---|REVEAL DIR")
        << "empty folders add nothing";
    // The test itself has created neither folder, yet both have to exist once the menu has been
    // built.
    EXPECT_TRUE (ModSrcCfoUix::user_preset_folder().isDirectory());
    EXPECT_TRUE (ModSrcCfoUix::factory_preset_folder().isDirectory());

    juce::ValueTree preset (ids::LFO);
    // Written with 10 before 9 on purpose of the order check: as plain text, "wave 10" would sort
    // first, but the menu has to go by the number. It also shows the names in upper case.
    write_preset (ModSrcCfoUix::factory_preset_folder(), "wave 10", preset);
    write_preset (ModSrcCfoUix::factory_preset_folder(), "wave 9", preset);
    write_preset (ModSrcCfoUix::user_preset_folder(), "mine", preset);
    // A name with a leading dot must not turn up in the menu.
    ModSrcCfoUix::user_preset_folder().getChildFile (".hidden").replaceWithText ("x");

    menu = page.page->make_shape_menu();
    // Each folder that has files adds its own group with a separator, the factory files before the
    // user's.
    EXPECT_EQ (menu_texts (menu).joinIntoString ("|"),
               "SAVE AS PRESET ... |---|SINE|RAMP|SQUARE|TRI|ADSR|FLAT|---|WAVE 9|WAVE 10|---|MINE|---|REVEAL DIR");

    ASSERT_TRUE (choose_item (menu, "REVEAL DIR"));
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], ModSrcCfoUix::user_preset_folder());
    UixBase::file_opener() = saved_opener;
}

} // namespace
} // namespace tessaron
