/*
 * Checks list boxes by painting them to images, sending their rows hand-made mouse events and
 * calling their row refresh directly. The fixture loads a small colour table first, so a test can
 * tell from the pixels of a row band which colour rule won. Clicks are recorded as strings in
 * arrival order, which makes the order of the signals part of the expectation. For lists with row
 * widgets, TagRow counts living instances and TagList counts creations; together they show whether
 * a row widget was made, reused or deleted.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "ui/widgets/SimpleListBox.h"

#include <cmath>
#include <limits>

namespace tessaron
{
namespace
{

using test::count_shade;
using test::mouse_at;
using test::paint_of;

// The first two repeat values from the colour text in the fixture's constructor and must change
// with it, or the pixel counts find nothing. The third is absent from that text, so it can only
// come from set_row_colour.
const juce::Colour plain_text (0xff606060); // shade6
const juce::Colour selected (0xffffc000);   // lb_select_clr
const juce::Colour own (0xff00ffff);

struct ListBoxes : test::EditorFixture
{
    ListBoxes()
    {
        const juce::String text ("shade6 = 0xff606060\n"
                                 "lb_select_clr = 0xffffc000\n"
                                 "lb_hoover_clr = 0xff303030\n");
        // The last argument makes the stream keep its own copy of the bytes.
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (colours);
    }

    /** The framework's row component under the row's middle. */
    static juce::Component* row_at (SimpleListBox& box, int row)
    {
        // The point is in the coordinates of the scrolled content, not of the box: with rows of 10
        // px, row 2 is looked up at y = 25.
        auto* content = box.list.getViewport()->getViewedComponent();
        const int h = box.list.getRowHeight();
        return content != nullptr ? content->getComponentAt (2, row * h + h / 2) : nullptr;
    }

    // Calls the row component's handlers directly, with press and release at one point so that no
    // drag is involved. If there is no component, the assertion fails the test but returns only
    // from this helper, and the calling test goes on.
    static void click (SimpleListBox& box, int row, juce::ModifierKeys mods, float x = 5.0f)
    {
        auto* r = row_at (box, row);
        ASSERT_NE (r, nullptr);
        const juce::Point<float> at (x, 2.0f);
        r->mouseDown (mouse_at (*r, at, at, mods));
        r->mouseUp (mouse_at (*r, at, at, mods));
    }
};

TEST_F (ListBoxes, RowHeightFollowsTheCellAndTheRowCount)
{
    struct Case
    {
        int cell_h;
        float n_rows;
        int row_h;
    };
    // The expected height is the cell height over int(n_rows + 1), with both divisor and result
    // held to at least 1. So -7.5 gives a divisor of -6, which counts as 1 and leaves 90, while
    // 1.0e9 gives a quotient below 1 and so rows of 1 px.
    const Case cases[] = {
        { 90, 8.0f, 10 },                     // the list divides by n_rows + 1
        { 90, 2.5f, 30 },                     // int(3.5) = 3
        { 5, 8.0f, 1 },                       // lower than n_rows + 1: rows of 1 px
        { 90, 0.0f, 90 },  { 90, -1.0f, 90 }, // divisor 0 would divide by zero; it counts as 1
        { 90, -7.5f, 90 }, { 90, std::numeric_limits<float>::quiet_NaN(), 90 },
        { 90, 1.0e9f, 1 }, { 90, std::numeric_limits<float>::infinity(), 1 },
        { 0, 8.0f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("cell " + juce::String (c.cell_h) + ", n_rows " + juce::String (c.n_rows));
        SimpleListBox box (editor.get());
        // Set before the size, because the layout reads it when the box is resized.
        box.n_rows = c.n_rows;
        box.setSize (100, c.cell_h);
        // setSize lays out only when the size changes; the direct call makes the check independent
        // of the size the box started with.
        box.resized();
        EXPECT_EQ (box.list.getRowHeight(), c.row_h);
        EXPECT_EQ (box.list.getBounds(), box.getLocalBounds());
    }
}

TEST_F (ListBoxes, RowColoursBeatTheHighlightWhichBeatsTheTextColour)
{
    SimpleListBox box (editor.get());
    box.setSize (120, 90);
    box.set_items ({ "plain", "coloured and highlighted", "highlighted", "coloured" });
    box.set_row_colour (1, own.getARGB());
    box.set_row_colour (3, 0xff0000ffu);
    // The second colour for row 3 must replace the first; if the first stayed, the row would not
    // be reported as "own".
    box.set_row_colour (3, own.getARGB());

    auto colours_of_rows = [&] {
        const auto image = paint_of (box);
        juce::StringArray kinds;
        for (int row = 0; row < 4; ++row)
        {
            // The bands assume rows of 10 px, which a height of 90 gives when n_rows is 8; this
            // test leaves n_rows at its default.
            const juce::Rectangle<int> band (0, row * 10, 120, 10);
            // The first match names the row, and more than 5 pixels are required, so a few stray
            // ones do not decide it.
            kinds.add (count_shade (image, own, band) > 5          ? "own"
                       : count_shade (image, selected, band) > 5   ? "selected"
                       : count_shade (image, plain_text, band) > 5 ? "plain"
                                                                   : "none");
        }
        return kinds.joinIntoString (",");
    };

    box.set_highlighted_row (1);
    EXPECT_EQ (colours_of_rows(), "plain,own,plain,own");
    box.set_highlighted_row (2);
    EXPECT_EQ (colours_of_rows(), "plain,own,selected,own");
    box.set_highlighted_row (-1);
    EXPECT_EQ (colours_of_rows(), "plain,own,plain,own");

    box.set_highlighted_row (2);
    // The highlight index now has no row behind it, as the list is empty.
    box.clear();
    EXPECT_EQ (box.highlighted_row, 2) << "clear keeps the highlight";
    EXPECT_EQ (box.getNumRows(), 0);
}

TEST_F (ListBoxes, ClicksArePublishedByButton)
{
    SimpleListBox box (editor.get());
    box.setSize (120, 90);
    box.set_items ({ "a", "b", "c" });

    juce::StringArray seen;
    // Declared after the box and the string list, so it is destroyed before both; the callbacks
    // hold the string list by reference.
    Receiver listener;
    box._on_row_clicked.connect (&listener, [&] (int r) { seen.add ("clicked " + juce::String (r)); });
    box._on_row_right_clicked.connect (&listener, [&] (int r) { seen.add ("right " + juce::String (r)); });
    box._on_row_left_clicked.connect (&listener, [&] (int r) { seen.add ("left " + juce::String (r)); });
    box._on_row_left_clicked_at.connect (&listener, [&] (int r, int x) {
        seen.add ("left " + juce::String (r) + " at " + juce::String (x));
    });
    box._on_row_double_clicked.connect (&listener, [&] (int r) { seen.add ("double " + juce::String (r)); });

    // The signal for the button comes first and the general one last.
    click (box, 2, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (seen, juce::StringArray ({ "right 2", "clicked 2" }));

    seen.clear();
    // Rounding half up would report 7 here.
    click (box, 1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 6.5f);
    EXPECT_EQ (seen, juce::StringArray ({ "left 1", "left 1 at 6", "clicked 1" })) << "6.5 rounds to even";

    seen.clear();
    // Called on the box itself, without a press or release, so no click entries come before it.
    box.listBoxItemDoubleClicked (0, mouse_at (box, {}, {}));
    EXPECT_EQ (seen, juce::StringArray ("double 0"));
}

TEST_F (ListBoxes, TextsTooWideForTheRowEndInAnEllipsis)
{
    SimpleListBox box (editor.get());
    box.setSize (60, 90);
    const juce::String long_text ("A VERY LONG DESTINATION NAME");
    box.set_items ({ long_text });

    const auto painted = paint_of (box).getClippedImage ({ 0, 0, 60, 10 });

    // Draws the reference with the font height, 2 px indent and full 60 px width expected of the
    // row. The comparison is pixel by pixel, so a change to any of these in the list's painting
    // has to be repeated here.
    auto drawn_with = [&] (bool ellipsis) {
        juce::Image image (juce::Image::ARGB, 60, 10, true);
        juce::Graphics g (image);
        g.setColour (plain_text);
        g.setFont (7.0f);
        g.drawText (long_text, juce::Rectangle<int> (2, 0, 60, 10), juce::Justification::centredLeft, ellipsis);
        return image;
    };
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (painted, drawn_with (true)));
    // Shows that the comparison can tell the two renderings apart.
    EXPECT_FALSE (same (painted, drawn_with (false)));
}

struct TagRow : juce::Component
{
    explicit TagRow (int row)
        : row_index (row)
    {
        ++living();
    }
    ~TagRow() override { --living(); }
    static int& living()
    {
        // One counter serves the whole run, so tests compare differences, not absolute counts.
        static int n = 0;
        return n;
    }
    int row_index = -1;
};

struct TagList : SemiSimpleListBox<TagRow>
{
    using SemiSimpleListBox<TagRow>::SemiSimpleListBox;
    // The caller takes ownership of the returned widget.
    TagRow* make_row_widget (int row) override
    {
        ++made;
        return new TagRow (row);
    }
    int made = 0;
};

TEST_F (ListBoxes, RowWidgetsAreMadeReusedWithTheirNewRowAndDropped)
{
    TagList list (editor.get());
    list.setSize (100, 90);
    list.set_items ({ "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11" });
    const int made_by_list = list.made;
    ASSERT_GT (made_by_list, 0) << "the list asks for the rows it shows";

    auto* widget = list.get_row_component (1);
    auto* tag = dynamic_cast<TagRow*> (widget);
    ASSERT_NE (tag, nullptr);
    EXPECT_EQ (tag->row_index, 1);

    // Handing in an existing widget must return that same object, now carrying row 7.
    EXPECT_EQ (list.refreshComponentForRow (7, false, tag), tag);
    EXPECT_EQ (tag->row_index, 7) << "a reused widget carries its new row";

    // A row outside the items drops the widget offered for it and gives none.
    for (const int outside : { 12, 13, -1 })
    {
        // The call below takes ownership and deletes it. The count is read after the creation, so
        // a drop of one is this widget; 12 is the first row past the items 0 to 11.
        auto* loose = new TagRow (3);
        const int living = TagRow::living();
        EXPECT_EQ (list.refreshComponentForRow (outside, false, loose), nullptr) << outside;
        EXPECT_EQ (TagRow::living(), living - 1) << "row " << outside << " drops its widget";
    }
    EXPECT_EQ (list.refreshComponentForRow (-1, false, nullptr), nullptr);

    // A component of another kind offered for a row is dropped and a row widget made in its place.
    const int made_before = list.made;
    auto* foreign = new juce::Component();
    // Becomes null when the component is deleted, so the deletion can be checked without touching
    // freed memory.
    juce::Component::SafePointer<juce::Component> watch (foreign);
    auto* replaced = list.refreshComponentForRow (2, false, foreign);
    EXPECT_EQ (watch.getComponent(), nullptr) << "the foreign component is deleted";
    ASSERT_NE (dynamic_cast<TagRow*> (replaced), nullptr);
    EXPECT_EQ (static_cast<TagRow*> (replaced)->row_index, 2);
    EXPECT_EQ (list.made, made_before + 1);
    // The widget was never added to the list's own rows, so the test has to delete it.
    delete replaced;

    auto* fresh = list.refreshComponentForRow (4, false, nullptr);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (static_cast<TagRow*> (fresh)->row_index, 4);
    delete fresh;

    // Row 1 is highlighted so that any text painted for it would show in the selected colour.
    list.set_highlighted_row (1);
    const auto image = paint_of (list);
    EXPECT_EQ (count_shade (image, selected), 0) << "rows with widgets paint no text";
}

} // namespace
} // namespace tessaron
