/*
 * Feeds a preset table with made-up entries and hand-built mouse and wheel events, then checks
 * what its cells hold, how far it scrolls and which signals it sends. The fixture fixes the
 * table's size and replaces its time source with a counter, so the wheel tests decide themselves
 * how much time passes between two events. Delayed clicks run on real timers instead, so the click
 * test pumps messages and waits. The grid tests set the presets first and call resized() before
 * they look at columns or cells.
 */
#include "ui/UiTestSupport.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include "presets/PresetInfo.h"
#include "ui/pages/presets/PresetTableWidget.h"

namespace tessaron
{
namespace
{

using test::EditorFixture;
using test::pump_messages;
using test::pump_until;

// The number in a name is the entry's index, padded to five digits: index 5 gives P00005. Two
// calls with equal arguments give new objects with equal fields, which the test of equal lists
// relies on. Another prefix changes both name and path, so the lists differ.
juce::Array<PresetInfo> make_list (int count, const juce::String& prefix = "P")
{
    juce::Array<PresetInfo> list;
    for (int i = 0; i < count; ++i)
    {
        const auto name = prefix + juce::String (i).paddedLeft ('0', 5);
        list.add (make_preset_info (name, juce::File ("/presets/" + name + ".tessaron"), "USER", "<NO SUBDIRS>", "ME", {}, {}));
    }
    return list;
}

// The point is relative to c and serves both as the current and as the press position; with the
// last argument false the event counts as a press without a drag.
juce::MouseEvent press_at (juce::Component& c, float x, float y, juce::ModifierKeys mods, int clicks)
{
    const juce::Point<float> p (x, y);
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             juce::Time::getCurrentTime(),
             p,
             juce::Time::getCurrentTime(),
             clicks,
             false };
}

// A negative dy moves the table towards later columns, a positive one back. The smooth flag
// decides whether the table limits its steps by time.
juce::MouseWheelDetails wheel (float dy, bool smooth)
{
    juce::MouseWheelDetails w {};
    w.deltaX = 0.0f;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = smooth;
    w.isInertial = false;
    return w;
}

/** A table as the dialog's layout sets it up: 24 rows, 3 columns, each cell 100 x 20. */
struct PresetTable : EditorFixture
{
    PresetTable()
    {
        table.n_rows = 24.0f;
        // 490 pixels: a 4-pixel bar and 24 rows of 20.
        table.setBounds (0, 0, 300, 490);
        // Read at each call, so a test moves time on by changing clock.
        table.now_ms = [this] { return clock; };
    }

    void roll (float dy, bool smooth) { table.mouseWheelMove (press_at (table, 10, 10, {}, 0), wheel (dy, smooth)); }

    PresetTableWidget table { editor.get(), nullptr };
    // Starts ten seconds ahead of real time, so the first wheel event is more than half a second
    // after any time taken from the real clock during construction.
    juce::int64 clock = juce::Time::currentTimeMillis() + 10000;
};

TEST_F (PresetTable, TheGridHasAColumnPerTwentyFourPresetsAndScrollsOnlyAsFarAsItNeeds)
{
    struct Case
    {
        int count;
        int columns;
        // A negative value means that the limit is not checked, as for the empty list.
        double limit;
        bool bar_shown;
        // The last column the view can start at: the column count less the 3 visible ones, but not
        // below 0. For 200 presets, 200 / 24 rounds up to 9 columns, so 6; the bar's limit is one
        // more, 7.
        int furthest;
    };
    for (auto c : { Case { 0, 0, -1.0, false, 0 }, Case { 72, 3, 1.0, false, 0 }, Case { 73, 4, 2.0, true, 1 },
                    Case { 200, 9, 7.0, true, 6 } })
    {
        table.set_presets (make_list (c.count));
        table.resized();
        EXPECT_EQ (table.count_columns(), c.columns) << c.count;
        if (c.limit >= 0.0)
        {
            EXPECT_EQ (table.scroll_bar.getMaximumRangeLimit(), c.limit) << c.count;
        }
        EXPECT_EQ (table.scroll_bar.isVisible(), c.bar_shown) << c.count;

        // Twelve steps are twice what the longest case needs, so the view must stop at the end by
        // itself, and at column 0 on the way back.
        for (int i = 0; i < 12; ++i, clock += 1000)
            roll (-1.0f, false);
        EXPECT_EQ (table.first_column, c.furthest) << c.count;
        for (int i = 0; i < 12; ++i, clock += 1000)
            roll (1.0f, false);
        EXPECT_EQ (table.first_column, 0) << c.count;
    }
}

TEST_F (PresetTable, CellsShowTheEntriesColumnByColumnAndNothingPastTheEnd)
{
    // 73 entries fill three columns of 24 and leave a single one in the fourth, so the end of the
    // list falls inside a visible column.
    table.set_presets (make_list (73));
    table.resized();
    table.scroll_to_column (1);

    // Column id 1 now shows grid column 1: entries 24 to 47; column id 3 holds entry 72 only.
    auto* item = dynamic_cast<PresetTableItem*> (table.table.getCellComponent (1, 6));
    ASSERT_NE (item, nullptr);
    // Grid column 1, row 6: 1 * 24 + 6 = 30.
    EXPECT_EQ (item->index, 30);
    EXPECT_EQ (table.get_cell_component (30), item);
    EXPECT_NE (table.table.getCellComponent (3, 0), nullptr);
    // Grid column 3, row 1 would be entry 3 * 24 + 1 = 73, one past the last index of 72.
    EXPECT_EQ (dynamic_cast<PresetTableItem*> (table.table.getCellComponent (3, 1)), nullptr);
    EXPECT_EQ (table.get_cell_component (73), nullptr);
    EXPECT_EQ (item->getWidth(), 100);
    EXPECT_EQ (item->getHeight(), 20);

    // An index outside the list, on either side, gives an empty text instead of a failure.
    EXPECT_EQ (table.get_name (73), "");
    EXPECT_EQ (table.get_display_text (-1), "");
    // Entry 72 exists, but this table was built without a favourites collection, so nothing in it
    // is a favourite.
    EXPECT_FALSE (table.is_favourite (72));
}

TEST_F (PresetTable, MakingAnEntryCurrentScrollsItsColumnIntoViewAndAnEqualListKeepsTheView)
{
    const auto list = make_list (200);
    table.set_presets (list);
    table.resized();

    table.scroll_to_column (2);
    // Entry 30 lies in column 1, just left of the visible columns 2 to 4, so the view moves back
    // by one.
    table.set_current_file (list[30]->file.getFullPathName());
    EXPECT_EQ (table.selected_index, 30);
    EXPECT_EQ (table.first_column, 1);

    // Entry 199 lies in column 8; with three columns visible the view has to start at 6.
    table.set_current_file (list[199]->file.getFullPathName());
    EXPECT_EQ (table.first_column, 6);

    // An equal list (new objects, same fields) keeps the view but marks the current one again.
    table.scroll_to_column (3);
    // Set directly, past set_current_file, so that the selection can only be found by set_presets.
    table.current_file = list[100]->file.getFullPathName();
    table.set_presets (make_list (200));
    EXPECT_EQ (table.first_column, 3);
    EXPECT_EQ (table.selected_index, 100);

    // A different list starts at the first column.
    table.set_presets (make_list (200, "Q"));
    // The current file is still P00100, which the new list does not hold, hence no selection.
    EXPECT_EQ (table.first_column, 0);
    EXPECT_EQ (table.selected_index, -1);
}

TEST_F (PresetTable, ASmoothWheelStepsAtMostOncePerHalfSecondANotchedOneOnEveryEvent)
{
    // Twenty columns leave room up to column 17, so no step in this test is stopped by the end of
    // the grid.
    table.set_presets (make_list (24 * 20));
    table.resized();

    const auto start = clock;
    // The event at 0 ms steps; those at 100 and 499 ms fall inside the half second and are
    // dropped.
    for (int t : { 0, 100, 499 })
    {
        clock = start + t;
        roll (-0.2f, true);
    }
    EXPECT_EQ (table.first_column, 1);
    clock = start + 500;
    roll (-0.2f, true);
    EXPECT_EQ (table.first_column, 2);

    // The clock stands still here: three notched events at the same moment still make three steps,
    // from 2 to 5.
    for (int i = 0; i < 3; ++i)
        roll (-1.0f, false);
    EXPECT_EQ (table.first_column, 5);

    // A sideways gesture counts the other way round, a zero one not at all.
    juce::MouseWheelDetails sideways = wheel (0.0f, false);
    sideways.deltaX = 0.5f;
    table.mouseWheelMove (press_at (table, 10, 10, {}, 0), sideways);
    EXPECT_EQ (table.first_column, 6);
    roll (0.0f, false);
    EXPECT_EQ (table.first_column, 6);
}

TEST_F (PresetTable, APressLeftOfTheStarsEdgeIsAFavouriteClickAndFurtherRightAClickAfterDelay)
{
    const auto list = make_list (30);
    table.set_presets (list);
    table.resized();
    auto* item = dynamic_cast<PresetTableItem*> (table.get_cell_component (5));
    ASSERT_NE (item, nullptr);
    ASSERT_EQ (item->getBounds().getWidth(), 100);

    EXPECT_EQ (PresetTableItem::star_bounds (100, 20, 0.2f), juce::Rectangle<int> (2, 2, 16, 16));
    EXPECT_EQ (PresetTableItem::text_start (100, 0.2f), 22);

    juce::StringArray heard;
    Receiver listener;
    auto record = [&heard] (const char* what) {
        return [&heard, what] (PresetInfo p, int i) { heard.add (juce::String (what) + " " + p->name + " " + juce::String (i)); };
    };
    table._on_fav_clicked.connect (&listener, record ("fav"));
    table._on_preset_clicked.connect (&listener, record ("click"));
    table._on_preset_right_clicked.connect (&listener, record ("right"));
    table._on_preset_double_clicked.connect (&listener, record ("double"));

    // In a cell 100 pixels wide the edge lies between 21.1 and 21.3, so these two presses pin it
    // down from both sides.
    item->mouseDown (press_at (*item, 21.1f, 10, juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_EQ (heard, juce::StringArray { "fav P00005 5" });

    heard.clear();
    // The same button position as a star press, but the right button wins over the star.
    item->mouseDown (press_at (*item, 5, 10, juce::ModifierKeys::rightButtonModifier, 1));
    EXPECT_EQ (heard, juce::StringArray { "right P00005 5" });

    heard.clear();
    item->mouseDown (press_at (*item, 21.3f, 10, juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_TRUE (heard.isEmpty());
    // Shorter than the click's delay, so a click heard by now would have come too early.
    pump_messages (400);
    EXPECT_TRUE (heard.isEmpty());
    EXPECT_TRUE (pump_until ([&] { return ! heard.isEmpty(); }, 2000));
    EXPECT_EQ (heard, juce::StringArray { "click P00005 5" });

    // A double click reports at once and its first press still clicks 700 ms later.
    heard.clear();
    item->mouseDown (press_at (*item, 50, 10, juce::ModifierKeys::leftButtonModifier, 1));
    item->mouseDown (press_at (*item, 50, 10, juce::ModifierKeys::leftButtonModifier, 2));
    item->mouseDoubleClick (press_at (*item, 50, 10, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (heard, juce::StringArray { "double P00005 5" });
    // The delayed click comes on the framework's timer thread, which a busy machine may run late;
    // a second at least, so that a click too many would be heard as well.
    EXPECT_TRUE (test::pump_at_least_until (1000, [&] { return heard.size() >= 2; }))
        << "waited for the double click's first press to click";
    EXPECT_EQ (heard, (juce::StringArray { "double P00005 5", "click P00005 5" }));

    // A click whose entry left the list before the delay ran out reports nothing.
    heard.clear();
    item->mouseDown (press_at (*item, 50, 10, juce::ModifierKeys::leftButtonModifier, 1));
    // With three entries left, index 5 no longer exists when the delay ends.
    table.set_presets (make_list (3));
    pump_messages (1000);
    EXPECT_TRUE (heard.isEmpty());
}

TEST_F (PresetTable, TheStarFollowsTheFavouritesAndTheCurrentPresetsTextIsMarked)
{
    test::TempFolder data;
    // Set before the collection is made, so that its data folder is the temporary one. Being
    // declared earlier, folder and variable also outlast the collection.
    test::ScopedEnvironment user ("TESSARON_USER_DATA_DIR", data.folder.getFullPathName());
    auto favourites = std::make_shared<PresetCollection> ("FAVED");
    PresetTableWidget with_favs (editor.get(), favourites);

    const auto list = make_list (3);
    with_favs.set_presets (list);
    // Added after the list was set: the table has to ask the collection at the time of the
    // question.
    favourites->keys.add (list[1]->location_key);
    EXPECT_FALSE (with_favs.is_favourite (0));
    EXPECT_TRUE (with_favs.is_favourite (1));

    with_favs.set_current_file (list[2]->file.getFullPathName());
    EXPECT_FALSE (with_favs.is_selected (1));
    EXPECT_TRUE (with_favs.is_selected (2));
}

} // namespace
} // namespace tessaron
