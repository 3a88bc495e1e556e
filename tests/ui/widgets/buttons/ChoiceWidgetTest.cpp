/*
 * Tests of ChoiceWidget, covering how presses, menus, the accessibility action and painting
 * behave, both when the widget is bound to a host parameter and when it holds its own entries. The
 * tests build widgets through Choices::make, drive them with synthetic presses or direct parameter
 * writes, then read back the index, the host's gesture and transaction records, or the pixels of a
 * snapshot. Menus never open: MenuCapture takes over a static hook in UixBase and keeps what would
 * have been shown, so an entry can be chosen later by running its action. Google Test builds a new
 * fixture for each test, so host state carries over only within a test body.
 */
#include "ui/widgets/buttons/ButtonTestSupport.h"

#include "ui/widgets/uix/UixBase.h"
#include "ui/widgets/buttons/ChoiceWidget.h"

namespace tessaron
{
namespace
{

using test::ButtonFixture;

// These values must stay different from one another: the tests tell text, dots and greyed parts
// apart only by exact pixel colour.
constexpr juce::uint32 text_argb = 0xff808080;
constexpr juce::uint32 text_off_argb = 0xff2040a0;
constexpr juce::uint32 dot_on_argb = 0xffe0e000;
constexpr juce::uint32 dot_off_argb = 0xff505000;
constexpr juce::uint32 grey_argb = 0xff777777;

/** Captures the menus a widget shows instead of opening them. */
struct MenuCapture
{
    // The hook is static and the lambda holds this, so a capture must outlive every menu request
    // made while it is installed and must not be copied or moved. Two captures cannot overlap,
    // because the destructor sets the hook to null rather than restoring an earlier one.
    MenuCapture()
    {
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int) {
            menus.push_back (menu);
            targets.push_back (target);
        };
    }
    ~MenuCapture() { UixBase::menu_display_seam() = nullptr; }

    // There is no bounds check on i, so callers first assert the number of captured menus.
    juce::StringArray texts (size_t i) const
    {
        juce::StringArray result;
        for (juce::PopupMenu::MenuItemIterator it (menus[i]); it.next();)
            result.add (it.getItem().text);
        return result;
    }

    // Runs the action of the entry at zero-based position item, as a user's click would. With SAW,
    // SQUARE, NOISE, item 2 is NOISE. A position past the end, or an entry without an action, does
    // nothing.
    void choose (size_t menu, int item) const
    {
        int n = 0;
        for (juce::PopupMenu::MenuItemIterator it (menus[menu]); it.next(); ++n)
            if (n == item && it.getItem().action != nullptr)
                it.getItem().action();
    }

    // Copies of the menus, which keep the entries' actions callable after the widget that built
    // them is gone.
    std::vector<juce::PopupMenu> menus;
    // Not owned, and left dangling once a widget is deleted, so these are for comparing addresses
    // only.
    std::vector<juce::Component*> targets;
};

struct Choices : ButtonFixture
{
    /** A choice of the style, sized, bound to the parameter when one is named. */
    std::unique_ptr<ChoiceWidget> make (const juce::String& style, const juce::String& param_id = {}, int w = 120, int h = 100)
    {
        auto widget = std::make_unique<ChoiceWidget> (editor.get());
        widget->style_name = style;
        // Has to follow the assignment of style_name, since this call is what turns the name into
        // a style object and its parameter keys.
        widget->on_params_changed();
        widget->setBounds (0, 0, w, h);
        widget->setVisible (true);
        if (param_id.isNotEmpty())
            widget->sync (host[param_id], &host.undo);
        return widget;
    }

    void set_plain (const juce::String& id, float plain)
    {
        auto& p = host.processor.parameter (id);
        // JUCE takes normalised values from 0 to 1 here, so the plain value is converted first.
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // A running total for the whole test. Tests that cause gestures compare it with a count taken
    // beforehand.
    int gestures() const { return host.processor.gestures_begun.load(); }
};

TEST_F (Choices, TheIndexIsThePlainValueTruncatedAndTheListFollowsTheBinding)
{
    auto widget = make ("default");
    EXPECT_EQ (widget->get_current_text(), "???") << "unbound without entries";
    EXPECT_FALSE (widget->has_choices());

    widget->sync (host["t_choice3"], &host.undo);
    set_plain ("t_choice3", 1.9f);
    EXPECT_EQ (widget->get_index(), 1) << "1.9 truncates, it does not round";
    EXPECT_EQ (widget->get_current_text(), "SQUARE");
    EXPECT_EQ (widget->get_num_choices(), 3);

    // Setting own entries drops the binding and starts at index 0, but leaves the parameter at
    // 1.9. That is why binding again further down shows SQUARE without another write.
    widget->set_choices ({ "X", "Y" });
    EXPECT_FALSE (widget->is_bound());
    EXPECT_EQ (widget->get_index(), 0);
    EXPECT_EQ (widget->get_current_text(), "X");
    EXPECT_EQ (widget->get_choice_text (5), "");

    widget->set_index (1);
    EXPECT_EQ (widget->get_current_text(), "Y");
    EXPECT_EQ (gestures(), 0) << "an unbound widget writes no parameter";

    // Binding discards the own entries, so the two sources of choices are never mixed.
    widget->sync (host["t_choice3"], &host.undo);
    EXPECT_TRUE (widget->own_choices.isEmpty());
    EXPECT_EQ (widget->get_current_text(), "SQUARE");
}

TEST_F (Choices, ALeftPressStepsAndWrapsAsOneGestureAndOneUndoStep)
{
    for (const juce::String style : { "default", "qx4" })
    {
        SCOPED_TRACE (style);
        auto widget = make (style, "t_choice3");
        // Puts the widget on the last of three entries, so that one step gives (2 + 1) % 3 = 0. It
        // also undoes the index left by the previous style's pass through the loop.
        set_plain ("t_choice3", 2.0f);
        // Cleared after the parameter is set up, so that only what the press records is counted.
        host.transactions.clear();
        const int before = gestures();
        int changes = 0;
        Receiver r;
        widget->_on_choice_changed.connect (&r, [&] { ++changes; });

        test::press (*widget, *widget, { 10.0f, 10.0f });

        EXPECT_EQ (widget->get_index(), 0) << "the last entry steps to the first";
        EXPECT_EQ (gestures() - before, 1);
        // Equal totals show that the gesture was also closed; a host would otherwise take the
        // parameter as still being held.
        EXPECT_EQ (host.processor.gestures_ended.load(), host.processor.gestures_begun.load());
        ASSERT_EQ (host.transactions.size(), 1);
        EXPECT_EQ (host.transactions[0], "Change Param CH3 name");
        EXPECT_EQ (changes, 1);

        // A second press goes on from the wrapped index, 0 to 1.
        test::press (*widget, *widget, { 10.0f, 10.0f });
        EXPECT_EQ (widget->get_index(), 1);
    }
}

TEST_F (Choices, ARightPressShowsTheMenuAndChangesNothingTheArrowShowsItOnAnyPress)
{
    MenuCapture capture;
    auto widget = make ("default", "t_choice3");
    const int before = gestures();

    // The final argument makes this a right press.
    test::press (*widget, *widget, { 10.0f, 10.0f }, true);
    ASSERT_EQ (capture.menus.size(), 1u);
    EXPECT_EQ (capture.targets[0], widget.get());
    EXPECT_EQ (capture.texts (0), juce::StringArray ({ "SAW", "SQUARE", "NOISE" }));
    EXPECT_EQ (widget->get_index(), 0);
    EXPECT_EQ (gestures(), before);

    capture.choose (0, 2);
    EXPECT_EQ (widget->get_index(), 2) << "a chosen entry is set";
    EXPECT_EQ (gestures(), before + 1);

    // Left unbound, so its menu can only come from its own entries. The capture keeps the earlier
    // menu, which is why this one is at position 1.
    auto arrow = make ("arrow");
    arrow->set_choices ({ "ONE", "TWO" });
    test::press (*arrow, *arrow, { 10.0f, 10.0f });
    ASSERT_EQ (capture.menus.size(), 2u) << "a left press opens the arrow's menu";
    EXPECT_EQ (capture.texts (1), juce::StringArray ({ "ONE", "TWO" })) << "the own entries while unbound";
    EXPECT_EQ (arrow->get_index(), 0);
}

TEST_F (Choices, AMenuActionAfterTheWidgetIsDeletedDoesNothing)
{
    MenuCapture capture;
    auto widget = make ("arrow", "t_choice3");
    test::press (*widget, *widget, { 10.0f, 10.0f });
    ASSERT_EQ (capture.menus.size(), 1u);
    // Deletes the widget while the captured menu still holds its actions, as happens when an
    // editor closes under an open menu. The action has to notice this before it touches the
    // widget.
    widget.reset();

    const int before = gestures();
    capture.choose (0, 1);
    EXPECT_EQ (gestures(), before);
    EXPECT_EQ (host["t_choice3"]->value->get_value(), 0.0f);
}

TEST_F (Choices, WithoutChoicesOrStylePressesAreIgnored)
{
    MenuCapture capture;
    auto empty = make ("arrow");
    test::press (*empty, *empty, { 5.0f, 5.0f });
    EXPECT_TRUE (capture.menus.empty()) << "no entries, no menu";

    // An unknown name leaves style null, so press and paint code must both cope without a style.
    // The parameter is bound here, so the missing style alone is what makes the press do nothing.
    auto unknown = make ("no_such_style", "t_choice3");
    EXPECT_EQ (unknown->style, nullptr);
    test::press (*unknown, *unknown, { 5.0f, 5.0f });
    EXPECT_EQ (unknown->get_index(), 0);
    EXPECT_EQ (test::argb_at (test::snapshot (*unknown), 60, 50), 0xffff0000u) << "no style paints red";
}

TEST_F (Choices, WheelAndKeysChangeNothing)
{
    auto widget = make ("default", "t_choice3");
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    // The handlers are called directly, so the result does not depend on keyboard focus or a
    // window.
    widget->mouseWheelMove (test::mouse_event (*widget, { 10.0f, 10.0f }), wheel);

    for (const auto& key : { juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::spaceKey),
                             juce::KeyPress (juce::KeyPress::returnKey) })
        widget->keyPressed (key);

    EXPECT_EQ (widget->get_index(), 0);
    EXPECT_EQ (gestures(), 0);
}

TEST_F (Choices, TheAccessibilityPressWrapsAndPostsAValueChange)
{
    auto widget = make ("default", "t_choice3");
    set_plain ("t_choice3", 2.0f);
    // Without a window the framework makes no handler of its own: the widget's is made here.
    auto made = widget->createAccessibilityHandler();
    auto* handler = dynamic_cast<ChoiceAccessibilityHandler*> (made.get());
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (handler->getDescription(), "NOISE");

    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (widget->get_index(), 0);
    EXPECT_EQ (handler->value_changes_posted, 1);
    EXPECT_EQ (handler->getDescription(), "SAW");

    // The action still reports success with an empty list because it exists on the handler; it
    // just posts no change.
    widget->set_choices ({});
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (handler->value_changes_posted, 1) << "nothing to step through: no division by an empty list";
}

TEST_F (Choices, TheDefaultStyleDrawsOneDotPerEntryAndASwitchNone)
{
    auto widget = make ("default", "t_choice3");
    // On a height of 100 this reserves the bottom 30 px, y 70 to 100, hence the dot centre at 85.
    // Three 30 px cells take 90 px, so they start at x 15 and the first centre is at 30.
    widget->dot_area_h = 0.3f;
    set_plain ("t_choice3", 1.0f);
    auto image = test::snapshot (*widget);
    // Cells of 30 px centred on 120: dot centres at x 30, 60, 90 and y 85.
    EXPECT_EQ (test::argb_at (image, 30, 85), dot_off_argb);
    EXPECT_EQ (test::argb_at (image, 60, 85), dot_on_argb);
    EXPECT_EQ (test::argb_at (image, 90, 85), dot_off_argb);
    EXPECT_GT (test::count_colour (image, text_argb), 0) << "the text in text_clr";

    auto switch_widget = make ("default", "t_choice2");
    switch_widget->as_switch = 1.0f;
    switch_widget->dot_area_h = 0.3f;
    image = test::snapshot (*switch_widget);
    EXPECT_EQ (test::count_colour (image, dot_on_argb) + test::count_colour (image, dot_off_argb), 0) << "a switch has no dots";
    EXPECT_GT (test::count_colour (image, text_off_argb), 0) << "off: text_off_clr";
    set_plain ("t_choice2", 1.0f);
    image = test::snapshot (*switch_widget);
    EXPECT_GT (test::count_colour (image, text_argb), 0) << "on: text_clr";

    // The parameter is still at 1, so one of the two dots is lit and the other is not, and both
    // colours must appear.
    switch_widget->as_switch = 0.0f;
    image = test::snapshot (*switch_widget);
    EXPECT_GT (test::count_colour (image, dot_on_argb), 0) << "not a switch: two dots";
    EXPECT_GT (test::count_colour (image, dot_off_argb), 0);
}

TEST_F (Choices, OnlyTheDefaultStyleTurnsGreyWhenGreyedOut)
{
    auto plain = make ("default", "t_choice3");
    plain->dot_area_h = 0.3f;
    plain->greyed_out = true;
    auto image = test::snapshot (*plain);
    EXPECT_EQ (test::count_colour (image, dot_on_argb) + test::count_colour (image, text_argb), 0);
    // This is the dot of entry 0, the current one, which would otherwise have the lit colour.
    EXPECT_EQ (test::argb_at (image, 30, 85), grey_argb);

    auto arrow = make ("arrow", "t_choice3", 120, 30);
    arrow->greyed_out = true;
    EXPECT_GT (test::count_colour (test::snapshot (*arrow), text_argb), 0) << "the arrow keeps its colours";
}

TEST_F (Choices, TheArrowDrawsFrameAndChevronInTheTextColourUntilTheyAreSet)
{
    auto arrow = make ("arrow", "t_choice3", 120, 30);
    arrow->text_w = 0.0f;
    auto image = test::snapshot (*arrow);
    EXPECT_EQ (test::argb_at (image, 60, 0), text_argb) << "the frame's top line";
    // The side S is the height of 30, which puts the tip at (15, 20); the pixel just above it is
    // sampled.
    EXPECT_EQ (test::argb_at (image, 15, 19), text_argb) << "the chevron next to its tip at (S/2, 2S/3)";
    // The clipped area spans x 40 to 116 and y 3 to 27, which keeps clear of both the frame and
    // the chevron, so text_argb there could only come from text.
    EXPECT_EQ (test::count_colour (image.getClippedImage ({ 40, 3, 76, 24 }), text_argb), 0) << "text_w 0 hides the text";

    auto* style = dynamic_cast<ArrowChoiceStyle*> (arrow->style.get());
    ASSERT_NE (style, nullptr);
    // Changing the name is enough for the next snapshot to use the new colour, without another
    // on_params_changed().
    style->border_clr.name = "dot_on_clr";
    style->arrow_clr.name = "dot_off_clr";
    image = test::snapshot (*arrow);
    EXPECT_EQ (test::argb_at (image, 60, 0), dot_on_argb);
    EXPECT_EQ (test::argb_at (image, 15, 19), dot_off_argb);
}

TEST_F (Choices, Qx4DrawsTheCurrentEntrysImageTintedWithDotsBelow)
{
    auto widget = make ("qx4", "t_choice3");
    auto* style = dynamic_cast<Qx4ChoiceStyle*> (widget->style.get());
    ASSERT_NE (style, nullptr);
    style->img_clr.name = "dot_on_clr";
    // White, so that tinting yields exactly the tint colour and the pixel can be compared for
    // equality. Only entry 1 gets an image, which leaves entry 0 to show the fallback to text.
    style->images[1].source = style->images[1].scaled = test::white_image (40, 40);
    widget->resized();

    auto image = test::snapshot (*widget);
    EXPECT_GT (test::count_colour (image, text_argb), 0) << "entry 0 has no image: its text";

    set_plain ("t_choice3", 1.0f);
    image = test::snapshot (*widget);
    EXPECT_EQ (test::argb_at (image, 60, 40), dot_on_argb) << "the image tinted with img_clr in the text area";
    EXPECT_EQ (test::count_colour (image, text_argb), 0);
    EXPECT_EQ (test::argb_at (image, 60, 90), dot_on_argb) << "the current dot under it";
    // Entry 0's dot, one 20 px cell to the left of the current entry's dot in the middle.
    EXPECT_EQ (test::argb_at (image, 40, 90), dot_off_argb);

    widget->dot_area_h = 0.0f;
    widget->resized();
    image = test::snapshot (*widget);
    // Only the unlit colour is counted, because the lit one is also the image's tint here and
    // would still be found.
    EXPECT_EQ (test::count_colour (image, dot_off_argb), 0) << "no dot area, no dots";
}

TEST_F (Choices, DotsBeyondAnyScreenAreNotDrawnAndTheRestOfTheWidgetIs)
{
    // A layout number far past any screen makes dots wider than 1e7 pixels (which would cover the
    // text) or puts them where the renderer's integer pixel bounds overflow; such dots are left
    // out and the text is still drawn where it has room.
    struct Case
    {
        const char* style;
        const char* key;
        float value;
        // False where the huge dot area takes the whole height; the text is then left unchecked.
        bool text_has_room;
    };
    const Case cases[] = {
        { "default", "dot_size", 1.0e7f, true },   { "default", "dot_size", 1.0e12f, true },
        { "default", "dot_size", -1.0e12f, true }, { "default", "dot_area_h", 1.0e12f, false },
        { "qx4", "dot_size", 1.0e7f, true },       { "qx4", "dot_size", 1.0e12f, true },
        { "qx4", "dot_area_h", 1.0e12f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.style) + " " + c.key + " " + juce::String (c.value));
        auto widget = make (c.style, "t_choice3");
        // Set before the case's own value, so that a case on dot_area_h overrides it while the
        // dot_size cases keep a normal 30 px strip.
        widget->dot_area_h = 0.3f;
        *widget->float_params[c.key] = c.value;
        widget->resized();

        const auto image = test::snapshot (*widget);
        EXPECT_EQ (test::count_colour (image, dot_on_argb) + test::count_colour (image, dot_off_argb), 0);
        if (c.text_has_room)
        {
            EXPECT_GT (test::count_colour (image, text_argb), 0);
        }
    }
}

// The key maps hold pointers through which values are written, so a key left from a replaced style
// could lead to a write into an object that is gone. Keys belonging to the widget itself must
// survive the change.
TEST_F (Choices, ChangingTheStyleDropsTheKeysOfTheOldOne)
{
    auto widget = make ("arrow");
    EXPECT_TRUE (widget->float_params.contains ("border_thick"));
    widget->style_name = "qx4";
    widget->on_params_changed();
    EXPECT_FALSE (widget->float_params.contains ("border_thick"));
    EXPECT_FALSE (widget->string_params.contains ("arrow_clr"));
    EXPECT_TRUE (widget->float_params.contains ("img_size"));
    EXPECT_TRUE (widget->string_params.contains ("image6"));
    EXPECT_TRUE (widget->float_params.contains ("dot_size")) << "the widget's own keys stay";
}

} // namespace
} // namespace tessaron
