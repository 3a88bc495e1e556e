// The main tab row on a whole instance: which page a press shows, how the buttons look, what a
// reopened editor shows, the section switches' grey-out and their presses, and loads.

#include "EditorPagesFixture.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/MainTabUix.h"

using namespace tessaron;
using namespace tessaron::test;

namespace
{

// Checks the tab row on two levels: the state the widgets hold (page name, colour names, grey
// flags) and the pixels of a snapshot of the whole editor, so a right state that is drawn wrongly
// still fails.
struct MainTabs : EditorPages
{
    // Looks the widget up on each call instead of keeping a reference, so the reopening test can
    // use it on both sides of close() and open().
    TabbedLayout& tabs() { return *dynamic_cast<TabbedLayout*> (widget ("main_tabs")); }
    juce::String shown_tab()
    {
        auto* page = tabs().getCurrentContentComponent();
        // With no page shown the name is empty, which equals none of the page ids, so the caller's
        // comparison fails instead of a null pointer being followed.
        return page != nullptr ? page->getName() : juce::String();
    }
    Layoutable& layoutable (const juce::String& id) { return *as_layoutable (widget (id)); }

    /** A point of the button's background that neither its label nor its switch covers. */
    juce::Colour back_colour (const juce::String& button)
    {
        auto* back = widget (button + "_back");
        // The snapshot covers the editor from its own origin, so the widget's bounds have to be
        // turned into editor coordinates before a pixel is picked.
        const auto area = editor->getLocalArea (back, back->getLocalBounds());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        // getRight() lies one past the last column: for an area at x 10 and 100 wide it is 110,
        // and the pixel read is in column 107.
        return image.getPixelAt (area.getRight() - 3, area.getCentreY());
    }

    juce::Colour indicator_colour (const juce::String& button)
    {
        auto* indicator = widget (button + "_indicator");
        const auto area = editor->getLocalArea (indicator, indicator->getLocalBounds());
        // An indicator without width would make the pixel below belong to whatever lies beside it.
        // This is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_GT (area.getWidth(), 0) << button;
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        return image.getPixelAt (area.getX(), area.getCentreY());
    }
};

// The two lists run in parallel: the button at an index opens the page at the same index, and the
// tests use one number for both.
const juce::StringArray buttons { "seq_btn", "scan_btn", "fil_btn", "fx1_btn" };
const juce::StringArray pages { "seq_tab", "scan_tab", "fil_tab", "fx1_tab" };

} // namespace

TEST_F (MainTabs, APressOnEachButtonShowsItsPageAndLightsOnlyThatButton)
{
    ASSERT_NE (page<MainTabUix>(), nullptr);
    ASSERT_NE (widget ("main_tabs"), nullptr);
    EXPECT_EQ (log.count_containing ("UixSet failed"), 0);

    // Sections on: a greyed indicator would show its colour faded.
    for (const auto* id : { "seq_on", "fil_on", "fx1_on" })
        set01 (id, 1.0f);

    const auto tab_back = NamedColour ("tab_back").colour();
    const auto non_selected = NamedColour ("tab_back_non_sel").colour();
    const auto lit = NamedColour ("tab_clr").colour();

    // Visits each index once, in an order where no press goes to the button next to the one
    // before.
    for (int chosen : { 2, 0, 3, 1 })
    {
        SCOPED_TRACE (buttons[chosen]);
        click (buttons[chosen] + "_click");

        EXPECT_EQ (shown_tab(), pages[chosen]);
        // The model remembers the button's id, not the page's: "seq_btn" is stored while "seq_tab"
        // is shown.
        EXPECT_EQ (model().UiState.main_tab.get(), buttons[chosen]);

        for (int i = 0; i < buttons.size(); ++i)
        {
            SCOPED_TRACE (buttons[i]);
            EXPECT_EQ (layoutable (buttons[i] + "_indicator").frame_clr.name, i == chosen ? "tab_clr" : "invisible");
            EXPECT_EQ (layoutable (buttons[i] + "_back").frame_back_clr.name, i == chosen ? "tab_back" : "tab_back_non_sel");
            // What the window shows.
            EXPECT_EQ (back_colour (buttons[i]), i == chosen ? tab_back : non_selected);
            // Compares two truths, not two colours: an unlit indicator may show any colour except
            // the lit one.
            EXPECT_EQ (indicator_colour (buttons[i]) == lit, i == chosen);
        }

        if (chosen == 2)
            keep_screen ("main_tabs_filter");
    }
}

TEST_F (MainTabs, AReopenedEditorShowsTheLastTab)
{
    click ("fil_btn_click");
    ASSERT_EQ (shown_tab(), "fil_tab");

    // The new editor gets no press, so the tab it shows can only come from what outlived the old
    // one.
    close();
    open();
    EXPECT_EQ (shown_tab(), "fil_tab");
    EXPECT_EQ (layoutable ("fil_btn_back").frame_back_clr.name, "tab_back");
    EXPECT_EQ (layoutable ("scan_btn_back").frame_back_clr.name, "tab_back_non_sel");
}

TEST_F (MainTabs, ASectionSwitchedOffGreysItsTabButtonSwitchAndIndicatorYetTheTabStillOpens)
{
    const juce::StringArray greyed { "fx1_tab", "fx1_on", "fx1_btn", "fx1_btn_indicator" };

    // The filter is switched on explicitly, so the check that its button is not grey does not rest
    // on a default.
    set01 ("fil_on", 1.0f);
    set01 ("fx1_on", 0.0f);
    for (const auto& id : greyed)
        EXPECT_TRUE (layoutable (id).greyed_out) << id;
    EXPECT_FALSE (layoutable ("fil_btn").greyed_out);
    EXPECT_FALSE (layoutable ("scan_btn").greyed_out);

    click ("fx1_btn_click");
    EXPECT_EQ (shown_tab(), "fx1_tab");

    set01 ("fx1_on", 1.0f);
    for (const auto& id : greyed)
        EXPECT_FALSE (layoutable (id).greyed_out) << id;
}

// Runs on a display of its own (the suite's name begins with its group's).
struct TimedClicksMainTabs : MainTabs
{
};

TEST_F (TimedClicksMainTabs, PressingASwitchWhileItsSectionIsOnBringsItsTabForwardButNotWhileOff)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    // The switch's value ahead of the press, and the page expected after it.
    struct Case
    {
        const char* section;
        float before;
        const char* expected_tab;
    };
    // The cases with the switch off expect "scan_tab" because each round starts by pressing that
    // button: staying there means the press brought nothing forward.
    const Case cases[] = { { "seq", 1.0f, "seq_tab" },  { "fil", 1.0f, "fil_tab" },  { "fx1", 1.0f, "fx1_tab" },
                           { "seq", 0.0f, "scan_tab" }, { "fil", 0.0f, "scan_tab" }, { "fx1", 0.0f, "scan_tab" } };

    for (const auto& c : cases)
    {
        const auto switch_id = juce::String (c.section) + "_on";
        SCOPED_TRACE (switch_id + " at " + juce::String (c.before));
        click ("scan_btn_click");
        set01 (switch_id, c.before);

        hold_press (switch_id, 30);
        // On a loaded machine the tab and the switch may take a few ticks to settle.
        pump_until ([&] { return shown_tab() == c.expected_tab && (value01 (switch_id) > 0.5f) == (c.before < 0.5f); }, 2000);
        EXPECT_EQ (shown_tab(), c.expected_tab);
        // The click itself still toggles the switch.
        EXPECT_EQ (value01 (switch_id) > 0.5f, c.before < 0.5f);
    }
}

TEST_F (MainTabs, WhileAPresetLoadsTheLayoutsTabReportsAreIgnoredButPressesSwitch)
{
    click ("scan_btn_click");

    // Raised by hand in place of a real load, and lowered by the same amount before the last
    // checks.
    model().loading += 1;
    // Moves the layout directly, without a button. The page changes, yet the model and the button
    // colours must stay with SCAN.
    tabs().show_tab ("fil_tab");
    EXPECT_EQ (model().UiState.main_tab.get(), "scan_btn");
    EXPECT_EQ (layoutable ("scan_btn_back").frame_back_clr.name, "tab_back");

    click ("fx1_btn_click");
    EXPECT_EQ (shown_tab(), "fx1_tab");
    EXPECT_EQ (model().UiState.main_tab.get(), "fx1_btn");
    model().loading -= 1;

    // Outside a load the layout's report is followed.
    tabs().show_tab ("seq_tab");
    EXPECT_EQ (model().UiState.main_tab.get(), "seq_btn");
    EXPECT_EQ (layoutable ("seq_btn_back").frame_back_clr.name, "tab_back");
}

TEST_F (MainTabs, APresetWithTheEffectsOffGreysTheirTab)
{
    const auto patch = user.folder.getChildFile ("fx off.tessaron");
    set01 ("fx1_on", 0.0f);
    model().save_patch_file (patch);
    // Switched on again after saving, so the grey seen later can only come from the loaded file.
    set01 ("fx1_on", 1.0f);
    ASSERT_FALSE (layoutable ("fx1_tab").greyed_out);

    click ("fil_btn_click");
    ASSERT_TRUE (model().load_patch_file (patch, {}, {}));
    // A true answer from load_patch_file is not yet the end of the load, so the test waits for the
    // model to report it done before it looks at the widgets.
    ASSERT_TRUE (pump_until ([this] { return ! model().is_loading(); }, load_wait_ms));
    pump_messages (120);

    EXPECT_LT (value01 ("fx1_on"), 0.5f);
    for (const auto& id : { "fx1_tab", "fx1_on", "fx1_btn", "fx1_btn_indicator" })
        EXPECT_TRUE (layoutable (id).greyed_out) << id;
    EXPECT_EQ (shown_tab(), "fil_tab") << "a load keeps the tab";
    click ("fx1_btn_click");
    EXPECT_EQ (shown_tab(), "fx1_tab");
}
