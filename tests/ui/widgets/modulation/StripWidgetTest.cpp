/*
 * Drives a strip of reorderable items with simulated mouse input and checks its layout, its drag
 * animation and the signals it emits. Mouse events change the strip's drag state, and three
 * signals land in vectors that the tests compare. All tests but the lifetime one share a fixture,
 * and they advance the animation by calling the timer callback themselves, so results depend on
 * the number of ticks and not on the clock. Only the drag-out report needs messages to be pumped.
 * A drop reports a move without carrying it out, so the item returns to its old slot.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetMouse.h"
#include "support/MessageLoop.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/widgets/modulation/StripWidget.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace tessaron
{
namespace
{

using test::Box;

/** A horizontal strip of 500 x 100 on the desktop (five slots of 100 px) with three items, and
    what its signals report. */
struct StripFixture : test::EditorFixture
{
    StripFixture()
    {
        for (int i = 0; i < 3; ++i)
            add_item();

        strip._on_item_changed_order.connect (&listener, [this] (int from, int to) { moves.emplace_back (from, to); });
        strip._on_user_clicked_item.connect (&listener, [this] (int i) { clicks.push_back (i); });
        strip._on_item_dragged_out.connect (&listener, [this] (int i) { drag_outs.push_back (i); });
    }

    // Appends an item and returns it, or null when the strip is full. A refused item still belongs
    // to the caller, so it is deleted here; an accepted one is held by the strip's items.
    juce::Component* add_item()
    {
        auto* item = new Box (editor.get());
        item->setName ("item" + juce::String (strip.get_item_count()));
        if (! strip.insert_item (item, strip.get_item_count()))
        {
            delete item;
            return nullptr;
        }
        return item;
    }

    juce::Component* item (int i) { return strip.items[i].get(); }

    // Runs animation steps by hand instead of waiting for the timer.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            strip.timerCallback();
    }

    // Declared before the mouse, whose constructor takes the strip. Both exist before the
    // constructor body adds the items.
    StripWidget_H strip { editor.get(), "Add one" };
    test::WindowMouse mouse { strip, { 0, 0, 500, 100 } };
    Receiver listener;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> clicks, drag_outs;
};

TEST_F (StripFixture, ItemsSitInEqualSlotsFollowedByThePlusButton)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (item (i)->getBounds(), juce::Rectangle<int> (100 * i, 0, 100, 100));

    EXPECT_TRUE (strip.plus_button.isVisible());
    // The three items end at x 300, and 0.2 of a 100 px slot gives the width of 20.
    EXPECT_EQ (strip.plus_button.getBounds(), juce::Rectangle<int> (300, 0, 20, 100)) << "0.2 of a slot";
    EXPECT_EQ (strip.plus_button.getTooltip(), "Add one");
    EXPECT_EQ (strip.gaps.size(), 6) << "one gap per slot and one before the plus button";

    add_item();
    add_item();
    EXPECT_FALSE (strip.plus_button.isVisible()) << "a full strip has no room";
    EXPECT_EQ (add_item(), nullptr) << "a sixth item is refused";
    EXPECT_EQ (strip.get_item_count(), 5);

    strip.remove_item (4);
    EXPECT_TRUE (strip.plus_button.isVisible());
    // The flag is a plain field, so resized() is called to lay the strip out again with the new
    // value.
    strip.show_plus = false;
    strip.resized();
    EXPECT_FALSE (strip.plus_button.isVisible());
}

TEST_F (StripFixture, APressWithAtMostTwoPixelsOfMovementOnlyReportsTheClick)
{
    mouse.down ({ 150, 50 });
    mouse.drag ({ 152, 50 });
    mouse.drag ({ 150, 52 });
    mouse.up ({ 150, 52 });

    EXPECT_EQ (clicks, std::vector<int> { 1 });
    EXPECT_TRUE (moves.empty());
    EXPECT_FALSE (strip.dragging);
    EXPECT_FALSE (strip.isTimerRunning());

    // x 450 lies in slot 4, while the three items fill slots 0 to 2.
    mouse.click ({ 450, 50 });
    EXPECT_EQ (clicks, std::vector<int> { 1 }) << "a press beyond the items reports nothing";
}

TEST_F (StripFixture, ADragFromZeroToTwoReportsTheMoveAndTheItemSnapsBack)
{
    auto* dragged = item (0);
    mouse.down ({ 50, 50 });
    // Ten pixels are past the two that still count as a click, so the drag begins with this event.
    mouse.drag ({ 60, 50 });
    ASSERT_TRUE (strip.dragging);
    EXPECT_EQ (strip.dragged_index, 0);
    EXPECT_EQ (strip.get_item_count(), 2) << "the dragged item leaves the order while it moves";
    EXPECT_EQ (strip.gap_at (0), 1.0f) << "a full gap where it came from";
    EXPECT_TRUE (strip.isTimerRunning());

    mouse.drag ({ 250, 50 });
    EXPECT_EQ (strip.target_index, 2);
    // The item was grabbed 50 px from its left edge and keeps that offset: 250 - 50 = 200.
    EXPECT_EQ (dragged->getX(), 200) << "the item follows the mouse";
    mouse.up ({ 250, 50 });

    EXPECT_EQ (moves, (std::vector<std::pair<int, int>> { { 0, 2 } }));
    // The report alone moves nothing. A listener that wants the new order has to apply it itself,
    // for instance with move_item.
    EXPECT_EQ (strip.items[0].get(), dragged) << "the strip's order is unchanged";
    EXPECT_EQ (strip.animation, 2);
    // The drop came before any tick had run, and here a single tick puts the item back and stops
    // the timer.
    ticks (1);
    EXPECT_EQ (dragged->getBounds(), juce::Rectangle<int> (0, 0, 100, 100)) << "back in its slot";
    EXPECT_EQ (strip.animation, 0);
    EXPECT_FALSE (strip.isTimerRunning());
}

TEST_F (StripFixture, TheGapGrowsATenthOfASlotPerTickAndNeverPastOne)
{
    mouse.down ({ 50, 50 });
    mouse.drag ({ 60, 50 });
    mouse.drag ({ 150, 50 });

    // The target gap opens while the origin's closes: after tick 3 they stand at 0.3 and 0.7. Both
    // arrive at tick 10, and the five further ticks show that neither runs past its end.
    for (int tick = 1; tick <= 15; ++tick)
    {
        ticks (1);
        EXPECT_NEAR (strip.gap_at (1), juce::jmin (1.0f, 0.1f * (float) tick), 1.0e-5f) << "tick " << tick;
        EXPECT_NEAR (strip.gap_at (0), juce::jmax (0.0f, 1.0f - 0.1f * (float) tick), 1.0e-5f) << "the origin closes";
    }

    // Two items are left in the order: the second (old item 2) stands a slot further right.
    EXPECT_EQ (item (0)->getX(), 0);
    EXPECT_EQ (item (1)->getX(), 200);

    mouse.up ({ 150, 50 });
    // A full gap needs ten steps of a tenth to close. The limit of 12 leaves some room and keeps
    // the loop finite if the animation does not end.
    for (int tick = 0; tick < 12 && strip.animation != 0; ++tick)
        ticks (1);
    EXPECT_EQ (strip.animation, 0);
    for (int p = 0; p < strip.gaps.size(); ++p)
        EXPECT_EQ (strip.gap_at (p), 0.0f);
}

TEST_F (StripFixture, APinnedFirstItemNeitherDragsNorOpensAGapAtZero)
{
    strip.first_movable = false;

    mouse.down ({ 50, 50 });
    mouse.drag ({ 150, 50 });
    EXPECT_FALSE (strip.dragging);
    mouse.up ({ 150, 50 });
    EXPECT_TRUE (moves.empty());

    mouse.down ({ 150, 50 });
    mouse.drag ({ 160, 50 });
    ASSERT_TRUE (strip.dragging);
    mouse.drag ({ 20, 50 });
    // Five ticks would bring an ordinary target gap to 0.5. The pinned item holds back only the
    // gap: a listener still receives target 0 and must deal with it.
    ticks (5);
    EXPECT_EQ (strip.gap_at (0), 0.0f) << "no gap before the pinned item";
    mouse.up ({ 20, 50 });
    EXPECT_EQ (moves, (std::vector<std::pair<int, int>> { { 1, 0 } })) << "the drop is still reported";
}

TEST_F (StripFixture, AReleaseBeyondTheStripReportsADragOutAfterTheMouseHandling)
{
    strip.remove_on_drag_out = true;

    struct Case
    {
        const char* name;
        juce::Point<float> release;
        bool out;
    };
    // The strip is 500 px wide, so the limit on the right is 1.2 * 500 = 600, with 601 and 599 on
    // either side of it. The last release, at y 215, is 115 px below the bottom edge, more than
    // the height of 100.
    const Case cases[] = {
        { "1.2 widths to the right", { 601, 50 }, true },
        { "just inside 1.2 widths", { 599, 50 }, false },
        { "left of the strip", { -5, 50 }, true },
        { "more than the strip's height down", { 150, 215 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        moves.clear();
        drag_outs.clear();

        mouse.down ({ 150, 50 });
        mouse.drag ({ 160, 50 });
        ASSERT_TRUE (strip.dragging);
        mouse.drag (c.release);
        mouse.up (c.release);

        if (c.out)
        {
            EXPECT_TRUE (moves.empty());
            EXPECT_TRUE (drag_outs.empty()) << "not from inside the mouse handling";
            // The report is posted to the message loop, so it arrives only once messages are
            // pumped. It carries index 1, the place the item was dragged from.
            test::pump_messages (30);
            EXPECT_EQ (drag_outs, std::vector<int> { 1 });
        }
        else
        {
            EXPECT_EQ (moves.size(), 1u);
            test::pump_messages (30);
            EXPECT_TRUE (drag_outs.empty());
        }

        // Lets the return animation finish, so that the next case again finds item 1 under x 150.
        // The item is still in the strip, because the listener only records the report.
        ticks (12);
    }
}

// The release at x 900 leaves a drag-out report pending, and the inner scope then destroys the
// mouse and the strip before any message runs. The listener and the editor outlive the strip, so a
// report that still got through would be counted. This test cannot use the fixture, whose strip
// lives until the test is over.
TEST (StripLifetime, AStripDestroyedBeforeItsDragOutReportRunsIsLeftAlone)
{
    test::fill_test_colours();
    test::SilentProcessor processor;
    PluginUi editor (processor);
    int reports = 0;
    Receiver listener;

    {
        StripWidget_H strip (&editor, "");
        strip.remove_on_drag_out = true;
        strip.insert_item (new test::Box (&editor), 0);
        strip._on_item_dragged_out.connect (&listener, [&] (int) { ++reports; });
        test::WindowMouse mouse (strip, { 0, 0, 500, 100 });
        mouse.down ({ 50, 50 });
        mouse.drag ({ 60, 50 });
        mouse.drag ({ 900, 50 });
        mouse.up ({ 900, 50 });
    }

    test::pump_messages (30);
    EXPECT_EQ (reports, 0);
}

TEST_F (StripFixture, ADragThatStartsOnASliderTurnsTheSlider)
{
    // The item shows the slider but does not own it; the test does, and it goes before the strip.
    auto owned = std::make_unique<SliderWidget> (editor.get(), nullptr);
    auto* slider = owned.get();
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider->setRange (0.0, 1.0);
    slider->setValue (0.0);
    item (1)->addAndMakeVisible (slider);
    slider->setBounds (0, 0, 100, 100);

    // x 110 is 10 px into the slider and x 190 is 90 px into it, which is why the value must end
    // above 0.5. The press counts as a click on item 1 despite the 80 px of travel, since the
    // strip began no drag of its own.
    mouse.down ({ 110, 50 });
    mouse.drag ({ 150, 50 });
    mouse.drag ({ 190, 50 });
    EXPECT_FALSE (strip.dragging);
    mouse.up ({ 190, 50 });

    EXPECT_GT (slider->getValue(), 0.5);
    EXPECT_TRUE (moves.empty());
    EXPECT_EQ (clicks, std::vector<int> { 1 }) << "the press on the item is still reported";
}

TEST_F (StripFixture, PressesAreIgnoredWhileAFileIsDraggedOverTheEditor)
{
    editor->file_drag_active = true;
    mouse.down ({ 50, 50 });
    mouse.drag ({ 250, 50 });
    mouse.up ({ 250, 50 });
    EXPECT_TRUE (clicks.empty());
    EXPECT_TRUE (moves.empty());
    EXPECT_FALSE (strip.dragging);

    editor->file_drag_active = false;
    // The same point reports again once the flag is cleared, so the ignored press left nothing
    // behind that blocks later ones.
    mouse.click ({ 50, 50 });
    EXPECT_EQ (clicks, std::vector<int> { 0 });
}

TEST_F (StripFixture, TheOrderOperationsIgnoreIndicesOutOfRange)
{
    auto* a = item (0);
    auto* b = item (1);
    auto* c = item (2);

    strip.move_item (0, 7);
    strip.move_item (-1, 0);
    strip.remove_item (3);
    strip.remove_item (-1);
    EXPECT_EQ (strip.items[0].get(), a);
    EXPECT_EQ (strip.get_item_count(), 3);

    // The target is the index the item has afterwards: a, b, c becomes b, c, a.
    strip.move_item (0, 2);
    EXPECT_EQ (strip.items[0].get(), b);
    EXPECT_EQ (strip.items[1].get(), c);
    EXPECT_EQ (strip.items[2].get(), a);
    EXPECT_EQ (a->getX(), 200);

    mouse.down ({ 50, 50 });
    mouse.drag ({ 70, 50 });
    ASSERT_TRUE (strip.dragging);
    strip.remove_item (0);
    // The dragged item is already out of the order, so two is the full count during a drag; a
    // removal that took effect would leave one.
    EXPECT_EQ (strip.get_item_count(), 2) << "no removal during a drag";
    mouse.up ({ 70, 50 });

    strip.remove_all_items();
    EXPECT_EQ (strip.get_item_count(), 0);
    EXPECT_EQ (strip.plus_button.getX(), 0);
}

TEST_F (StripFixture, SetSlotsGivesEverySlotItsGap)
{
    strip.set_slots (8);
    EXPECT_EQ (strip.gaps.size(), 9);
    // Ends because insert_item refuses the first item beyond the eighth slot.
    while (add_item() != nullptr)
        ;
    EXPECT_EQ (strip.get_item_count(), 8);
    // A slot is 500 / 8 = 62.5 px wide, so slot 7 starts at 437.5; position and width are both cut
    // to whole pixels.
    EXPECT_EQ (item (7)->getBounds(), juce::Rectangle<int> (437, 0, 62, 100));

    // The last slot drags like any other: its gap entry exists.
    mouse.down ({ 480, 50 });
    mouse.drag ({ 470, 50 });
    ASSERT_TRUE (strip.dragging);
    EXPECT_EQ (strip.dragged_index, 7);
    EXPECT_EQ (strip.gap_at (7), 1.0f);
    // 100 / 62.5 = 1.6, which falls in slot 1. Ten ticks then open that gap fully.
    mouse.drag ({ 100, 50 });
    ticks (10);
    EXPECT_EQ (strip.gap_at (1), 1.0f);
    mouse.up ({ 100, 50 });
    EXPECT_EQ (moves, (std::vector<std::pair<int, int>> { { 7, 1 } }));

    // The gap list follows the number of slots and not the number of items, of which eight were
    // inserted.
    strip.set_slots (2);
    EXPECT_EQ (strip.gaps.size(), 3);
}

/** An item that fills itself, for the pictures. */
struct FilledBox : Box
{
    FilledBox (PluginUi* editor, juce::Colour c)
        : Box (editor),
          colour (c)
    {
    }
    // A flat fill lets one pixel tell which item lies at a point.
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

TEST_F (StripFixture, AStripCaughtMidDragShowsItsGap)
{
    strip.remove_all_items();
    const juce::Colour colours[] = { juce::Colour (0xffcc3030), juce::Colour (0xff30cc30), juce::Colour (0xff3030cc) };
    for (int i = 0; i < 3; ++i)
        strip.insert_item (new FilledBox (editor.get(), colours[i]), i);

    mouse.down ({ 250, 50 });
    mouse.drag ({ 240, 50 });
    ASSERT_TRUE (strip.dragging);
    // The item was grabbed at its centre, so its top left corner goes to (0, -20) and its lower
    // edge to y 80. That leaves the pixel at y 90 uncovered.
    mouse.drag ({ 50, 30 });
    ticks (10);

    const auto image = strip.createComponentSnapshot (strip.getLocalBounds());
    test::keep_artefact (image, "strip_mid_drag");

    // The item dragged from slot 2 hangs under the mouse at the left, 20 px higher; the gap
    // opened before slot 0 pushed the first item one slot to the right, the second stands after
    // it, and the origin's gap has closed.
    EXPECT_EQ (image.getPixelAt (50, 90).getAlpha(), 0) << "the gap below the dragged item";
    EXPECT_EQ (image.getPixelAt (150, 50).getARGB(), colours[0].getARGB());
    EXPECT_EQ (image.getPixelAt (250, 50).getARGB(), colours[1].getARGB());
    EXPECT_EQ (image.getPixelAt (40, 40).getARGB(), colours[2].getARGB()) << "the dragged item follows the mouse";
    mouse.up ({ 50, 30 });
}

TEST_F (StripFixture, TheVerticalStripStacksItsItems)
{
    StripWidget vertical (editor.get(), "");
    vertical.setBounds (0, 0, 40, 500);
    vertical.insert_item (new Box (editor.get()), 0);
    vertical.insert_item (new Box (editor.get()), 1);
    EXPECT_EQ (vertical.items[1]->getBounds(), juce::Rectangle<int> (0, 100, 40, 100));
    EXPECT_EQ (vertical.plus_button.getBounds(), juce::Rectangle<int> (0, 200, 40, 20));
    // index_at answers with the slot under the point, 250 / 100 = 2, although only two items are
    // present.
    EXPECT_EQ (vertical.index_at ({ 5, 250 }), 2);
}

TEST_F (StripFixture, NumericAttributesAtZeroMinusOneAndHugeNeitherCrashNorHang)
{
    juce::Image image (juce::Image::ARGB, 500, 100, true);

    for (const char* name : { "plus_size", "plus_L", "plus_R", "plus_T" })
        for (float value : { 0.0f, -1.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
        {
            // float_params gives a pointer to the attribute, so the value is written straight into
            // the strip. It is put back at the end of the round, so that each attribute is tried
            // alone.
            SCOPED_TRACE (juce::String (name) + " = " + juce::String (value));
            *strip.float_params[name] = value;
            strip.resized();
            juce::Graphics g (image);
            strip.paintEntireComponent (g, false);
            *strip.float_params[name] = juce::String (name) == "plus_size" ? 0.2f : 0.0f;
        }

    for (int slots : { 0, -1, 1000000000 })
    {
        strip.set_slots (slots);
        // The gap list is bounded by max_slots however large the request. The calls after it check
        // only that they return, so their results are dropped.
        EXPECT_LE (strip.gaps.size(), StripWidget::max_slots + 1);
        mouse.click ({ 50, 50 });
        strip.index_at ({ 400, 50 });
        strip.resized();
    }
}

} // namespace
} // namespace tessaron
