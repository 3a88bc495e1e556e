/*
 * Checks the small read-outs of the interface: message line, tooltip line, record toggle, corner
 * grip and voice grid. The fixture registers a known set of colours, so a widget's state can be
 * read back from the pixels of an off-screen image as well as from its fields. Time is simulated:
 * tests call timerCallback by hand, one call for one tick, and several stop the widget's own timer
 * first so that no other tick comes in between. Many tests walk a table, and where the widget is
 * built once before the loop, a step can start from the state the one before it left, so the order
 * of the rows matters.
 */
#include "ui/UiTestSupport.h"
#include "support/MessageLoop.h"

#include "foundation/app/UserMessage.h"
#include "ui/widgets/CornerResizer.h"
#include "ui/widgets/buttons/RecordToggle.h"
#include "ui/widgets/ToolTipWidget.h"
#include "ui/widgets/UserMessageWidget.h"
#include "ui/widgets/displays/VoiceActivity.h"

#include <array>
#include <limits>

namespace tessaron
{
namespace
{

// These values repeat the ones the fixture parses below, and both must change together because
// painted pixels are compared with them. They lie far apart, so counting one colour does not pick
// up another: the closest greys, 0x20 and 0x40, differ by 32 per channel, while count_shade
// accepts a difference of 2 at most.
constexpr juce::uint32 green_argb = 0xff00c000;
constexpr juce::uint32 red_argb = 0xffff0000;
constexpr juce::uint32 light_argb = 0xffe0e0e0;
constexpr juce::uint32 dark_argb = 0xff202020;
constexpr juce::uint32 active_argb = 0xff00ff00;
constexpr juce::uint32 inactive_argb = 0xff0000ff;
constexpr juce::uint32 semiactive_argb = 0xffffff00;
constexpr juce::uint32 disabled_argb = 0xff808080;
constexpr juce::uint32 gray_argb = 0xff404040;

struct SmallDisplays : test::EditorFixture
{
    // Registering happens in the constructor, before the test body runs, so the widgets built
    // there find their colours by name.
    SmallDisplays()
    {
        const juce::String text ("dialog_green = 0xff00c000\n"
                                 "dialog_red = 0xffff0000\n"
                                 "text_normal = 0xffffffff\n"
                                 "resize_grab_light = 0xffe0e0e0\n"
                                 "resize_grab_dark = 0xff202020\n"
                                 "active_voice_clr = 0xff00ff00\n"
                                 "inactive_voice_clr = 0xff0000ff\n"
                                 "semiactive_voice_clr = 0xffffff00\n"
                                 "disabled_voice_clr = 0xff808080\n"
                                 "record_toggle_gray = 0xff404040\n");
        // The length is counted in UTF-8 bytes without the terminating zero, and the last argument
        // makes the stream keep its own copy of the text.
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (colours);
    }

    // Draws the component and its children into an image of their own, with no window needed. The
    // returned image is what the counting helpers below work on.
    static juce::Image paint (juce::Component& c)
    {
        // A component without a size still gets a 1x1 image, since an image needs at least one
        // pixel. The last argument clears it to transparent, so an undrawn pixel has alpha 0 and
        // is told apart from a drawn one.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
        juce::Graphics g (image);
        // Passing false keeps the component's own alpha in the result, so a faded component gives
        // partly transparent pixels. Tests that may meet those count with count_shade.
        c.paintEntireComponent (g, false);
        return image;
    }

    // Matches the whole ARGB value, alpha included, so blended edge pixels are left out. An empty
    // area stands for the whole image, which means a caller's rectangle must not shrink to nothing
    // if it is meant to count nothing.
    static int count_pixels (const juce::Image& image, juce::uint32 argb, juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = image.getBounds();
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getARGB() == argb ? 1 : 0;
        return n;
    }

    /** Pixels of the colour at any coverage: anti-aliased edges and a faded component keep the
        colour's own red, green and blue. */
    static int count_shade (const juce::Image& image, juce::uint32 argb, juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = image.getBounds();
        const auto want = juce::Colour (argb);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // The image stores colours multiplied by alpha, so reading back a half-transparent
                // pixel involves rounding; the margin of 2 per channel absorbs it. The alpha test
                // comes first because an untouched pixel reads as black and would otherwise match
                // a near-black colour.
                const auto p = image.getPixelAt (x, y);
                n += p.getAlpha() > 0 && std::abs (p.getRed() - want.getRed()) < 3
                          && std::abs (p.getGreen() - want.getGreen()) < 3 && std::abs (p.getBlue() - want.getBlue()) < 3
                       ? 1
                       : 0;
            }
        return n;
    }
};

// ------------------------------------------------------------------------------------------------
// The message line

TEST_F (SmallDisplays, MessageLineColourFollowsTheFlagAndAnErrorHoldsOffInformation)
{
    UserMessage line;
    UserMessageWidget widget (editor.get());
    widget.setBounds (0, 0, 200, 20);
    widget.listen_to (line);

    struct Step
    {
        const char* what;
        juce::String text;
        const char* shown;
        juce::uint32 colour;
    };
    // The rows build on each other. "later" is sent while the error is up, so it must not show
    // then, and the tick-out row expects an empty line, so it must not turn up once the error has
    // gone either.
    const std::array<Step, 6> steps { {
        { "info", "hello", "hello", green_argb },
        { "error", "hello", "hello", red_argb }, // same text, now red
        { "info", "later", "hello", red_argb },  // waits behind the error
        { "error", "second", "second", red_argb },
        { "tick-out", "", "", green_argb }, // the error runs out after the waiting text did
        { "info", "", "", green_argb },     // empty text clears the line
    } };

    for (const auto& s : steps)
    {
        const juce::String what (s.what);
        // Sending goes through the UserMessage object and reaches the widget by way of listen_to.
        // The remaining branch passes time with 21 direct ticks, enough for the error to run out
        // without any waiting.
        if (what == "info")
            line.show_message (s.text);
        else if (what == "error")
            line.show_error (s.text);
        else
            for (int i = 0; i < 21; ++i)
                line.timerCallback();

        SCOPED_TRACE (what + " " + s.text);
        EXPECT_EQ (widget.text, juce::String (s.shown));
        EXPECT_EQ (widget.text_clr.get(), s.colour);
    }
}

TEST_F (SmallDisplays, MessageLinePaintsItsTextInTheErrorColour)
{
    UserMessageWidget widget (editor.get());
    widget.setBounds (0, 0, 200, 24);
    widget.setVisible (true);
    // The message is handed straight to the widget here; the second member is the error flag,
    // which picks red or green.
    widget.on_message ({ "WWWW", true });
    const auto red = paint (widget);
    test::keep_artefact (red, "user_message_error");
    // The exact number of glyph pixels depends on the font, so a low floor of 10 is enough. The
    // zero count of the other colour is the strict half of the check.
    EXPECT_GT (count_shade (red, red_argb), 10);
    EXPECT_EQ (count_shade (red, green_argb), 0);

    widget.on_message ({ "WWWW", false });
    const auto green = paint (widget);
    EXPECT_GT (count_shade (green, green_argb), 10);
    EXPECT_EQ (count_shade (green, red_argb), 0);
}

// ------------------------------------------------------------------------------------------------
// The tooltip line

struct Hover : test::Box
{
    // A box that has its tooltip from the start. The tip can still be replaced later through
    // set_tooltip, which the test below uses to change it under a displayed line.
    Hover (PluginUi* e, const juce::String& tip)
        : Box (e)
    {
        set_tooltip (tip);
    }
};

TEST_F (SmallDisplays, TooltipLineFollowsTheMouseButNotDuringADragNorIntoAnotherWindow)
{
    juce::Component window;
    window.setBounds (0, 0, 400, 100);
    juce::PropertySet settings;
    ToolTipWidget line (editor.get(), &settings);
    // With the timer stopped, the line is updated only by the timerCallback calls in the loop, one
    // for each row.
    line.stopTimer();
    Hover a (editor.get(), "knob A"), b (editor.get(), "knob B");
    // other_window is left out of the list below, so it shares no parent with the line and plays
    // the part of a component in a different window.
    juce::Component plain, other_window;
    for (auto* c : std::initializer_list<juce::Component*> { &line, &a, &b, &plain })
        window.addAndMakeVisible (c);
    line.setBounds (0, 80, 400, 20);

    juce::Component* under = nullptr;
    bool button = false, foreground = true;
    // The three hooks replace the real mouse and process queries. They capture the locals by
    // reference, so assigning to under, button or foreground is all it takes to set up the next
    // tick.
    line.component_under_mouse = [&] { return under; };
    line.is_mouse_button_down = [&] { return button; };
    line.is_foreground = [&] { return foreground; };

    struct Step
    {
        juce::Component* under;
        bool button;
        bool foreground;
        bool reread;
        const char* tip_a;
        const char* shown;
    };
    // The mouse is over B from the second row on, yet the reread in the fourth row gives "A
    // changed": a reread renews the tip of the component already shown and does not move on to the
    // one under the mouse. B's tip appears only in the seventh row, when the button is up and the
    // process is in front.
    const std::array<Step, 9> steps { {
        { &a, false, true, false, "knob A", "knob A" },
        { &b, true, true, false, "knob A", "knob A" },      // drag over B: no change
        { &b, true, true, false, "A changed", "knob A" },   // changed tip: not without a reread
        { &b, true, true, true, "A changed", "A changed" }, // reread while held
        { &other_window, false, true, false, "A changed", "A changed" },
        { &b, false, false, false, "A changed", "A changed" }, // not the foreground process
        { &b, false, true, false, "A changed", "knob B" },
        { &plain, false, true, false, "A changed", "" }, // not laid out: empties
        { nullptr, false, true, false, "A changed", "" },
    } };

    for (const auto& s : steps)
    {
        under = s.under;
        button = s.button;
        foreground = s.foreground;
        // The flag is written before each tick and must be false after it, whether or not it was
        // set, so one request causes one reread.
        line.reread_requested = s.reread;
        a.set_tooltip (s.tip_a);
        line.timerCallback();
        SCOPED_TRACE (juce::String (s.shown));
        EXPECT_EQ (line.text, juce::String (s.shown));
        EXPECT_FALSE (line.reread_requested);
    }
}

TEST_F (SmallDisplays, TooltipLinePaintsBySettingButKeepsItsOwnSwitchHint)
{
    juce::PropertySet settings;
    ToolTipWidget line (editor.get(), &settings);
    line.stopTimer();
    line.setBounds (0, 0, 300, 24);
    line.setVisible (true);
    // The text colour is set to a registered one, so that the text can be counted in the image.
    line.text_clr = NamedColour ("dialog_green");

    struct Case
    {
        juce::var setting;
        const char* text;
        bool drawn;
    };
    // With the setting off, an ordinary tip is not drawn but the hint that tells how to switch
    // tips on still is, since it would be of no use if it vanished too. The empty text in the last
    // row confirms that nothing else in the widget is painted in green.
    const std::array<Case, 5> cases { {
        { juce::var(), "WWW knob", true }, // missing key: shown
        { true, "WWW knob", true },
        { false, "WWW knob", false },
        { false, "Click to activate TOOLTIPs.", true },
        { true, "", false },
    } };

    for (const auto& c : cases)
    {
        // A void setting stands for a missing key, so the key is removed and not stored with a
        // void value; the two need not read back alike.
        if (c.setting.isVoid())
            settings.removeValue ("SHOW_TOOLTIPS");
        else
            settings.setValue ("SHOW_TOOLTIPS", c.setting);
        line.set_text (c.text);
        SCOPED_TRACE (juce::String (c.text) + " " + c.setting.toString());
        EXPECT_EQ (count_shade (paint (line), green_argb) > 0, c.drawn);
    }
}

// ------------------------------------------------------------------------------------------------
// The record toggle

TEST_F (SmallDisplays, RecordToggleArmsBlinksAtItsHalfPeriodsAndIgnoresClicksWhileGreyedOut)
{
    RecordToggle toggle (editor.get());
    toggle.setBounds (0, 0, 20, 40);
    int armed = 0, disarmed = 0;
    std::vector<bool> toggled;
    toggle.armed.connect (&toggle, [&] { ++armed; });
    toggle.disarmed.connect (&toggle, [&] { ++disarmed; });
    toggle.toggled.connect (&toggle, [&] (bool on) { toggled.push_back (on); });

    toggle.triggerClick();
    // triggerClick only posts the click, so the state cannot have changed before the messages are
    // delivered. The assertion ends the test here if no click came, as the later checks build on
    // it.
    ASSERT_TRUE (test::deliver_posted_messages()) << "the click arrives";
    ASSERT_EQ (toggle.state, 1);
    EXPECT_EQ (armed, 1);
    EXPECT_FALSE (toggle.blink_phase);
    EXPECT_TRUE (toggle.isTimerRunning());
    // At 62 ms a tick, the 8 ticks between flips of an armed toggle take 496 ms and the 4 ticks of
    // a recording one take 248 ms.
    EXPECT_EQ (toggle.getTimerInterval(), 62);

    // Runs the given number of ticks and returns the ones, counted from 1, at which the blink
    // phase changed. No time passes, so the result does not depend on the speed of the machine.
    auto flips = [&toggle] (int ticks) {
        std::vector<int> at;
        for (int t = 1; t <= ticks; ++t)
        {
            const auto before = toggle.blink_phase;
            toggle.timerCallback();
            if (toggle.blink_phase != before)
                at.push_back (t);
        }
        return at;
    };
    // The first flip comes on tick 9 and the next ones 8 ticks apart, at 17 and 25.
    EXPECT_EQ (flips (25), (std::vector<int> { 9, 17, 25 }));

    toggle.set_recording (true);
    EXPECT_EQ (toggle.state, 2);
    // The 25 ticks before have left the counter at some value; starting again from 0 makes the
    // expected ticks 5 and 9 independent of them.
    toggle.blink_counter = 0;
    EXPECT_EQ (flips (10), (std::vector<int> { 5, 9 }));

    // A click while greyed out has to leave everything alone: toggle state, recording state and
    // signals. The list of toggled values therefore still holds just the first click.
    toggle.set_greyed_out (true);
    toggle.triggerClick();
    ASSERT_TRUE (test::deliver_posted_messages()) << "the click arrives";
    EXPECT_TRUE (toggle.getToggleState()) << "a greyed-out toggle keeps its state";
    EXPECT_EQ (toggle.state, 2);
    EXPECT_EQ (disarmed, 0);
    EXPECT_EQ (toggled, (std::vector<bool> { true }));

    toggle.set_greyed_out (false);
    // Sets the starting point for the last click without sending a signal. From on, the click
    // switches off, which must lead to state 0, one disarmed signal and a stopped timer.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.triggerClick();
    ASSERT_TRUE (test::deliver_posted_messages()) << "the click arrives";
    EXPECT_EQ (toggle.state, 0);
    EXPECT_EQ (disarmed, 1);
    EXPECT_FALSE (toggle.isTimerRunning());
    EXPECT_EQ (toggled, (std::vector<bool> { true, false }));
}

TEST_F (SmallDisplays, RecordToggleDrawsA14PixelCircleInEachForm)
{
    RecordToggle toggle (editor.get());
    toggle.stopTimer();
    toggle.setBounds (0, 0, 20, 40);

    struct Case
    {
        int state;
        bool phase;
        bool grey;
        juce::uint32 colour;
        bool filled;
    };
    // State 0 is idle, 1 armed and 2 recording. Only recording fills the circle; the armed one
    // alternates between a red and a gray outline with the phase, and greying out makes even a
    // recording circle gray.
    const std::array<Case, 5> cases { {
        { 0, false, false, red_argb, false },
        { 1, true, false, red_argb, false },
        { 1, false, false, gray_argb, false },
        { 2, true, false, red_argb, true },
        { 2, true, true, gray_argb, true },
    } };

    for (const auto& c : cases)
    {
        // State and phase are written directly, so each form is drawn without clicks or ticks
        // leading up to it.
        toggle.state = c.state;
        toggle.blink_phase = c.phase;
        toggle.set_greyed_out (c.grey);
        const auto image = paint (toggle);
        SCOPED_TRACE (c.state);
        if (c.state == 2 && ! c.grey)
            test::keep_artefact (image, "record_toggle_recording");
        // the circle spans columns 3..16 and rows 13..26
        EXPECT_EQ (count_shade (image, c.colour, { 10, 20, 1, 1 }) == 1, c.filled);
        // Columns 3 and 4 at rows 19 and 20 hold the left rim, which is drawn in filled and hollow
        // forms alike. The two checks after it cover rows 0 to 10 and 29 to 39, leaving two rows
        // of slack on either side of the circle.
        EXPECT_GT (count_shade (image, c.colour, { 3, 19, 2, 2 }), 0);
        EXPECT_EQ (count_shade (image, c.colour, { 0, 0, 20, 11 }), 0);
        EXPECT_EQ (count_shade (image, c.colour, { 0, 29, 20, 11 }), 0);
    }
}

// ------------------------------------------------------------------------------------------------
// The corner grip

TEST_F (SmallDisplays, CornerGripDrawsLightStrokesWithShadowsOnlyInItsCornerSquare)
{
    CornerResizer grip (editor.get());
    grip.line_thickness = 0.15f;

    struct Case
    {
        int w, h;
        juce::Rectangle<int> square;
    };
    // The grip's square has the shorter side as its edge and sits at the bottom right: a 20x40
    // component has it at (0, 20), a 40x20 one at (20, 0). In both, the 20x20 area at the top left
    // is the part that must stay empty.
    const std::array<Case, 2> cases { { { 20, 40, { 0, 20, 20, 20 } }, { 40, 20, { 20, 0, 20, 20 } } } };

    for (const auto& c : cases)
    {
        grip.setBounds (0, 0, c.w, c.h);
        const auto image = paint (grip);
        test::keep_artefact (image, "corner_grip_" + juce::String (c.w) + "x" + juce::String (c.h));
        SCOPED_TRACE (c.w);

        // nothing of the grip outside its square
        const juce::Rectangle<int> outside (0, 0, 20, 20);
        EXPECT_EQ (count_pixels (image, light_argb, outside) + count_pixels (image, dark_argb, outside), 0);

        // along the square's diagonal: light strokes with their dark shadows between; the fourth
        // shadow starts at the corner beyond the square, so three shadows show
        int light = 0, dark = 0;
        // Holds the kind of the previous pixel, so a stroke several pixels wide counts once. The
        // kinds 0, 1, 1, 2, 2, 0, 1 would give two light strokes and one dark one.
        int last = 0;
        for (int k = 0; k < 20; ++k)
        {
            const auto p = image.getPixelAt (c.square.getX() + k, c.square.getY() + k);
            // Kind 0 is background, 1 light and 2 dark. Pixels with less than half coverage count
            // as background, so soft edges do not add strokes; of the rest, 0xe0 has a brightness
            // of about 0.88 and 0x20 of about 0.13, on either side of the limit.
            const int kind = p.getAlpha() < 128 ? 0 : (p.getBrightness() > 0.5f ? 1 : 2);
            if (kind != 0 && kind != last)
                (kind == 1 ? light : dark)++;
            last = kind;
        }
        EXPECT_EQ (light, 4);
        EXPECT_EQ (dark, 3);
    }
}

TEST_F (SmallDisplays, CornerGripWithAStrokePastAnyScreenDrawsNothing)
{
    CornerResizer grip (editor.get());
    grip.setBounds (0, 0, 20, 40);

    // Huge, negative and infinite thicknesses must all end in an empty image. count_shade is used
    // so that even a faint trace of either colour would be noticed.
    for (float v : { 1.0e5f, 1.0e9f, 1.0e12f, -1.0f, std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (v);
        grip.line_thickness = v;
        const auto image = paint (grip);
        EXPECT_EQ (count_shade (image, light_argb) + count_shade (image, dark_argb), 0);
    }
}

// ------------------------------------------------------------------------------------------------
// The voice grid

struct FakeVoices
{
    // One entry per voice: 0 is silent, 2 releasing, and any other value playing.
    std::vector<int> states = std::vector<int> (24, 0);
    int limit = 24;

    // The three functions give the voice count, the state of one voice and the voice limit. They
    // capture this, so the FakeVoices object has to outlive the grid that uses them and is
    // declared before it in the tests.
    VoiceActivitySource source()
    {
        return { [this] { return (int) states.size(); }, [this] (int i) { return states[(std::size_t) i]; },
                 [this] { return limit; } };
    }
};

TEST_F (SmallDisplays, VoiceGridColoursEachCellAndRepaintsOnlyOnAChange)
{
    FakeVoices voices;
    VoiceActivity grid (editor.get(), voices.source());
    grid.stopTimer();
    grid.space = 0.4f;
    grid.setBounds (0, 0, 12 * 14, 2 * 14); // 14 px per cell and gap: dots of 10 px

    // Recomputes the layout in units of one dot: 12 columns with gaps of 0.4 take 16.4 units and 2
    // rows take 2.4. In 168x28 pixels the width decides, 168 / 16.4 = 10.24 against 28 / 2.4 =
    // 11.67, and the rest of the height is split above and below. Cell 15, in row 1 and column 3,
    // then has its centre at (48, 21).
    auto centre = [&grid] (int i) {
        const auto cols = (grid.n_cols - 1.0f) * grid.space + grid.n_cols;
        const auto rows = (grid.n_rows - 1.0f) * grid.space + grid.n_rows;
        const auto d = juce::jmin ((float) grid.getWidth() / cols, (float) grid.getHeight() / rows);
        const auto x0 = ((float) grid.getWidth() - d * cols) / 2.0f;
        const auto y0 = ((float) grid.getHeight() - d * rows) / 2.0f;
        const int r = i / 12, c = i % 12;
        return juce::Point<int> ((int) (x0 + (float) c * d * (1.0f + grid.space) + d / 2.0f),
                                 (int) (y0 + (float) r * d * (1.0f + grid.space) + d / 2.0f));
    };

    // The limit makes cells 12 to 23 disabled, but voices 15 and 20 sound beyond it and must still
    // show as active: the state of a voice counts before the limit.
    voices.limit = 12;
    voices.states[3] = 1;
    voices.states[15] = 1;
    voices.states[20] = 3; // any other non-zero value plays
    voices.states[16] = 2;

    // A tick publishes a new snapshot when a voice state has changed, so comparing the pointers
    // before and after shows whether it did.
    const auto before = grid.published();
    grid.timerCallback();
    ASSERT_NE (grid.published(), before);
    const auto image = paint (grid);
    test::keep_artefact (image, "voice_indicator");

    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE (i);
        const auto p = centre (i);
        // The 0 marks the releasing cell, whose hollow centre has no colour of its own to compare;
        // it is checked after the loop.
        const auto expected = voices.states[(std::size_t) i] == 2 ? juce::uint32 (0)
                            : voices.states[(std::size_t) i] != 0 ? active_argb
                            : i < 12                              ? inactive_argb
                                                                  : disabled_argb;
        if (expected != 0)
        {
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), expected);
        }
    }
    // releasing: an outline, hollow in the middle
    EXPECT_NE (image.getPixelAt (centre (16).x, centre (16).y).getARGB(), semiactive_argb);
    EXPECT_GT (count_shade (image, semiactive_argb), 12);

    // nothing changed: the same snapshot stays, no repaint
    const auto still = grid.published();
    for (int t = 0; t < 20; ++t)
        grid.timerCallback();
    EXPECT_EQ (grid.published(), still);

    // the limit changes with no note: only force_refresh repaints
    voices.limit = 24;
    // Changing the limit alters no voice state, so this tick keeps the old snapshot. With
    // force_refresh the next one publishes, clears the flag, and cell 13 turns from disabled to
    // inactive.
    grid.timerCallback();
    EXPECT_EQ (grid.published(), still);
    grid.force_refresh = true;
    grid.timerCallback();
    EXPECT_NE (grid.published(), still);
    EXPECT_FALSE (grid.force_refresh);
    EXPECT_EQ (paint (grid).getPixelAt (centre (13).x, centre (13).y).getARGB(), inactive_argb);
}

TEST_F (SmallDisplays, VoiceGridSizesAndExtremeAttributes)
{
    struct Case
    {
        float rows, cols;
        int voices;
        int snapshot;
        int dots;
    };
    // The snapshot holds whole cells, at most one per voice, while the drawing rounds rows and
    // columns up. Half a row of one column makes no whole cell, so the snapshot is empty, but
    // still one dot is drawn.
    const std::array<Case, 5> cases { {
        { 2.0f, 12.0f, 24, 24, 24 },
        { 1.0f, 4.0f, 24, 4, 4 }, // fewer cells than voices
        { 2.0f, 12.0f, 6, 6, 6 }, // no dots after the last voice
        { 0.5f, 1.0f, 24, 0, 1 }, // snapshot 0: every dot of the grid
        { 1.0f, 2.5f, 0, 0, 3 },  // 2.5 columns count to 3
    } };

    for (const auto& c : cases)
    {
        FakeVoices voices;
        voices.states.assign ((std::size_t) c.voices, 0);
        VoiceActivity grid (editor.get(), voices.source());
        grid.stopTimer();
        grid.n_rows = c.rows;
        grid.n_cols = c.cols;
        // A gap as wide as a dot keeps neighbouring dots apart, which the blob count below relies
        // on.
        grid.space = 1.0f;
        grid.force_refresh = true;
        grid.timerCallback();
        grid.setBounds (0, 0, 240, 40);
        SCOPED_TRACE (juce::String (c.rows) + "x" + juce::String (c.cols));
        EXPECT_EQ ((int) grid.published()->size(), c.snapshot);

        // count blobs of the inactive colour along each row's centre line
        const auto image = paint (grid);
        int dots = 0;
        for (int y = 0; y < 40; ++y)
        {
            bool in = false;
            int row_dots = 0;
            for (int x = 0; x < 240; ++x)
            {
                // A dot is counted where the colour begins after a pixel without it. The maximum
                // over all pixel lines is the count for the fullest row, so the 24 dots in two
                // rows are expected as 12.
                const bool hit = image.getPixelAt (x, y).getARGB() == inactive_argb;
                row_dots += hit && ! in ? 1 : 0;
                in = hit;
            }
            dots = juce::jmax (dots, row_dots);
        }
        const int rows = (int) std::ceil (c.rows);
        EXPECT_EQ (dots, juce::jmin (c.dots, (int) std::ceil (c.cols))) << rows;
    }

    // These values have no expected picture: the loop passes when refreshing and painting come to
    // an end without a crash.
    for (float v : { 0.0f, -1.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
    {
        FakeVoices voices;
        VoiceActivity grid (editor.get(), voices.source());
        grid.stopTimer();
        grid.setBounds (0, 0, 100, 20);
        for (auto* p : { &grid.n_rows, &grid.n_cols, &grid.space })
        {
            // The old value is put back after each round, so one attribute at a time is extreme
            // while the others stay usable.
            const auto keep = *p;
            *p = v;
            grid.force_refresh = true;
            grid.timerCallback();
            paint (grid);
            *p = keep;
        }
        CornerResizer grip (editor.get());
        grip.setBounds (0, 0, 20, 20);
        grip.line_thickness = v;
        paint (grip);
    }
}

} // namespace
} // namespace tessaron
