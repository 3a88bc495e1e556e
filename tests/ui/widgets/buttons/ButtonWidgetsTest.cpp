/*
 * Tests the button widgets one at a time, built directly on the fixture's editor without layout
 * text. A case gives a widget its size, changes its state or attributes, and reads back single
 * pixels, recorded signals or the bound parameter. A click sent as a key press completes on the
 * message loop, so the case has to pump messages before it looks; a toggle state set by code is
 * there at once. The probed positions follow from each widget's drawing proportions, so a change
 * to those means working the positions out again.
 */
#include "ui/widgets/buttons/ButtonTestSupport.h"

#include "ui/widgets/buttons/ActionButtons.h"
#include "ui/widgets/buttons/SimpleLed.h"
#include "ui/widgets/buttons/TextToggleButton.h"
#include "ui/widgets/buttons/ToggleButtons.h"

namespace tessaron
{
namespace
{

using test::argb_at;
using test::ButtonFixture;
using test::count_colour;
using test::snapshot;

// These repeat entries of the table in fill_button_colours and have to change with it: burger is
// its burger_normal, dot_on its dot_on_clr and dot_off its dot_off_clr.
constexpr juce::uint32 symb_on = 0xff00a000, symb_off = 0xff0000a0;
constexpr juce::uint32 text_on = 0xff20c020, text_off = 0xff2040a0, text_normal = 0xff808080;
constexpr juce::uint32 burger = 0xffa0a0a0;
constexpr juce::uint32 dot_on = 0xffe0e000, dot_off = 0xff505000;

/** A colour brightened as the feedback rule states: each channel 255 - (255 - c) / 1.4, truncated. */
juce::uint32 brightened (juce::uint32 argb)
{
    // For symb_off, 0xff0000a0, the zero channels become 255 - 182.1 = 72.9, cut to 72, and blue
    // 160 becomes 255 - 67.9 = 187.1, cut to 187. The result is 0xff4848bb; alpha stays as it was.
    const juce::Colour c (argb);
    auto channel = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) * 0.71428573f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha()).getARGB();
}

// Gives the button an area to paint and returns the same button. No window is needed, since a
// snapshot paints straight into an image.
template <typename B>
B& shown (B& button, int w, int h)
{
    button.setBounds (0, 0, w, h);
    button.setVisible (true);
    return button;
}

/** Clicks as a key press does and waits until the click has run. */
void click_by_key (juce::Button& button)
{
    const bool before = button.getToggleState();
    const int clicks_before = 0;
    juce::ignoreUnused (clicks_before);
    // Button makes keyPressed protected while Component has it public; the virtual call still
    // reaches the button's version. Return triggers the click through a posted message, so nothing
    // has happened yet when this call returns.
    static_cast<juce::Component&> (button).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The wait ends when the toggle state flips, so this helper is for buttons that toggle on a
    // click; with others it would use up the whole time limit.
    test::pump_until ([&] { return button.getToggleState() != before; }, 2000);
}

struct Buttons : ButtonFixture
{
};

// ---- action buttons ------------------------------------------------------------------------------

TEST_F (Buttons, AnSvgSymbolTakesTheColourOfItsStateAndToggleState)
{
    struct Case
    {
        bool on;
        juce::Button::ButtonState state;
        juce::uint32 expected;
        const char* what;
    };
    // A pressed button shows the colour of the state the click would lead to, brightened, so the
    // two pressed rows use the opposite colour from the idle ones.
    const Case cases[] = {
        { false, juce::Button::buttonNormal, symb_off, "off, idle: off_clr" },
        { false, juce::Button::buttonOver, brightened (symb_off), "off, hovered: off_clr brighter" },
        { false, juce::Button::buttonDown, brightened (symb_on), "off, pressed: on_clr brighter" },
        { true, juce::Button::buttonNormal, symb_on, "on, idle: on_clr" },
        { true, juce::Button::buttonOver, brightened (symb_on), "on, hovered: on_clr brighter" },
        { true, juce::Button::buttonDown, brightened (symb_off), "on, pressed, mirrored: off_clr brighter" },
    };

    // One button goes through all the rows, so each row also checks that nothing of the previous
    // state is left. The symbol fills its view box, which puts the centre pixel well inside it.
    SvgActionButton button (editor.get(), test::white_square_svg());
    shown (button, 30, 30);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);
        EXPECT_EQ (argb_at (snapshot (button), 15, 15), c.expected);
    }

    // The toggle state is still on from the last row, so this also shows that the disabled colour
    // wins over it.
    button.setEnabled (false);
    EXPECT_EQ (argb_at (snapshot (button), 15, 15), 0xff202020u) << "disabled: disabled_clr";
}

// A corner grip's drag resizes every button at each step: the symbol is fitted to the new size
// from the images already made; they are made again only when a colour they show has changed.
TEST_F (Buttons, AnSvgSymbolIsRefittedOnAResizeAndRemadeOnlyForANewColour)
{
    SvgActionButton button (editor.get(), test::white_square_svg());
    shown (button, 30, 30);
    // The address stands for the identity of the image: if it is the same after a resize, the
    // image was kept.
    const auto* made = button.getNormalImage();
    ASSERT_NE (made, nullptr);

    button.setSize (60, 60);
    EXPECT_EQ (button.getNormalImage(), made) << "images made again for a new size";
    const auto at_size = snapshot (button);
    EXPECT_EQ (argb_at (at_size, 30, 30), symb_off);
    // This point lies outside the old 30 x 30 area, so it is covered only if the symbol was really
    // refitted.
    EXPECT_EQ (argb_at (at_size, 50, 50), symb_off) << "the symbol fills the new size";

    button.set_named_string ("off_clr", "symb_disabled");
    // The resize is what makes the button look at its colours again. The size has to differ from
    // the 60 before it, as an equal size would cause no resize.
    button.setSize (50, 50);
    EXPECT_EQ (argb_at (snapshot (button), 25, 25), 0xff202020u) << "a new colour shows at the next size";
}

TEST_F (Buttons, APressEmitsOnClickThenAfterClickAndACodeClickOnlyTheObserversPress)
{
    SvgActionButton button (editor.get(), test::white_square_svg());
    shown (button, 30, 30);
    // Switched on first, so that the value carried by the signals is a 1 and not just the default.
    button.setToggleState (true, juce::dontSendNotification);

    // The connections share one list, so it records the order of the signals as well as their
    // number.
    juce::StringArray seen;
    Receiver r;
    button.on_click.connect (&r, [&] (bool on, const juce::MouseEvent&) { seen.add ("on_click " + juce::String ((int) on)); });
    button.after_click.connect (&r, [&] (bool on) { seen.add ("after_click " + juce::String ((int) on)); });
    button.observer._on_mouse_down.connect (&r, [&] { seen.add ("observer"); });
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // Calls the button's own handler directly and so bypasses its mouse listeners, which is why no
    // "observer" entry is expected.
    button.mouseDown (test::mouse_event (button, { 5.0f, 5.0f }));
    EXPECT_EQ (seen, juce::StringArray ({ "on_click 1", "after_click 1" }));

    seen.clear();
    button.triggerClick();
    // triggerClick only posts the click; the onClick counter tells when it has run.
    ASSERT_TRUE (test::pump_until ([&] { return clicks == 1; }, 2000));
    EXPECT_EQ (seen, juce::StringArray ({ "observer" })) << "a click by code: the page's press handler, no on_click";

    seen.clear();
    // The framework gives a screen reader a handler only for a component in a window.
    button.addToDesktop (0);
    auto* handler = button.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    // The counter goes on from the click by code, so the second click brings it to 2.
    ASSERT_TRUE (test::pump_until ([&] { return clicks == 2; }, 2000));
    EXPECT_EQ (seen, juce::StringArray ({ "observer" })) << "the screen reader's press reaches page handlers too";
    button.removeFromDesktop();

    TextActionButton text (editor.get(), "text");
    shown (text, 40, 20);
    juce::StringArray text_seen;
    text.observer._on_mouse_down.connect (&r, [&] { text_seen.add ("down"); });
    text.observer._on_left_mouse_down.connect (&r, [&] { text_seen.add ("left"); });
    int text_clicks = 0;
    text.onClick = [&] { ++text_clicks; };
    // The same route on a text button, entered by the Return key: the general press signal has to
    // come before the one for the left button.
    static_cast<juce::Component&> (text).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::pump_until ([&] { return text_clicks == 1; }, 2000));
    EXPECT_EQ (text_seen, juce::StringArray ({ "down", "left" }));
}

TEST_F (Buttons, DisabledSymbolButtonsPaintNothing)
{
    PrevActionButton prev (editor.get());
    NextActionButton next (editor.get());
    RemoveActionButton remove (editor.get());
    BurgerMenuButton burger_button (editor.get());
    juce::Button* all[] = { &prev, &next, &remove, &burger_button };

    for (auto* b : all)
    {
        shown (*b, 50, 50);
        auto* l = as_layoutable (b);
        // A frame is asked for on purpose: if a disabled button still drew it, the count below
        // would show it.
        l->frame_type = "fill_with_border";
        // Colour 0 is a fully transparent pixel, so what remains of the 2500 is what the button
        // painted.
        EXPECT_GT (50 * 50 - count_colour (snapshot (*b), 0), 0) << "enabled: a symbol";
        b->setEnabled (false);
        EXPECT_EQ (count_colour (snapshot (*b), 0), 50 * 50) << "disabled: nothing, not even the frame";
    }
}

TEST_F (Buttons, BurgerBarsAreAFifthOfTheSquareTwoFifthsApart)
{
    BurgerMenuButton button (editor.get());
    // The square has the smaller side, 20, and sits in the middle of the width, from x 10 to 29.
    shown (button, 40, 20);
    const auto image = snapshot (button);

    for (int y = 0; y < 20; ++y)
    {
        // A bar is 20 / 5 = 4 rows high and the next starts 8 rows further down, so the bars cover
        // rows 0 to 3, 8 to 11 and 16 to 19.
        const bool bar = (y % 8) < 4;
        SCOPED_TRACE ("row " + juce::String (y));
        EXPECT_EQ (argb_at (image, 20, y), bar ? burger : 0u);
        EXPECT_EQ (argb_at (image, 10, y), bar ? burger : 0u) << "bars start at x 10";
        EXPECT_EQ (argb_at (image, 29, y), bar ? burger : 0u) << "and end at x 29";
        EXPECT_EQ (argb_at (image, 9, y), 0u);
        EXPECT_EQ (argb_at (image, 30, y), 0u);
    }

    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (argb_at (snapshot (button), 20, 1), 0xffc0c0c0u) << "hovered colour";
}

TEST_F (Buttons, ChevronAndCrossAreAFifthOfTheSquareThick)
{
    RemoveActionButton remove (editor.get());
    // The smaller side is 50, so a fifth of it makes the strokes 10 px thick.
    shown (remove, 50, 50);
    auto image = snapshot (remove);
    // The falling diagonal, 10 px thick: about 7 px either side of it along a row.
    int covered = 0;
    // At row 10 the diagonals are near x 10 and x 40, so their strokes neither merge nor leave the
    // image. A pixel counts when it is more than half covered, which keeps the smoothed edges from
    // inflating the sum; the tolerance of 2 takes up the rounding.
    for (int x = 0; x < 50; ++x)
        covered += juce::Colour (image.getPixelAt (x, 10).getARGB()).getAlpha() > 127 ? 1 : 0;
    EXPECT_NEAR (covered, 2 * 14, 2) << "two strokes of 10 / cos 45 = 14 px across a row";

    PrevActionButton prev (editor.get());
    shown (prev, 50, 50);
    image = snapshot (prev);
    EXPECT_EQ (argb_at (image, 26, 25), 0xff10a0a0u) << "the chevron's tip at the centre, in not_set_clr";
    EXPECT_EQ (argb_at (image, 15, 25), 0u) << "nothing left of the tip's miter";

    NextActionButton next (editor.get());
    shown (next, 50, 50);
    image = snapshot (next);
    // The probes mirror those of the previous chevron about the centre line at x 25: 26 becomes
    // 24, and 15 becomes 35.
    EXPECT_EQ (argb_at (image, 24, 25), 0xff10a0a0u);
    EXPECT_EQ (argb_at (image, 35, 25), 0u) << "the next chevron points the other way";
}

TEST_F (Buttons, AnImageButtonShowsItsOnImageOnlyWhileOnAndAnInvisibleHoverChangesNothing)
{
    // All three opacities are 1; a lower one would blend the pictures with the transparent
    // background, and the exact comparisons would fail.
    ImageActionButton button (editor.get(), test::white_image (20, 20, juce::Colour (0xff123456)),
                              test::white_image (20, 20, juce::Colour (0xff654321)), 1.0f, 1.0f, 1.0f);
    shown (button, 20, 20);
    EXPECT_EQ (argb_at (snapshot (button), 10, 10), 0xff123456u);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (argb_at (snapshot (button), 10, 10), 0xff654321u);

    const auto overlay = button.current_overlay();
    // The hover is reported to the observer, which is where the widget's mouse events arrive as a
    // listener.
    button.observer.mouseEnter (test::mouse_event (button, { 1.0f, 1.0f }));
    EXPECT_EQ (button.current_overlay(), overlay) << "hoover_clr left invisible";
    // The mouse has not left, so the overlay changes as soon as the hover colour has a visible
    // name.
    button.hoover_clr.name = "dot_on_clr";
    EXPECT_EQ (button.current_overlay().getARGB(), dot_on);
}

TEST_F (Buttons, TheOffTooltipIsShownWhileOff)
{
    SvgActionButton svg (editor.get(), test::white_square_svg());
    TextToggleButton text (editor.get());
    // Two views of the same two objects: the tooltip belongs to Layoutable, the toggle state to
    // Button. Both arrays must keep the same order.
    Layoutable* widgets[] = { &svg, &text };
    juce::Button* buttons[] = { &svg, &text };

    for (int i = 0; i < 2; ++i)
    {
        widgets[i]->tooltip = "ordinary";
        EXPECT_EQ (widgets[i]->get_tooltip(), "ordinary") << "no off tooltip: always the ordinary one";
        widgets[i]->set_named_string ("tooltip_off", "when off");
        EXPECT_EQ (widgets[i]->get_tooltip(), "when off");
        buttons[i]->setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (widgets[i]->get_tooltip(), "ordinary");
    }

    TextToggleButton plain (editor.get());
    // No tooltip is set on this one, so it has to give its generated text about the state. The
    // synchronous notification runs the state callbacks before the check.
    plain.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (plain.get_tooltip(), "Button state is set to: ON");
}

TEST_F (Buttons, ATextActionButtonDrawsItsBorderInTheTextColour)
{
    // The caption is empty, so the border is the only thing that can colour a pixel.
    TextActionButton button (editor.get(), "");
    shown (button, 60, 30);
    button.draw_border = 1.0f;
    // The strength is in pixels here, so rows 0 and 1 are covered and row 2 is the first empty
    // one. The text toggle button below takes it as a proportion.
    button.border_strength = 2.0f;
    const auto image = snapshot (button);
    EXPECT_EQ (argb_at (image, 30, 0), text_normal);
    EXPECT_EQ (argb_at (image, 30, 1), text_normal);
    EXPECT_EQ (argb_at (image, 30, 2), 0u) << "2 px";
}

// ---- text toggle buttons -------------------------------------------------------------------------

TEST_F (Buttons, ATextToggleGoesFromOffToOnWithOneToggleSignal)
{
    TextToggleButton button (editor.get());
    shown (button, 60, 20);
    EXPECT_EQ (button.getButtonText(), "OFF");

    Receiver r;
    juce::Array<bool> toggles;
    int state_changes = 0, new_states = 0;
    button.on_toggle_changed.connect (&r, [&] (bool on) { toggles.add (on); });
    button.on_state_changed.connect (&r, [&] { ++state_changes; });
    button.on_new_state.connect (&r, [&] (bool) { ++new_states; });

    click_by_key (button);
    EXPECT_EQ (button.getButtonText(), "ON");
    EXPECT_EQ (toggles, juce::Array<bool> ({ true }));
    // How often these two fire during a click is left open; the rule checked is that they fire
    // equally often.
    EXPECT_EQ (state_changes, new_states);

    button.set_named_string ("text", "FILTER");
    // Setting the name alone is not the whole step: this call follows it, as after a parsed line,
    // before the caption is read.
    button.on_params_changed();
    EXPECT_EQ (button.getButtonText(), "FILTER") << "a fixed caption in both states";
    // This click takes the button back to off, so the caption has now been seen in both states.
    click_by_key (button);
    EXPECT_EQ (button.getButtonText(), "FILTER");
}

TEST_F (Buttons, TheStartStateOnAppliesOnlyAsOnAndOnlyWhileUnbound)
{
    // Only the exact lower-case "on" counts, so "ON" and "1" leave the button off just as "off"
    // does.
    for (const juce::String value : { "ON", "off", "1" })
    {
        TextToggleButton button (editor.get());
        button.set_named_string ("state", value);
        button.on_params_changed();
        EXPECT_FALSE (button.getToggleState()) << value;
    }

    TextToggleButton button (editor.get());
    button.set_named_string ("state", "on");
    button.on_params_changed();
    EXPECT_TRUE (button.getToggleState());

    // A rebuild re-applies the line to a bound button: the user's off stays.
    TextToggleButton bound (editor.get());
    // Bound first, while the parameter is still 0; the start state arrives on a button that
    // already has a source for its state.
    bound.sync (host["t_switch"], &host.undo);
    bound.set_named_string ("state", "on");
    bound.on_params_changed();
    EXPECT_FALSE (bound.getToggleState());
    EXPECT_EQ (host["t_switch"]->value->get_value01(), 0.0f);
    // The value alone could have been written and put back; the absence of a gesture shows that
    // the host was never told of a change.
    EXPECT_EQ (host.processor.gestures_begun.load(), 0);
}

TEST_F (Buttons, ABoundClickIsOneGestureAndOneUndoStep)
{
    TextToggleButton button (editor.get());
    shown (button, 60, 20);
    button.sync (host["t_switch"], &host.undo);
    // From here on the list holds only what the click begins, not what the binding may have added.
    host.transactions.clear();

    click_by_key (button);
    EXPECT_EQ (host["t_switch"]->value->get_value01(), 1.0f);
    EXPECT_EQ (host.processor.gestures_begun.load(), 1);
    EXPECT_EQ (host.processor.gestures_ended.load(), 1);
    EXPECT_EQ (host.transactions, juce::StringArray ({ "Change Param POWER name" }));

    auto& p = host.processor.parameter ("t_switch");
    // Stands for the host moving the parameter. The change reaches the button through the message
    // loop, hence the wait.
    p.setValueNotifyingHost (0.0f);
    ASSERT_TRUE (test::pump_until ([&] { return ! button.getToggleState(); }, 2000)) << "automation reaches the button";
    EXPECT_EQ (button.getButtonText(), "OFF");
    // The count is still the 1 from the click; a second gesture would mean the button had answered
    // the host's change with a write of its own.
    EXPECT_EQ (host.processor.gestures_begun.load(), 1) << "and is not written back";
}

TEST_F (Buttons, TwoButtonsOfOneGroupAreExclusive)
{
    // Exclusive groups work among the children of one parent, so the buttons share this one.
    // Declared first, it outlives them.
    juce::Component parent;
    TextToggleButton a (editor.get()), b (editor.get()), c (editor.get());
    for (auto* button : { &a, &b, &c })
    {
        parent.addAndMakeVisible (button);
        // Group 0 means no group; the other two share group 3.
        button->group_id = button == &c ? 0.0f : 3.0f;
        button->setBounds (0, 0, 40, 20);
        button->resized();
    }

    a.setToggleState (true, juce::sendNotificationSync);
    c.setToggleState (true, juce::sendNotificationSync);
    // Switched on last, so it is the one to push a out, while c, already on and outside the group,
    // has to stay.
    b.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());
    EXPECT_TRUE (c.getToggleState()) << "no group";
}

TEST_F (Buttons, TextModeBorderUnderlineAndCircleGeometry)
{
    TextToggleButton button (editor.get());
    shown (button, 100, 30);
    button.draw_text = 0.0f;
    button.draw_border = 1.0f;
    // A proportion of the height: 0.1 x 30 = 3 px, so row 2 is the last row of the outline and row
    // 3 is empty.
    button.border_strength = 0.1f;
    auto image = snapshot (button);
    EXPECT_EQ (argb_at (image, 50, 2), text_off) << "3 px outline in the state colour";
    EXPECT_EQ (argb_at (image, 50, 3), 0u);

    button.draw_border = 0.0f;
    button.draw_text = 1.0f;
    button.underline = 1.0f;
    // Looks at the bottom two rows only, which the underline covers when it is there.
    EXPECT_EQ (count_colour (snapshot (button).getClippedImage ({ 0, 28, 100, 2 }), text_off), 0) << "no bar while off";
    button.setToggleState (true, juce::sendNotificationSync);
    image = snapshot (button);
    EXPECT_EQ (argb_at (image, 50, 28), text_on) << "the bar while on, from y 27 to the bottom";
    EXPECT_EQ (argb_at (image, 50, 29), text_on);

    TextToggleButton circle (editor.get());
    shown (circle, 100, 20);
    circle.draw_circle = 1.0f;
    circle.draw_text = 0.0f;
    // The dot has radius 6.3 around y 10 and so runs from 3.7 to 16.3. Row 5 is inside it; row 2
    // lies in the gap between ring and dot.
    image = snapshot (circle);
    EXPECT_EQ (argb_at (image, 10, 10), text_off) << "the dot of diameter 12.6 at (10, 10)";
    EXPECT_EQ (argb_at (image, 10, 5), text_off);
    EXPECT_EQ (argb_at (image, 10, 2), 0u) << "between ring (to 1.5) and dot (from 3.7)";
    EXPECT_EQ (count_colour (image.getClippedImage ({ 21, 0, 79, 20 }), 0), 79 * 20) << "nothing right of the ring";

    circle.draw_text = 1.0f;
    // The caption now has text_clr while the ring and dot keep the state's colour, so counting
    // text_normal finds the text alone.
    circle.fix_text_clr = 1.0f;
    circle.setButtonText ("WWWW");
    image = snapshot (circle);
    EXPECT_GT (count_colour (image.getClippedImage ({ 22, 0, 78, 20 }), text_normal), 0) << "the text from x 22 in text_clr";
    EXPECT_EQ (count_colour (image.getClippedImage ({ 0, 0, 21, 20 }), text_normal), 0);
}

TEST_F (Buttons, ARoundedButtonOffDrawsOnlyItsText)
{
    RoundedTextButton button (editor.get());
    shown (button, 100, 30);
    // The probe at x 10, halfway down, is inside the pill but left of the centred caption.
    auto image = snapshot (button);
    EXPECT_EQ (argb_at (image, 10, 15), 0u);
    EXPECT_GT (count_colour (image, text_off), 0);

    button.setToggleState (true, juce::sendNotificationSync);
    image = snapshot (button);
    // The colours have changed places: text_on now fills the pill, and the caption takes text_clr
    // to stay readable on it.
    EXPECT_EQ (argb_at (image, 10, 15), text_on) << "the pill filled while on";
    EXPECT_GT (count_colour (image, text_normal), 0) << "its text in text_clr";
}

// ---- point, image, vector, square and pause toggles, LED ----------------------------------------

TEST_F (Buttons, APointButtonsUnsetColoursFollowTheFallbackChain)
{
    constexpr const char* unset = NamedColour::not_set;
    struct Case
    {
        const char *on, *off, *ring_on_name, *point_on_name;
        juce::uint32 disc_off, disc_on, ring_off, ring_on;
    };
    // In the first row only on_clr is set, and disc and ring use it in both states. In the second,
    // off_clr is set as well, so both follow the state. In the third, neither is set: the disc
    // falls back to point_on_clr and the ring to ring_on_clr, even while off.
    const Case cases[] = {
        { "dot_on_clr", unset, unset, unset, dot_on, dot_on, dot_on, dot_on },
        { "dot_on_clr", "dot_off_clr", unset, unset, dot_off, dot_on, dot_off, dot_on },
        { unset, unset, "text_on", "text_off", text_off, text_off, text_on, text_on },
    };

    for (const auto& c : cases)
    {
        PointToggleButton button (editor.get());
        shown (button, 20, 20);
        // Thick enough for the probe at row 1 to fall well inside the ring and not on its smoothed
        // edge.
        button.ring_thick = 4.0f;
        button.on_clr.name = c.on;
        button.off_clr.name = c.off;
        button.ring_on_clr.name = c.ring_on_name;
        button.point_on_clr.name = c.point_on_name;
        auto image = snapshot (button);
        EXPECT_EQ (argb_at (image, 10, 10), c.disc_off) << "the disc while off";
        EXPECT_EQ (argb_at (image, 10, 1), c.ring_off) << "the ring while off";
        button.setToggleState (true, juce::dontSendNotification);
        image = snapshot (button);
        EXPECT_EQ (argb_at (image, 10, 10), c.disc_on);
        EXPECT_EQ (argb_at (image, 10, 1), c.ring_on);
    }
}

TEST_F (Buttons, AnImageToggleBorderIsAProportionOfTheSmallerSide)
{
    // Without pictures, the border is all there is to see.
    ImageToggleButton button (editor.get(), {}, {}, 0.8f, 0.9f, 1.0f);
    shown (button, 30, 20);
    button.off_clr.name = "dot_on_clr";
    button.border_strength = 0.05f;
    auto image = snapshot (button);
    EXPECT_EQ (argb_at (image, 15, 0), dot_on) << "20 x 0.05 = 1 px";
    EXPECT_EQ (argb_at (image, 15, 1), 0u);
    // The left edge is 1 px as well: both directions use the smaller side, 20, and not the width
    // of 30.
    EXPECT_EQ (argb_at (image, 0, 10), dot_on);

    button.border_strength = 0.0f;
    // A strength of zero has to mean no border at all, not a hairline.
    EXPECT_EQ (count_colour (snapshot (button), dot_on), 0);

    EXPECT_FALSE (button.getToggleState());
    click_by_key (button);
    EXPECT_TRUE (button.getToggleState()) << "a click toggles";
}

TEST_F (Buttons, ThePowerButtonShowsItsOneIconInTheStateColour)
{
    PowerButton button (editor.get());
    shown (button, 40, 40);
    EXPECT_EQ (argb_at (snapshot (button), 20, 20), symb_off) << "the disc while off";
    click_by_key (button);
    // A click by key shows the button pressed for a moment, which would give the brightened
    // colour; back to normal, the plain on colour can be compared.
    button.setState (juce::Button::buttonNormal);
    EXPECT_EQ (argb_at (snapshot (button), 20, 20), symb_on);

    // The first icon is for on, the second for off. Both cover the centre, so only the corner at
    // (6, 6) tells them apart.
    SvgToggleButton pair (editor.get(), test::white_square_svg(), make_power_icon());
    shown (pair, 40, 40);
    auto image = snapshot (pair);
    EXPECT_EQ (argb_at (image, 20, 20), symb_off) << "the off icon's disc";
    EXPECT_EQ (argb_at (image, 6, 6), 0u) << "the off icon leaves the corner empty";
    pair.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (argb_at (snapshot (pair), 6, 6), symb_on) << "the on icon fills the square";
}

TEST_F (Buttons, AnIconToggleSignalsEachClickedChangeButNotAStateSetByCode)
{
    SvgToggleButton lock (editor.get(), test::white_square_svg(), make_power_icon());
    shown (lock, 40, 40);

    Receiver r;
    juce::Array<bool> toggles;
    lock.on_toggle_changed.connect (&r, [&] (bool on) { toggles.add (on); });

    // Two real clicks, on and off again, give the two entries expected at the end; the two states
    // set by code after them must add none.
    click_by_key (lock);
    click_by_key (lock);
    // A page shows its own state this way: that is no user's toggle.
    lock.setToggleState (true, juce::dontSendNotification);
    lock.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (toggles, juce::Array<bool> ({ true, false }));
}

TEST_F (Buttons, ThePauseButtonBlinksFromTheNinthTickEveryEighth)
{
    // Opens the protected click handler to the case and keeps real time out of it, so that the
    // ticks can be counted by hand.
    struct Pause : PauseToggleButton
    {
        using PauseToggleButton::PauseToggleButton;
        void click()
        {
            // The state flips before clicked runs, in the order of a real click, where the handler
            // already finds the new state.
            setToggleState (! getToggleState(), juce::dontSendNotification);
            clicked();
            // Otherwise timer ticks from the message loop could mix with the ones called by hand.
            stopTimer();
        }
    };

    Pause button (editor.get());
    shown (button, 20, 20);
    // The point lies in the left one of the two bars.
    auto colour = [&] { return argb_at (snapshot (button), 2, 10); };
    EXPECT_EQ (colour(), 0xff0080ffu) << "off: on_clr";

    juce::Array<bool> states;
    Receiver r;
    button._on_state_changed.connect (&r, [&] (bool on) { states.add (on); });

    button.click();
    EXPECT_EQ (colour(), 0xff408040u) << "blink_off_clr right after the click";
    for (int tick = 1; tick <= 20; ++tick)
    {
        button.timerCallback();
        // The ninth tick switches the blink on and the seventeenth, eight later, switches it off
        // again. Twenty ticks thus cover one whole lit span, 9 to 16, and the start of the next
        // dark one.
        const bool blink_on = tick >= 9 && tick < 17;
        EXPECT_EQ (colour(), blink_on ? 0xffff8000u : 0xff408040u) << "tick " << tick;
    }

    button.click();
    EXPECT_EQ (colour(), 0xff0080ffu) << "clicked off: on_clr at once";
    EXPECT_EQ (states, juce::Array<bool> ({ true, false }));
    EXPECT_EQ (argb_at (snapshot (button), 10, 10), 0u) << "the gap between the bars";

    // A state set through the binding leaves blinking and signal alone.
    const int ticks = button.tick_counter;
    // Set before the binding, so sync itself has to bring the button to on; the two changes after
    // it then arrive through the message loop.
    host.processor.parameter ("t_switch").setValueNotifyingHost (1.0f);
    button.sync (host["t_switch"], &host.undo);
    EXPECT_TRUE (button.getToggleState());
    host.processor.parameter ("t_switch").setValueNotifyingHost (0.0f);
    ASSERT_TRUE (test::pump_until ([&] { return ! button.getToggleState(); }, 2000));
    host.processor.parameter ("t_switch").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (test::pump_until ([&] { return button.getToggleState(); }, 2000));
    // Still the two entries from the clicks: the three changes through the binding added none.
    EXPECT_EQ (states.size(), 2);
    EXPECT_EQ (button.tick_counter, ticks);
    EXPECT_FALSE (button.isTimerRunning());
}

TEST_F (Buttons, TheSquarePowerButtonCentresItsSquareOnlyWithoutText)
{
    SquarePowerButton button (editor.get());
    shown (button, 40, 20);
    button.setToggleState (true, juce::dontSendNotification);
    // S 20; the square is 14 wide, 3 in from its cell.
    auto image = snapshot (button);
    EXPECT_EQ (argb_at (image, 13, 10), text_on) << "no text: cell at x 10, square 13 .. 26";
    // The last column of the square: 13 + 14 - 1 = 26.
    EXPECT_EQ (argb_at (image, 26, 10), text_on);
    EXPECT_EQ (argb_at (image, 12, 10), 0u);

    // With a text the cell moves to the left edge to make room. The square then ends at x 16, so x
    // 18 is empty and the text starts after the 20 px cell.
    button.text = "PWR";
    image = snapshot (button);
    EXPECT_EQ (argb_at (image, 3, 10), text_on) << "with text: cell at x 0, square 3 .. 16";
    EXPECT_EQ (argb_at (image, 18, 10), 0u);
    EXPECT_GT (count_colour (image.getClippedImage ({ 20, 0, 20, 20 }), text_on), 0)
        << "the text from x 20, in the copied colour";
    // Painting while on has copied the name of the state's colour into text_clr, which the off
    // state below must not replace.
    EXPECT_EQ (button.text_clr.name, "text_on");

    button.setToggleState (false, juce::dontSendNotification);
    image = snapshot (button);
    EXPECT_EQ (argb_at (image, 3, 10), text_off) << "off: the outline";
    // The middle is hollow now, which tells an outline from a square filled in the off colour.
    EXPECT_EQ (argb_at (image, 10, 10), 0u);
    EXPECT_EQ (button.text_clr.name, "text_on") << "the copied text colour stays";
}

TEST_F (Buttons, TheLedIsAShadedDiscTwoPixelsSmallerThanItsSquare)
{
    // Red goes from 182 to 101; the gradient sums below use these two ends.
    EXPECT_EQ (led_dark_end (juce::Colour (0xffb60000)).getARGB(), 0xff650000u);

    SimpleLed led (editor.get());
    shown (led, 20, 10);
    // Shading and shine are both turned off, so that the lamp has a single colour to compare.
    led.pseudo_3D = 0.0f;
    led.shine_clr.name = "invisible";
    auto image = snapshot (led);
    int lit = 0;
    // Row 5 runs through the middle of the lamp, where it is widest: the square has side 10, less
    // 2 makes 8.
    for (int x = 0; x < 20; ++x)
        lit += juce::Colour (image.getPixelAt (x, 5).getARGB()).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ (lit, 8) << "an 8 px lamp centred in 20 x 10";
    EXPECT_EQ (argb_at (image, 9, 5), 0xffb60000u) << "flat: one colour";
    EXPECT_EQ (argb_at (image, 10, 4), 0xffb60000u);

    SimpleLed big (editor.get());
    shown (big, 100, 100);
    image = snapshot (big);
    // The centres of these pixels lie 24.5 and 74.5 px into the 98 px lamp, which gives a red of
    // about 162 near the top left and 120 near the bottom right.
    const auto top_left = juce::Colour (image.getPixelAt (25, 25).getARGB());
    const auto bottom_right = juce::Colour (image.getPixelAt (75, 75).getARGB());
    // The gradient runs over the lamp (1, 1) .. (99, 99).
    EXPECT_NEAR (top_left.getRed(), 182 - (182 - 101) * 24.5 / 98.0, 2.0);
    EXPECT_NEAR (bottom_right.getRed(), 182 - (182 - 101) * 74.5 / 98.0, 2.0);

    big.set_greyed_out (true);
    const auto grey = juce::Colour (snapshot (big).getPixelAt (50, 50).getARGB());
    // The lit lamp has red and no green at all, so equal channels show that its colour is gone.
    EXPECT_EQ (grey.getRed(), grey.getGreen()) << "greyed out, the lamp looks off";
}

} // namespace
} // namespace tessaron
