/*
 * Covers the multi-line text field and the alert that asks for a name, mostly through real
 * keyboard focus and key presses in a window. Focus needs a display, so tests that depend on it
 * are skipped where there is none of their own; painting, font and layout checks of the field run
 * without it. Events and answers can arrive through the message queue, so tests pump messages
 * between an action and its check. The alert closes asynchronously: a safe pointer tells when it
 * is gone, and a shared token tells when its callback has been released.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/widgets/NameAlert.h"
#include "ui/widgets/TextEdit.h"

#include <memory>

namespace tessaron
{
namespace
{

using test::count_shade;
using test::paint_of;
using test::press_key;
using test::pump_messages;
using test::pump_until;
using test::type_text;

// Neither shade is among the colours parsed below, so these two must match what the registry holds
// for them already.
const juce::Colour unfocused_text (0xff505050); // shade5
const juce::Colour focused_text (0xff909090);   // shade9

// Both fixtures call this in their constructors. The last alert test compares several of these
// values with the colours of the open alert, so they must change together.
void add_entry_colours()
{
    const juce::String text ("shade1 = 0xff111111\n"
                             "shade3 = 0xff333333\n"
                             "panel_back_clr = 0xff202428\n"
                             "preset_name_alert_info = 0xffd0d0d0\n"
                             "preset_name_alert_frame = 0xff00a0a0\n"
                             "preset_name_alert_editor = 0xffffff00\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
}

struct KeyboardFocusTextEntry : test::EditorFixture
{
    KeyboardFocusTextEntry() { add_entry_colours(); }

    /** A field in a window beside a second focusable component. */
    struct Placed
    {
        // The field and the second component do not overlap, and the second one accepts focus, so
        // that moving focus to it takes it away from the field. The pump at the end gives the
        // window time to come up before a test asks for focus.
        explicit Placed (PluginUi* editor)
        {
            field = new TextEdit (editor);
            field->setBounds (0, 0, 300, 100);
            other.setWantsKeyboardFocus (true);
            other.setBounds (0, 150, 50, 50);
            window.addAndMakeVisible (field);
            window.addAndMakeVisible (other);
            pump_messages (10);
        }
        // The window does not own the field, which was added as a plain pointer. It is deleted
        // here, while the window still exists, and takes itself out of its parent as it goes.
        ~Placed() { delete field; }

        test::TestWindow window;
        TextEdit* field = nullptr;
        juce::Component other;
    };

    /** The field's text area without the outline and its inset. */
    static juce::Rectangle<int> inner (TextEdit& field) { return field.getLocalBounds().reduced (4); }
};

TEST_F (KeyboardFocusTextEntry, FocusSwitchesEveryLineToTheEditColourAndBack)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    Placed p (editor.get());
    auto& field = *p.field;
    // text_h is a share of the field's height: 0.3 of 100 px gives lines of 30 px. The size does
    // not change here, so resized is called by hand to apply it.
    field.text_h = 0.3f;
    field.resized();
    field.setText ("first line\nsecond line");

    // "first line" takes characters 0 to 10 and the line break is at 10, so "second line" runs
    // from 11 to 22. The height of both together is halved to get one area per line, which lets
    // each line's colour be checked by itself.
    const auto lines = field.getTextBounds ({ 0, 10 }).getBounds().getUnion (field.getTextBounds ({ 11, 22 }).getBounds());
    ASSERT_GT (lines.getHeight(), 40) << "two lines of 30 px";
    const auto first = inner (field).withHeight (lines.getHeight() / 2);
    const auto second = inner (field).withTop (first.getBottom()).withHeight (lines.getHeight() / 2);

    auto image = paint_of (field);
    EXPECT_GT (count_shade (image, unfocused_text, first), 20);
    EXPECT_GT (count_shade (image, unfocused_text, second), 20);
    EXPECT_EQ (count_shade (image, focused_text, inner (field)), 0);

    // No messages are pumped before the check, so has_focus must be set within the call.
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.has_focus);
    image = paint_of (field);
    test::keep_artefact (image, "text_edit_focused");
    EXPECT_GT (count_shade (image, focused_text, first), 20);
    EXPECT_GT (count_shade (image, focused_text, second), 20);
    // The zero is as important as the counts above: text that was there before the focus came must
    // be recoloured completely, not only what is typed afterwards.
    EXPECT_EQ (count_shade (image, unfocused_text, inner (field)), 0);

    field.moveCaretToEnd();
    type_text (p.window, "!");
    EXPECT_EQ (field.getText(), "first line\nsecond line!") << "typed text joins in the edit colour";

    p.other.grabKeyboardFocus();
    EXPECT_FALSE (field.has_focus);
    image = paint_of (field);
    EXPECT_GT (count_shade (image, unfocused_text, second), 20);
    EXPECT_EQ (count_shade (image, focused_text, inner (field)), 0);
}

TEST_F (KeyboardFocusTextEntry, ReturnAlwaysBreaksTheLineAndEscapeEndsEditingOnlyWhenAsked)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    struct Case
    {
        float escape_unfocus;
        float return_unfocus;
        bool escape_leaves;
    };
    // In the second case return_unfocus is on as well, and Return must still break the line. The
    // value 0.5 does not count as on, so Escape leaves the field only in the case with 1.
    for (const auto& c : { Case { 0.0f, 0.0f, false }, Case { 1.0f, 1.0f, true }, Case { 0.5f, 0.0f, false } })
    {
        SCOPED_TRACE ("escape_unfocus " + juce::String (c.escape_unfocus) + ", return_unfocus "
                      + juce::String (c.return_unfocus));
        Placed p (editor.get());
        auto& field = *p.field;
        field.escape_unfocus = c.escape_unfocus;
        field.return_unfocus = c.return_unfocus;

        juce::StringArray lost;
        Receiver listener;
        field._on_focus_lost.connect (&listener, [&] (juce::String t) { lost.add (t); });

        field.grabKeyboardFocus();
        type_text (p.window, "ab");
        press_key (p.window, juce::KeyPress (juce::KeyPress::returnKey));
        type_text (p.window, "c");
        EXPECT_EQ (field.getText(), "ab\nc");
        EXPECT_TRUE (field.hasKeyboardFocus (true)) << "Return keeps editing";

        press_key (p.window, juce::KeyPress (juce::KeyPress::escapeKey));
        // Leaving the field may take a few messages, so they are delivered before focus and signal
        // are looked at.
        pump_messages (20);
        EXPECT_EQ (! field.hasKeyboardFocus (true), c.escape_leaves);
        // The signal carries the whole text and comes once when Escape ends editing; where it does
        // not, the list has to stay empty.
        EXPECT_EQ (lost, c.escape_leaves ? juce::StringArray ("ab\nc") : juce::StringArray());
    }
}

TEST_F (KeyboardFocusTextEntry, FocusLossIsReportedOnceAndBeforeTheFrameworkNotification)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    Placed p (editor.get());
    auto& field = *p.field;

    struct Order : juce::TextEditor::Listener
    {
        void textEditorFocusLost (juce::TextEditor&) override { events.add ("framework"); }
        juce::StringArray events;
    } order;
    field.addListener (&order);

    Receiver listener;
    // Both reports write into the same list, so it records their order as well as their number.
    field._on_focus_lost.connect (&listener, [&] (juce::String) { order.events.add ("signal"); });

    field.grabKeyboardFocus();
    p.other.grabKeyboardFocus();
    // The framework posts its focus-lost notification as a message, so it arrives during this pump
    // and not while the focus moves.
    pump_messages (30);
    EXPECT_EQ (order.events, juce::StringArray ({ "signal", "framework" }));
    // order is destroyed before the field, so it has to be taken off the field's listeners first.
    field.removeListener (&order);
}

TEST_F (KeyboardFocusTextEntry, TextChangesAreReportedWithTheWholeText)
{
    SKIP_WITHOUT_OWN_DISPLAY();
    Placed p (editor.get());
    juce::StringArray seen;
    Receiver listener;
    p.field->_on_text_changed.connect (&listener, [&] (juce::String t) { seen.add (t); });
    p.field->grabKeyboardFocus();
    type_text (p.window, "x");
    // Pumping after each letter lets a report that travels as a message arrive before the next
    // letter changes the text. Without it, a late report could already see "xy" where "x" is
    // expected.
    pump_messages (20);
    type_text (p.window, "y");
    pump_messages (20);
    EXPECT_EQ (seen, juce::StringArray ({ "x", "xy" }));
}

TEST_F (KeyboardFocusTextEntry, AnEmptyFieldPromptsAndTheLayoutReplacesThePrompt)
{
    TextEdit field (editor.get());
    field.setSize (200, 60);
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "ENTER TEXT");
    EXPECT_GT (count_shade (paint_of (field), unfocused_text), 10) << "the prompt draws in shade5";

    ASSERT_TRUE (field.set_named_string ("empty_txt", "NOTES HERE"));
    // Setting the same size again would not call resized, so the height changes by one pixel to
    // let the new prompt take effect.
    field.setSize (200, 61);
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "NOTES HERE");
}

TEST_F (KeyboardFocusTextEntry, ATallerFieldScalesTheFontOfAllText)
{
    TextEdit field (editor.get());
    field.setSize (200, 50);
    field.setText ("some notes\nmore notes");
    // Character 11 is the "m" that starts the second line, after ten characters and the line
    // break. Its box gives the height of a line and also shows whether the line moves down.
    const auto line_at_50 = field.getTextBounds ({ 11, 12 }).getBounds();
    // Without a text_h of its own the font is a tenth of the field's height: 5 px at 50 and 10 px
    // at 100.
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 5.0f);

    field.setSize (200, 100);
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 10.0f);
    const auto line_at_100 = field.getTextBounds ({ 11, 12 }).getBounds();
    // The boxes are in whole pixels, so doubling may be off by one.
    EXPECT_NEAR ((float) line_at_100.getHeight(), 2.0f * (float) line_at_50.getHeight(), 1.0f) << "existing text scales too";
    EXPECT_GT (line_at_100.getY(), line_at_50.getY()) << "the second line moves down with the first one's height";
}

TEST_F (KeyboardFocusTextEntry, TheLayoutKeywordMakesAFieldWithItsKeys)
{
    auto kit = std::make_unique<UiKit> ("notes_kit");
    // The box is added under the name that the NL line refers to, so it has to be there before the
    // kit is built.
    kit->add_component ("notes_kit", new test::Box (editor.get()), true);
    const std::string text = "NL=notes_kit\n"
                             "    VL\n"
                             "        TextEdit = notes escape_unfocus=1 text_h=0.25 empty_txt=\"WRITE\"\n";
    // The stream reads from text without copying it, so the string must stay alive until the
    // description has been read.
    juce::MemoryInputStream input (text.data(), text.size(), false);
    // build_kit works on the reader's lines, so they are assigned first.
    editor->layout_reader->lines = LayoutReader::read_description (input);
    editor->layout_reader->build_kit (*kit);

    auto* field = dynamic_cast<TextEdit*> (kit->find_component ("notes"));
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->escape_unfocus, 1.0f);
    EXPECT_EQ (field->text_h, 0.25f);
    EXPECT_EQ (field->empty_txt, "WRITE");
}

// ---- name-entry alert -----------------------------------------------------------------------------

TEST (NameCleaning, EntriesBecomeUpperCaseNamesThatStayInTheirFolder)
{
    struct Case
    {
        const char* entered;
        const char* name;
    };
    // Letters become upper case; dots, slashes, backslashes, colons, commas, quotes and brackets
    // are dropped, while spaces, plus, minus and underscore stay. "../../etc/passwd" thus ends up
    // as one plain name, and an entry made only of dots ends up empty.
    const Case cases[] = {
        { "my lead.2", "MY LEAD2" },
        { "[a],'b'.\"c\"", "ABC" },
        { "Pad +1 -_x", "PAD +1 -_X" },
        { "../../etc/passwd", "ETCPASSWD" },
        { "/abs\\olute", "ABSOLUTE" },
        { "C:name", "CNAME" },
        { "...", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clean_alert_name (c.entered), juce::String (c.name)) << c.entered;
}

struct KeyboardFocusNameAlert : test::EditorFixture
{
    // Skipping here keeps the test body from running at all. TearDown still runs, which is why it
    // has to cope with an alert that was never opened.
    void SetUp() override { SKIP_WITHOUT_OWN_DISPLAY(); }

    /** An alert a case left open would hold the modal state into the next case. */
    void TearDown() override
    {
        if (alert != nullptr)
        {
            // Closing is asynchronous, so messages are pumped until the safe pointer becomes null,
            // for 3 seconds at most. The count of modal components then shows whether the next
            // case starts clean.
            alert->exitModalState (0);
            pump_until ([this] { return alert == nullptr; }, 3000);
        }
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    KeyboardFocusNameAlert()
    {
        add_entry_colours();
        // The same rectangle as the area passed in show, with its centre at (400, 300).
        owner.setBounds (100, 100, 600, 400);
    }

    juce::AlertWindow* show (const juce::String& initial, juce::Component* alert_owner = nullptr)
    {
        // The callback holds a copy of token, so the use count is above 1 as long as the callback
        // exists and goes back to 1 once it is released. The pump afterwards lets the window
        // appear and take the focus.
        alert = show_name_alert (
            "WAVETABLE", "ENTER THE NEW NAME:", initial, { 100, 100, 600, 400 },
            [this, keep = token] (juce::String name) { names.add (name); }, alert_owner);
        pump_messages (30);
        return alert.getComponent();
    }

    // Null once the alert is gone, so a test may use the result directly only while the alert is
    // open.
    juce::TextEditor* field() { return alert != nullptr ? alert->getTextEditor ("preset_name") : nullptr; }

    /** Waits for the alert to close and its answer to arrive. */
    bool closed()
    {
        // After the alert has gone, a further pump collects an answer that comes later than the
        // deletion. If the alert does not close in time, the result is false and that pump is left
        // out.
        return pump_until ([this] { return alert == nullptr; }, 3000) && (pump_messages (20), true);
    }

    juce::Component owner;
    std::shared_ptr<int> token = std::make_shared<int> (0);
    juce::Component::SafePointer<juce::AlertWindow> alert;
    juce::StringArray names;
};

TEST_F (KeyboardFocusNameAlert, TypedNamesAreFilteredWhileTypingAndCleanedOnReturn)
{
    ASSERT_NE (show (""), nullptr);
    ASSERT_NE (field(), nullptr);
    EXPECT_TRUE (field()->hasKeyboardFocus (false)) << "the name field takes the keys";

    type_text (*alert, "my lead.2");
    // Two stages are at work: typing turns letters to upper case but lets the dot through, and
    // Return then cleans the text, so "MY LEAD.2" is reported as "MY LEAD2".
    EXPECT_EQ (field()->getText(), "MY LEAD.2");
    type_text (*alert, "/@\\:?*");
    EXPECT_EQ (field()->getText(), "MY LEAD.2") << "characters outside the set are refused";

    press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (names, juce::StringArray ("MY LEAD2"));
    EXPECT_EQ (token.use_count(), 1) << "the callback is released once the alert has closed";
}

TEST_F (KeyboardFocusNameAlert, AFortyFirstCharacterIsRefused)
{
    show ("");
    // 20 times "ab" fills the field with exactly 40 characters, so all three letters after it must
    // be refused.
    type_text (*alert, juce::String::repeatedString ("ab", 20) + "XYZ");
    EXPECT_EQ (field()->getText(), juce::String::repeatedString ("AB", 20));
}

TEST_F (KeyboardFocusNameAlert, ReturnWithTheInitialNameGivesItCleaned)
{
    // An initial name has not been typed, so this shows that the cleaning on Return applies to it
    // as well: the brackets and the dot go.
    show ("lead [v2].x");
    press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (names, juce::StringArray ("LEAD V2X"));
}

TEST_F (KeyboardFocusNameAlert, AnInitialNameWithPathCharactersNeverReachesTheCallback)
{
    show ("../../../x/y");
    press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (names, juce::StringArray ("XY"));
}

TEST_F (KeyboardFocusNameAlert, EmptyCancelAndEscapeCallNothing)
{
    {
        SCOPED_TRACE ("an empty name");
        // "..." is not empty in the field but is after cleaning, and an empty name must not be
        // reported.
        show ("...");
        press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (closed());
    }
    {
        SCOPED_TRACE ("CANCEL");
        show ("name");
        juce::Button* cancel = nullptr;
        // The button is found by its caption, as the alert offers no other handle on it here.
        // Children of other types give a null cast and are passed over.
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "CANCEL")
                cancel = b;
        ASSERT_NE (cancel, nullptr);
        cancel->triggerClick();
        ASSERT_TRUE (closed());
    }
    {
        SCOPED_TRACE ("Escape");
        show ("name");
        press_key (*alert, juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (closed());
    }
    {
        SCOPED_TRACE ("the window's close button");
        show ("name");
        alert->exitModalState (0); // what the window's close button does
        ASSERT_TRUE (closed());
    }
    // Checked once for all four ways out, since names collects over the whole test. The token
    // shows that the callbacks are released even when they were not called.
    EXPECT_TRUE (names.isEmpty());
    EXPECT_EQ (token.use_count(), 1);
}

TEST_F (KeyboardFocusNameAlert, KeyboardAloneWorksTheAlert)
{
    show ("");
    type_text (*alert, "bass");
    press_key (*alert, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_FALSE (field()->hasKeyboardFocus (false)) << "Tab leaves the field";
    // The letter goes to whatever has the focus after Tab. It must not end up in the name, and
    // Return must still accept the alert from there.
    type_text (*alert, "x");
    press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (names, juce::StringArray ("BASS"));
}

TEST_F (KeyboardFocusNameAlert, TheAnswerArrivesOnceFromTheAlertsCallbackWithoutAModalLoop)
{
    show ("once");
    ASSERT_NE (alert, nullptr) << "show_name_alert returned with the alert still open";
    EXPECT_TRUE (names.isEmpty());

    press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    // The first key press may already have closed the alert, hence the null check. If it is still
    // open, a second Return must not produce a second answer.
    if (alert != nullptr)
        press_key (*alert, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    // Gives a repeated answer time to show up before the list is compared.
    pump_messages (50);
    EXPECT_EQ (names, juce::StringArray ("ONCE"));
}

TEST_F (KeyboardFocusNameAlert, TheAlertTakesTheContentScaleOfItsOwnerAndStaysCentredOnItsArea)
{
    struct Case
    {
        float scale;
        bool with_owner;
    };
    // The last case has a scaled owner that is not passed to the alert, so the alert must keep a
    // scale of 1.
    for (const auto& c : { Case { 1.0f, true }, Case { 2.0f, true }, Case { 1.5f, true }, Case { 2.0f, false } })
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.with_owner ? " with owner" : " without owner"));
        owner.setTransform (juce::AffineTransform::scale (c.scale));
        ASSERT_NE (show ("name", c.with_owner ? &owner : nullptr), nullptr);
        const float wanted = c.with_owner ? c.scale : 1.0f;
        EXPECT_FLOAT_EQ (static_cast<juce::Component&> (*alert).getDesktopScaleFactor(),
                         wanted * juce::Desktop::getInstance().getGlobalScaleFactor());
        // On the screen the alert's centre is the area's centre (400, 300), whatever its scale.
        const auto centre = alert->getBounds().toFloat().getCentre() * wanted;
        EXPECT_NEAR (centre.x, 400.0f, 1.5f);
        EXPECT_NEAR (centre.y, 300.0f, 1.5f);
        alert->exitModalState (0);
        ASSERT_TRUE (closed());
    }
    owner.setTransform ({});
}

TEST_F (KeyboardFocusNameAlert, ClosingTheEditorWhileTheAlertIsOpenCallsNothing)
{
    // This owner lives on the heap so that the test can destroy it while the alert is still open.
    auto doomed = std::make_unique<juce::Component>();
    show ("kept", doomed.get());
    ASSERT_NE (alert, nullptr);
    type_text (*alert, "x");

    doomed.reset();
    // No messages are pumped before this check: the alert must be gone by the time the owner's
    // destruction returns, so it cannot outlive its editor.
    EXPECT_EQ (alert, nullptr) << "the alert closes with its editor";
    pump_messages (100);
    EXPECT_TRUE (names.isEmpty());
    EXPECT_EQ (token.use_count(), 1);
}

TEST_F (KeyboardFocusNameAlert, TheAlertShowsNoIconOverItsTitle)
{
    // The framework's question icon is a tinted disc of about 130 px reaching in from the top-left
    // corner; the alert's own colours are greys, a grey-blue ground and a cyan frame on its edge.
    ASSERT_NE (show ("name"), nullptr);
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    test::keep_artefact (image, "name-alert");

    // The scan starts 4 px in to leave out the cyan frame, where green exceeds red by 160. Greys
    // have a difference of 0 and the ground 0xff202428 one of 4, so the limit of 24 lets the
    // alert's own colours pass.
    int tinted = 0;
    for (int y = 4; y < 60; ++y)
        for (int x = 4; x < 60; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            tinted += c.getGreen() - c.getRed() > 24 ? 1 : 0;
        }
    EXPECT_EQ (tinted, 0);
}

TEST_F (KeyboardFocusNameAlert, TheDefaultLookAndFeelKeepsItsColoursAndTheAlertDrawsInTheEditorColours)
{
    // The default look and feel is shared by the whole application, so colours set for the alert
    // must not end up in it. Its values are taken before the alert opens and compared again after
    // it has closed.
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();
    const int ids[] = { juce::TextButton::buttonColourId,     juce::ComboBox::outlineColourId,
                        juce::TextEditor::outlineColourId,    juce::TextEditor::backgroundColourId,
                        juce::TextEditor::textColourId,       juce::TextEditor::highlightColourId,
                        juce::AlertWindow::backgroundColourId };
    juce::Array<juce::Colour> before;
    for (int id : ids)
        before.add (shared.findColour (id));

    show ("colours");
    EXPECT_EQ (field()->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff111111));
    EXPECT_EQ (field()->findColour (juce::TextEditor::textColourId), juce::Colour (0xffffff00));
    EXPECT_EQ (alert->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff202428));
    EXPECT_EQ (alert->findColour (juce::AlertWindow::outlineColourId), juce::Colour (0xff00a0a0));
    EXPECT_EQ (alert->getScreenBounds().getCentre(), juce::Point<int> (400, 300)) << "centred on the area";

    press_key (*alert, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (closed());

    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_EQ (shared.findColour (ids[i]), before[(int) i]) << "colour id " << ids[i];
}

} // namespace
} // namespace tessaron
