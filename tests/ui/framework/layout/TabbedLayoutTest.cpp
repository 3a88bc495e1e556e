/*
 * Checks how a tab layout switches, finds, owns and paints its pages, using three named boxes
 * added through add_child. The fixture listens to the layout's signals and stores what they carry,
 * so a test calls one method and then compares the recorded strings and counters with the layout's
 * own state. Records start empty because the fixture connects only after its pages are in place.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/layout/TabbedLayout.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::Box;

/** A tab layout with three pages placed as the layout text places them, and a record of what
    it announces. */
struct Tabs : test::EditorFixture, Receiver
{
    Tabs()
    {
        for (auto* name : { "osc", "filter", "env" })
        {
            pages.push_back (std::make_unique<Box> (editor.get()));
            pages.back()->setName (name);
            tabs.add_child (pages.back().get(), true);
        }

        tabs.setBounds (0, 0, 200, 100);

        // Each entry joins index and name, so switching to the second page is recorded as "1
        // filter".
        tabs._on_tab_change.connect (this, [this] (int i, juce::String n) { changes.add (juce::String (i) + " " + n); });
        tabs._tab_name._on_change.connect (this, [this] (juce::String n) { names.add (n); });
        tabs._on_tab_selected.connect (this, [this] { ++selected; });
        tabs._on_tab_added.connect (this, [this] { ++added; });
    }

    // Disconnects before the members go, since the handlers write to the arrays and counters
    // destroyed right after this body.
    ~Tabs() override { Receiver::disconnect(); }

    TabbedLayout tabs { editor.get() };
    // Declared after tabs, so the pages are destroyed while the layout still exists.
    std::vector<std::unique_ptr<Box>> pages;
    juce::StringArray changes;
    juce::StringArray names;
    int selected = 0;
    int added = 0;
};

TEST_F (Tabs, ShowTabToAnotherPageEmitsTwiceAndNamesOnce)
{
    ASSERT_EQ (tabs.getCurrentTabIndex(), 0);

    tabs.show_tab ("filter");

    EXPECT_EQ (changes, juce::StringArray ({ "1 filter", "1 filter" }));
    EXPECT_EQ (names, juce::StringArray ({ "filter" }));
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
    EXPECT_EQ (pages[1]->getBounds(), tabs.getLocalBounds()) << "the shown page fills the whole area";
}

TEST_F (Tabs, ShowTabOfAnUnknownOrTheCurrentNameDoesNothing)
{
    tabs.show_tab ("nothing");
    // "osc" is the page at index 0, already current, so this covers the no-change case.
    tabs.show_tab ("osc");

    EXPECT_TRUE (changes.isEmpty());
    EXPECT_TRUE (names.isEmpty());
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
}

TEST_F (Tabs, SelectTabOfAnUnknownNameEmitsOnlyTabSelected)
{
    tabs.select_tab ("nothing");
    EXPECT_EQ (selected, 1);
    EXPECT_TRUE (changes.isEmpty());

    // A known name adds one change entry here, where show_tab adds two; the selected signal comes
    // either way.
    tabs.select_tab ("env");
    EXPECT_EQ (selected, 2);
    EXPECT_EQ (changes, juce::StringArray ({ "2 env" }));
    EXPECT_EQ (tabs._tab_name.get(), "env");
}

TEST_F (Tabs, RepeatedNameFindsTheLowerIndex)
{
    auto twin = std::make_unique<Box> (editor.get());
    twin->setName ("filter");
    // The twin lands at index 3, so a search for "filter" has two matches, 1 and 3, and must
    // return 1.
    tabs.add_child (twin.get(), true);

    EXPECT_EQ (tabs.find_tab ("filter"), 1);
    EXPECT_EQ (tabs.find_tab ("env"), 2);
    EXPECT_EQ (tabs.find_tab ("Filter"), -1) << "names compare exactly";
    EXPECT_EQ (tabs.getNumTabs(), 4);
}

TEST_F (Tabs, PagesKnowTheirTabLayoutAndKeepTheirNames)
{
    for (auto& page : pages)
    {
        EXPECT_EQ (page->tab_owner, static_cast<Layoutable*> (&tabs));
        EXPECT_EQ (page->getParentComponent(), &tabs);
    }

    // A page made in code takes the tab name and belongs to the tab layout.
    auto* made = new Box (editor.get());
    bool deleted = false;
    made->_on_dtor.connect (this, [&deleted] { deleted = true; });
    tabs.add_tab (made, "lfo");

    EXPECT_EQ (made->getName(), "lfo");
    EXPECT_EQ (tabs.find_tab ("lfo"), 3);
    EXPECT_EQ (added, 1);
    EXPECT_EQ (made->tab_owner, static_cast<Layoutable*> (&tabs));

    tabs.clearTabs();
    EXPECT_TRUE (deleted);
    EXPECT_NE (pages[0]->getName(), "") << "pages of the layout text are not deleted";
}

TEST_F (Tabs, TabBarTakesNoSpaceAndTabsStayTransparent)
{
    EXPECT_EQ (tabs.getTabBarDepth(), 0);
    tabs.setTabBarDepth (30);
    EXPECT_EQ (tabs.getTabBarDepth(), 0) << "the layout pass sets it back";

    // Red is set first so the following layout pass has something to overwrite; with
    // transparent_tabs at 0 the same steps leave it red.
    tabs.getTabbedButtonBar().setTabBackgroundColour (1, juce::Colours::red);
    tabs.resized();
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabBackgroundColour (1), juce::Colours::transparentBlack);

    tabs.transparent_tabs = 0.0f;
    tabs.getTabbedButtonBar().setTabBackgroundColour (1, juce::Colours::red);
    tabs.resized();
    EXPECT_EQ (tabs.getTabbedButtonBar().getTabBackgroundColour (1), juce::Colours::red);
}

} // namespace
} // namespace tessaron
