/*
 * Exercises the note display from its geometry up to the running editor. Notes reach it as events
 * in an MpeNoteFeed, pushed by a note tracker, by the processor or by the test itself, and it
 * applies them to its note components when its timer runs or update_notes is called. A test that
 * looks at those components therefore pumps messages or calls update_notes first. The style string
 * picks one of two looks, "MPE" with evenly spaced semitones and "classic" with piano keys, and
 * only the second can be played with the mouse. The last tests replace the fixture's feed with the
 * one inside a real processor.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetTestKeys.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"

#include "engine/midi/MpeNoteFeed.h"
#include "engine/midi/MpeNoteTracker.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/CornerResizer.h"
#include "ui/widgets/displays/MPEWidget.h"
#include "ui/widgets/buttons/RecordToggle.h"
#include "ui/widgets/ToolTipWidget.h"
#include "ui/widgets/UserMessageWidget.h"
#include "ui/widgets/displays/VoiceActivity.h"

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace tessaron
{
namespace
{

// These repeat the values that the fixture registers under mpe_white, mpe_black and mpe_text. The
// painting test compares pixels for equality, so both places have to change together.
constexpr juce::uint32 white_argb = 0xffd0d0d0;
constexpr juce::uint32 black_argb = 0xff303030;
constexpr juce::uint32 mpe_text_argb = 0xff00ff00;

// Builds the event for calling a mouse handler directly, without a real pointer. The component is
// both the receiver and the origin, so p is in its own coordinates, and the press position equals
// p even when the event is passed to mouseDrag.
juce::MouseEvent mouse_at (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             juce::ModifierKeys::currentModifiers,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             p,
             now,
             1,
             false };
}

// Makes a valid, held note: JUCE counts a note as valid only with a channel of 1 to 16 and a note
// number below 128. The bend is in semitones and the timbre a 14-bit value, with 8192 as its
// middle. Velocity and pressure are non-zero so that there is something to draw.
juce::MPENote held_note (int id, int note, double bend = 0.0, int timbre = 8192)
{
    juce::MPENote n;
    n.noteID = (juce::uint16) id;
    n.midiChannel = 2;
    n.initialNote = (juce::uint8) note;
    n.totalPitchbendInSemitones = bend;
    n.timbre = juce::MPEValue::from14BitInt (timbre);
    n.noteOnVelocity = juce::MPEValue::from14BitInt (12000);
    n.pressure = juce::MPEValue::from14BitInt (8000);
    n.keyState = juce::MPENote::keyDown;
    return n;
}

struct MpeDisplay : test::EditorFixture
{
    // The colours are registered before a widget exists, because make refers to them by name only.
    MpeDisplay()
    {
        const juce::String text ("mpe_white = 0xffd0d0d0\n"
                                 "mpe_black = 0xff303030\n"
                                 "mpe_text = 0xff00ff00\n"
                                 "mpe_note = 0xffff8000\n");
        juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
        ColourRegistry::parse_colours (colours);
    }

    std::unique_ptr<MPEWidget> make (const char* style, int w = 1280, int h = 100)
    {
        auto widget = std::make_unique<MPEWidget> (editor.get(), &feed);
        widget->style = style;
        widget->white_key_clr.name = "mpe_white";
        widget->black_key_clr.name = "mpe_black";
        widget->text_clr.name = "mpe_text";
        widget->note_clr.name = "mpe_note";
        widget->oct_line_clr.name = "mpe_text";
        // At a height of 100 each header takes 1 pixel, which leaves the white keys the range from
        // y 1 to y 99. The other look keeps its default headers.
        if (juce::String (style) == "classic")
            widget->top_header = widget->bot_header = 0.01f;
        widget->setBounds (0, 0, w, h);
        widget->setVisible (true);
        // Called by hand after the style, names and bounds are set, since no layout does it for a
        // widget built here.
        widget->on_params_changed();
        return widget;
    }

    // Counts visible components, not entries: a component stays in notes when its note ends and is
    // only hidden until another note takes it.
    static int shown (const MPEWidget& w)
    {
        int n = 0;
        for (const auto& c : w.notes)
            n += c->isVisible() ? 1 : 0;
        return n;
    }

    MpeNoteFeed feed;
};

// ------------------------------------------------------------------------------------------------
// Where a note sits

TEST_F (MpeDisplay, NotePositionFollowsPitchBendAndTimbreInBothLooks)
{
    // 1280 wide: 10 pixels a semitone, a nudge of 2.5; 71 white keys of 1280/71 in the piano look.
    const float key = 1280.0f / 71.0f;
    struct Case
    {
        const char* style;
        int note;
        double bend;
        int timbre;
        float x;
        float y;
    };
    // In the linear look note 60 lies at 60 * 10 = 600, and its nudge gives 602.5; with a bend of
    // 1.7 it lies at 61.7 * 10 = 617. In the piano look white key 35 is note 60, five octaves of
    // seven white keys from note 0. Black key 61 starts 0.58 of a key to the right of that and its
    // centre is 0.35 further, so the bent note snaps to 35.93 keys, about x 648.
    const Case cases[] {
        { "MPE", 60, 0.0, 8192, 602.5f, 50.0f },                            // C: nudged right
        { "MPE", 64, 0.0, 8192, 637.5f, 50.0f },                            // E: nudged left
        { "MPE", 60, 1.7, 8192, 617.0f, 50.0f },                            // 61.7, semitone 1: no nudge
        { "MPE", 65, 0.0, 0, 652.5f, 70.0f },                               // F nudged right; no timbre: bottom of the key area
        { "MPE", 71, 0.0, 16383, 707.5f, 30.0f },                           // B nudged left; full timbre: its top
        { "classic", 60, 1.7, 8192, (35.0f + 0.58f + 0.35f) * key, 50.0f }, // on key 61's centre
        { "classic", 60, 0.0, 0, (35.0f + 0.5f) * key, 99.0f },             // C4's centre, at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.style) + " note " + juce::String (c.note) + " bend " + juce::String (c.bend));
        auto widget = make (c.style);
        const auto p = widget->note_position (held_note (1, c.note, c.bend, c.timbre));
        EXPECT_NEAR (p.x, c.x, 0.02f);
        EXPECT_NEAR (p.y, c.y, 0.02f);
    }
}

// ------------------------------------------------------------------------------------------------
// Notes arriving from the playing thread

TEST_F (MpeDisplay, NotesPlayedOnAnotherThreadShowAfterTheTimerDrainsThem)
{
    MpeNoteTracker instrument;
    instrument.addListener (&feed);
    auto widget = make ("MPE");

    // Channels run from 2 to 16 and start again, while the notes 30 to 60 are all different, so no
    // note-on repeats an earlier one.
    std::thread audio ([&] {
        for (int i = 0; i < 31; ++i)
            instrument.processNextMidiEvent (juce::MidiMessage::noteOn (2 + i % 15, 30 + i, (juce::uint8) 100));
    });
    // Joining before the check makes it meaningful: every note has been sent by then, and as no
    // messages have been pumped since, the widget's timer has had no chance to apply one.
    audio.join();

    EXPECT_EQ (shown (*widget), 0) << "nothing is applied on the playing thread";
    ASSERT_TRUE (test::pump_until ([&] { return shown (*widget) == 30; }));
    // Reaching 30 once is not enough, as one more note could still follow; three further timer
    // intervals give it time to appear.
    test::pump_messages (3 * MPEWidget::drain_interval_ms);
    EXPECT_EQ (shown (*widget), 30) << "a 31st note is not shown";

    // The playing thread has ended, so these events again come from a single thread. They include
    // the release of the note that never got a component, which must not upset the count.
    for (int i = 0; i < 31; ++i)
        instrument.processNextMidiEvent (juce::MidiMessage::noteOff (2 + i % 15, 30 + i, (juce::uint8) 0));
    ASSERT_TRUE (test::pump_until ([&] { return shown (*widget) == 0; }));

    instrument.removeListener (&feed);
}

TEST_F (MpeDisplay, OneNoteIdIsShownOnceAndAReleaseFreesItsComponent)
{
    auto widget = make ("MPE");
    struct Step
    {
        // The kind, id and note make up the event; shown is the number of visible components
        // expected once it is applied.
        int kind;
        int id;
        int note;
        int shown;
    };
    // The steps build on each other. Id 7 shows once although it is added twice, id 99 changes
    // nothing, id 8 raises the count to 2, the release of 7 lowers it to 1 and id 9 brings it back
    // to 2 before everything is cleared.
    const Step steps[] {
        { MpeNoteEvent::added, 7, 60, 1 },     { MpeNoteEvent::added, 7, 60, 1 },    // the same id while it shows
        { MpeNoteEvent::changed, 7, 62, 1 },   { MpeNoteEvent::changed, 99, 50, 1 }, // an id nobody carries
        { MpeNoteEvent::released, 99, 50, 1 }, { MpeNoteEvent::added, 8, 64, 2 },
        { MpeNoteEvent::released, 7, 62, 1 },  { MpeNoteEvent::added, 9, 67, 2 }, // takes the freed component again
        { MpeNoteEvent::clear_all, 0, 0, 0 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE ("kind " + juce::String (s.kind) + " id " + juce::String (s.id));
        ASSERT_TRUE (feed.push (s.kind, held_note (s.id, s.note)));
        widget->update_notes();
        EXPECT_EQ (shown (*widget), s.shown);
    }

    // A changed note moves its component; its bounds cover the box around the note.
    ASSERT_TRUE (feed.push (MpeNoteEvent::added, held_note (3, 60)));
    widget->update_notes();
    // After clear_all every component is free, and the next note takes the first one.
    auto* component = widget->notes[0].get();
    ASSERT_TRUE (component->isVisible());
    EXPECT_TRUE (component->getBounds().contains (juce::Rectangle<int> (602 - 15, 50 - 25, 30, 50)));
    // The note is at x 602.5, so a square of side 100 spans 552.5 to 652.5. Rounded outwards to
    // whole pixels that is 552 to 653, or 101 wide; 3 more on each side gives a left edge of 549
    // and a width of 107.
    EXPECT_EQ (component->getX(), 549) << "the height's square, grown by 3";
    EXPECT_EQ (component->getWidth(), 107);
}

TEST_F (MpeDisplay, ClearingForgetsEveryNoteAndTheMouseNote)
{
    auto widget = make ("classic");
    for (int i = 0; i < 5; ++i)
        feed.push (MpeNoteEvent::added, held_note (i + 1, 60 + i));
    // The middle of white key 35, which is note 60. The handler is called on the widget itself, so
    // the components of the shown notes cannot take the press. The button is still down when the
    // notes are cleared.
    widget->mouseDown (mouse_at (*widget, { 35.5f * 1280.0f / 71.0f, 90.0f }));
    widget->update_notes();
    ASSERT_EQ (shown (*widget), 5);
    ASSERT_EQ (widget->mouse_note, 60);

    widget->clear_notes();
    EXPECT_EQ (shown (*widget), 0);
    EXPECT_EQ (widget->mouse_note, -1);
}

// ------------------------------------------------------------------------------------------------
// Playing the keyboard with the mouse

struct Played
{
    // In order of arrival: true for a note-on and false for a note-off, then the note number and
    // the velocity.
    std::vector<std::tuple<bool, int, float>> events;
};

// Runs one gesture over both looks. A drag onto another key has to release the old note before it
// starts the new one, so four keys give four on and off pairs in strict turn, and the release of
// the button supplies the last note-off.
TEST_F (MpeDisplay, MousePlayOnThePianoEmitsNoteOnOffPairsAndTheLinearLookStaysSilent)
{
    const float key = 1280.0f / 71.0f;
    const auto white = [key] (int white_index) { return (float) white_index * key + key / 2.0f; };

    for (const char* style : { "MPE", "classic" })
    {
        SCOPED_TRACE (style);
        auto widget = make (style);
        Played played;
        test::Box listener (editor.get());
        widget->_on_note_on.connect (&listener, [&] (int n, float v) { played.events.emplace_back (true, n, v); });
        widget->_on_note_off.connect (&listener, [&] (int n, float v) { played.events.emplace_back (false, n, v); });

        // C4 (white key 35), drag over D, E and F, release.
        widget->mouseDown (mouse_at (*widget, { white (35), 90.0f }));
        // A key is about 18 pixels wide, so one pixel right of its centre is still on it.
        widget->mouseDrag (mouse_at (*widget, { white (35) + 1.0f, 90.0f })); // the same key: nothing
        for (int w : { 36, 37, 38 })
            widget->mouseDrag (mouse_at (*widget, { white (w), 90.0f }));
        widget->mouseUp (mouse_at (*widget, { white (38), 90.0f }));

        if (juce::String (style) == "MPE")
        {
            EXPECT_TRUE (played.events.empty());
            continue;
        }

        const std::vector<std::pair<bool, int>> wanted { { true, 60 }, { false, 60 }, { true, 62 }, { false, 62 },
                                                         { true, 64 }, { false, 64 }, { true, 65 }, { false, 65 } };
        ASSERT_EQ (played.events.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            EXPECT_EQ (std::get<0> (played.events[i]), wanted[i].first) << i;
            EXPECT_EQ (std::get<1> (played.events[i]), wanted[i].second) << i;
            if (! wanted[i].first)
            {
                EXPECT_EQ (std::get<2> (played.events[i]), 0.0f) << "a note-off has velocity 0";
            }
        }
        EXPECT_EQ (widget->mouse_note, -1);
    }
}

// key_at returns the note and a velocity that grows with the distance from the top: y / 99 * 127
// here. A press at 60 gives about 77, one at 90 about 115, and one just above the lower edge
// almost 127.
TEST_F (MpeDisplay, APressLowerOnAKeyPlaysLouder)
{
    auto widget = make ("classic");
    const float key = 1280.0f / 71.0f;
    const float bottom = 1.0f + (99.0f - 1.0f); // white keys end at 99 % of the height
    const float x = 35.5f * key;

    const auto [note_high, v_high] = widget->key_at ({ x, 60.0f });
    const auto [note_low, v_low] = widget->key_at ({ x, 90.0f });
    // Slightly inside the edge, so that the point still belongs to the key.
    const auto [note_edge, v_edge] = widget->key_at ({ x, bottom - 0.05f });
    EXPECT_EQ (note_high, 60);
    EXPECT_EQ (note_low, 60);
    EXPECT_EQ (note_edge, 60);
    EXPECT_NEAR (v_high, 60.0f / bottom * 127.0f, 0.01f);
    EXPECT_GT (v_low, v_high);
    EXPECT_NEAR (v_edge, 127.0f, 0.1f);

    // Between the white keys' notches lies the black key, not a white one.
    EXPECT_EQ (widget->key_at ({ (35.0f + 1.0f - 0.42f + 0.35f) * key, 20.0f }).first, 61);
    // Below the widget there is no key. The answer is -1, the same value that mouse_note holds
    // when nothing is pressed.
    EXPECT_EQ (widget->key_at ({ x, 200.0f }).first, -1);
}

// Note components are children lying over the keys, so JUCE's hit test finds them before the
// widget. Far from the note, at x 5, the widget itself is found.
TEST_F (MpeDisplay, AShownNoteTakesThePressThatLandsOnIt)
{
    auto widget = make ("classic");
    feed.push (MpeNoteEvent::added, held_note (1, 60));
    widget->update_notes();

    const auto centre = widget->note_position (held_note (1, 60)).toInt();
    EXPECT_EQ (widget->getComponentAt (centre), widget->notes[0].get());
    EXPECT_EQ (widget->getComponentAt (juce::Point<int> (5, 50)), widget.get());
}

// ------------------------------------------------------------------------------------------------
// Painting

TEST_F (MpeDisplay, HeldKeysAreLitInTheTextColourAndNoteCirclesDrawOverThem)
{
    auto widget = make ("classic", 1280, 100);
    feed.push (MpeNoteEvent::added, held_note (1, 61));
    feed.push (MpeNoteEvent::added, held_note (2, 64));
    widget->update_notes();

    juce::Image image (juce::Image::ARGB, 1280, 100, true);
    {
        juce::Graphics g (image);
        // Paints the children as well as the widget, which is needed to see the note circles on
        // top of the keys.
        widget->paintEntireComponent (g, false);
    }
    test::keep_artefact (image, "mpe_display_piano");

    const float key = 1280.0f / 71.0f;
    const auto at = [&] (float x, float y) { return image.getPixelAt ((int) x, (int) y).getARGB(); };
    // Black keys are sampled near the top and white keys near the bottom, where no black key
    // covers them. The circles are centred on y 50, so both rows show the plain key colour. An x
    // of 0.1 of a key past the left edge is inside a black key.
    EXPECT_EQ (at ((35.0f + 0.58f + 0.1f) * key, 10.0f), mpe_text_argb) << "held black key 61";
    EXPECT_EQ (at ((35.0f + 1.72f + 0.1f) * key, 10.0f), black_argb) << "idle black key 63";
    EXPECT_EQ (at ((37.0f + 0.5f) * key, 95.0f), mpe_text_argb) << "held white key 64, low";
    EXPECT_EQ (at ((36.0f + 0.5f) * key, 95.0f), white_argb) << "idle white key 62";

    // A note's disc shows in the note colour over its key.
    int orange = 0;
    // The strip is white key 39, two keys above held note 64. The red threshold lies above the
    // 0xd0 of an idle white key, so only the note colour can count.
    for (int y = 0; y < 100; ++y)
        for (int x = (int) (39.0f * key); x < (int) (40.0f * key); ++x)
            orange += image.getPixelAt (x, y).getRed() > 0xe0 && image.getPixelAt (x, y).getGreen() < 0xa0 ? 1 : 0;
    EXPECT_EQ (orange, 0) << "no circle over an idle key";
    // The strip reaches from key 35 to 36.5 and holds the centre of note 61 at 35.93. Idle white
    // keys fail on blue and lit green keys fail on red, while the looser limits accept note colour
    // that is blended at the edges.
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = (int) (35.0f * key); x < (int) (36.5f * key); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            lit += p.getRed() > 0xc0 && p.getBlue() < 0x40 && p.getGreen() > 0x70 ? 1 : 0;
        }
    EXPECT_GT (lit, 10) << "the pressure ring of note 61";
}

TEST_F (MpeDisplay, ASustainedNoteIsADashedRingAndAnInvalidNoteNothing)
{
    NoteComponent c;
    c.colour = juce::Colour (0xffff8000);
    c.setBounds (0, 0, 100, 100);
    c.position = { 50.0f, 50.0f };
    c.active = true;

    // Samples the circle of diameter 50 (a full 14-bit value in a 100 high component) at every
    // degree: how many of its points are drawn.
    const auto drawn_on_circle = [&c] {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            juce::Graphics g (image);
            c.paint (g);
        }
        int n = 0;
        for (int degree = 0; degree < 360; ++degree)
        {
            const auto a = juce::degreesToRadians ((float) degree);
            int alpha = 0;
            for (float r : { 24.0f, 25.0f, 26.0f })
                alpha = juce::jmax (alpha, (int) image
                                               .getPixelAt ((int) std::round (50.0f + r * std::cos (a)),
                                                            (int) std::round (50.0f + r * std::sin (a)))
                                               .getAlpha());
            n += alpha > 0x40 ? 1 : 0;
        }
        return n;
    };

    c.note = held_note (1, 60);
    c.note.keyState = juce::MPENote::keyDown;
    // With no velocity the pressure ring is the only thing that can be drawn on the sampled
    // circle.
    c.note.noteOnVelocity = juce::MPEValue::from14BitInt (0);
    c.note.pressure = juce::MPEValue::from14BitInt (16383);
    EXPECT_GT (drawn_on_circle(), 340) << "the pressure ring is whole";

    c.note.keyState = juce::MPENote::sustained;
    // A full release velocity puts the sustained ring on the same circle as the full pressure did,
    // so the same sampling fits.
    c.note.noteOffVelocity = juce::MPEValue::from14BitInt (16383);
    const auto dashed = drawn_on_circle();
    // The lower bound rules out a ring that is missing, the upper one a ring that is whole.
    EXPECT_GT (dashed, 100);
    EXPECT_LT (dashed, 280) << "the pedal's ring has gaps";

    c.note.midiChannel = 0;
    EXPECT_EQ (drawn_on_circle(), 0);
    // The channel is made valid again so that the note number alone is what stops the drawing.
    c.note.midiChannel = 2;
    c.note.initialNote = 128;
    EXPECT_EQ (drawn_on_circle(), 0);
}

// ------------------------------------------------------------------------------------------------
// Idle cost of the editor's small displays

template <typename W>
struct Counted : W
{
    using W::W;
    // Counts, then lets the wrapped display paint as usual, so the count does not change what
    // shows.
    void paint (juce::Graphics& g) override
    {
        ++paints;
        W::paint (g);
    }
    int paints = 0;
};

// Runs on a display of its own (the suite's name begins with its group's).
struct SilentStatusMpeDisplay : MpeDisplay
{
};

// Puts the small displays in one window, waits until they settle, and then expects no repaint
// request from any of them in two seconds. A note at the end proves that the counter would have
// noticed one.
TEST_F (SilentStatusMpeDisplay, OverASilentInstrumentTheDisplaysRepaintNothingForTwoSeconds)
{
    // Another test's window moving over this one would ask for repaints of its own.
    if (! test::on_own_display())
        GTEST_SKIP() << "counts paints: runs on a display of its own";

    juce::Component window;
    window.setBounds (0, 0, 600, 300);

    Counted<MPEWidget> keys (editor.get(), &feed);
    keys.style = "classic";
    // Reports 24 voices that are all in state 0, so what the voice display reads never changes.
    VoiceActivitySource silent;
    silent.voice_count = [] { return 24; };
    silent.voice_state = [] (int) { return 0; };
    silent.polyphony_limit = [] { return 24; };
    Counted<VoiceActivity> voices (editor.get(), silent);
    Counted<ToolTipWidget> tips (editor.get(), nullptr);
    tips.component_under_mouse = [] { return nullptr; };
    tips.is_foreground = [] { return true; };
    tips.is_mouse_button_down = [] { return false; };
    Counted<UserMessageWidget> message (editor.get());
    Counted<RecordToggle> record (editor.get());
    Counted<CornerResizer> grip (editor.get());

    // The order matters: the names used in the failure messages follow it, and asked[0] is later
    // taken to be the keyboard.
    juce::Component* all[] { &keys, &voices, &tips, &message, &record, &grip };
    int y = 0;
    for (auto* c : all)
    {
        // Six rows of 40 with a gap of 5 end at 265, inside the window's 300, so no display is
        // hidden or covers another.
        c->setBounds (0, y, 600, 40);
        window.addAndMakeVisible (c);
        y += 45;
    }

    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test::pump_until ([&] { return keys.paints > 0 && grip.paints > 0; }));
    test::pump_messages (300);

    // What is counted is the repaints the displays ask for. The X server may still expose the
    // new window after its first paints on a busy machine, which paints every display once
    // without any of them asking.
    // The displays' first ticks after showing may still ask for repaints, late on a busy
    // machine: counted from when they have asked for none for 300 ms.
    std::vector<test::RepaintCounter*> asked;
    for (auto* c : all)
    {
        // setCachedComponentImage takes ownership of the counter. The raw pointers in asked are
        // only for reading and stay valid as long as the components keep their counters.
        asked.push_back (new test::RepaintCounter (*c));
        c->setCachedComponentImage (asked.back());
    }
    const auto asked_in_all = [&] {
        long long n = 0;
        for (auto* a : asked)
            n += a->repaints;
        return n;
    };
    ASSERT_TRUE (test::pump_until_still (asked_in_all, 300))
        << "waited for the shown displays to stop asking for repaints for 300 ms";
    // Requests made while the window was settling are dropped, so only the next two seconds count.
    for (auto* a : asked)
        a->repaints = 0;
    test::pump_messages (2000);

    const char* names[] { "keys", "voices", "tips", "message", "record", "grip" };
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ (asked[i]->repaints, 0) << names[i] << " asked for repaints over a silent instrument";

    // The same keyboard asks for a repaint once a note arrives, and paints it: the count can see one.
    keys.paints = 0;
    // update_notes is not called here: the widget's own timer has to pick the note up.
    feed.push (MpeNoteEvent::added, held_note (1, 60));
    EXPECT_TRUE (test::pump_until ([&] { return asked[0]->repaints > 0 && keys.paints > 0; }, 2000))
        << "waited 2 s for the keyboard to show the note";
    window.removeFromDesktop();
}

// ------------------------------------------------------------------------------------------------
// In the instrument's editor

struct MpeInstance
{
    // The order of the members matters. The folder and the environment variable exist before the
    // processor is constructed, and because members are destroyed in reverse they are still there
    // when it goes.
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
};

double thread_cpu_seconds()
{
    timespec t {};
    // This clock covers the calling thread only, so work on other threads does not enter the idle
    // figure.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Plays two notes through a complete processor and looks for them in its editor, first in the
// widget's components and then in the pixels. It also records the cost of the idle editor, as a
// figure without a limit.
TEST (MpeDisplayInTheEditor, APhrasePlayedIntoTheInstrumentLightsItsKeys)
{
    // Starts before the processor is made, so that messages about undefined colours from the whole
    // life of the editor are caught.
    test::LogCapture log;
    MpeInstance instance;
    auto& processor = instance.processor;
    processor.settings->setValue ("DISABLE_OPEN_GL", true); // drawn in software: snapshots hold what shows
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& ui = dynamic_cast<TheUi&> (*editor);
    auto* keys = dynamic_cast<MPEWidget*> (ui.kit->find_component ("mpe_display"));
    ASSERT_NE (keys, nullptr) << "the editor makes the note display";
    ASSERT_TRUE (keys->is_piano()) << "the layout asks for the piano look";
    for (const char* id : { "user_message", "voice_indicator", "record_toggle", "tooltips", "corner_resizer" })
        EXPECT_NE (dynamic_cast<Layoutable*> (ui.kit->find_component (id)), nullptr) << id;
    EXPECT_NE (dynamic_cast<VoiceActivity*> (ui.kit->find_component ("voice_indicator")), nullptr);
    EXPECT_NE (dynamic_cast<UserMessageWidget*> (ui.kit->find_component ("user_message")), nullptr);

    editor->addToDesktop (0);
    editor->setVisible (true);
    test::pump_messages (200);
    ASSERT_GT (keys->getWidth(), 100);

    // The idle editor with every display shown: the message thread's share of one core.
    const auto cpu0 = thread_cpu_seconds();
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    test::pump_messages (2000);
    // Processor seconds over elapsed seconds: 0.02 s of work in 2 s is a share of 0.01, printed as
    // 1 %.
    const auto idle_share = (thread_cpu_seconds() - cpu0) / ((juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0);
    ::testing::Test::RecordProperty ("idle_editor_cpu_percent", juce::String (idle_share * 100.0, 2).toStdString());
    std::printf ("idle editor message thread: %.2f %% of a core\n", idle_share * 100.0);

    // A phrase, as the host plays it: the display learns of it from the playing thread.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 110), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 100);
        for (int block = 0; block < 10; ++block)
        {
            processor.processBlock (buffer, midi);
            // The note-ons go into the first block only; the other nine run with no events and
            // leave the keys held.
            midi.clear();
        }
    });
    audio.join();

    ASSERT_TRUE (test::pump_until ([&] {
        int active = 0;
        for (const auto& n : keys->notes)
            active += n->active ? 1 : 0;
        return active == 2;
    }));
    test::pump_messages (100);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    test::keep_artefact (image, "the_ui_with_notes");

    const auto area = editor->getLocalArea (keys, keys->getLocalBounds());
    // One white key at the real width, as the piano look has 71 of them. The offsets are those of
    // the painting test: 0.58 for key 61 and 1.72 for key 63.
    const auto unit = (float) keys->getWidth() / 71.0f;
    const auto black_y = area.getY() + (int) (keys->getHeight() * 0.2f);
    const auto held = image.getPixelAt (area.getX() + (int) ((35.0f + 0.58f + 0.1f) * unit), black_y);
    const auto idle = image.getPixelAt (area.getX() + (int) ((35.0f + 1.72f + 0.1f) * unit), black_y);
    EXPECT_NE (held.getARGB(), idle.getARGB()) << "held key 61 against idle key 63";
    EXPECT_EQ (log.count_containing ("not defined in the colours file"), 0)
        << log.lines_containing ("not defined").joinIntoString ("\n");

    // The editor is destroyed before the processor it belongs to, as JUCE requires.
    editor->removeFromDesktop();
    editor.reset();
    processor.releaseResources();
}

/** The thread that plays never waits for the display and never meets it half made or half gone:
    notes stream in while the editor opens and closes; each open display shows them and each
    closed one lets go of the feed (a ThreadSanitizer build also checks the races). */
TEST (MpeDisplayInTheEditor, NotesStreamWhileTheEditorOpensAndCloses)
{
    MpeInstance instance;
    auto& processor = instance.processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int i = 0; ! stop.load(); ++i)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 3, 48 + i % 24, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::pitchWheel (1 + i % 3, 8192 + (i % 64) * 64), 40);
            // Releases the note started 11 blocks earlier. Block 0 plays note 48 on channel 1;
            // block 11 gives channel 1 + 12 % 3 = 1 and note 48 + 24 % 24 = 48. About a dozen
            // notes are thus held at a time, so there is always something to show.
            midi.addEvent (juce::MidiMessage::noteOff (1 + (i + 1) % 3, 48 + (i + 13) % 24, (juce::uint8) 0), 64);
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // The feed belongs to the processor's model and not to an editor, so the reference holds
    // across all cycles.
    auto& feed = processor.model->synth->get_note_feed();
    const auto shown_notes = [] (MPEWidget& keys) {
        int active = 0;
        for (const auto& n : keys.notes)
            active += n->active ? 1 : 0;
        return active;
    };

    for (int cycle = 0; cycle < 8; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* keys = dynamic_cast<MPEWidget*> (dynamic_cast<TheUi&> (*editor).kit->find_component ("mpe_display"));
        ASSERT_NE (keys, nullptr);
        EXPECT_TRUE (feed.is_attached()) << "the open display takes the notes";

        // While it is open the display shows what plays, and the playing thread goes on.
        const int blocks_at_open = blocks.load();
        // Both conditions are needed: a visible note shows that events arrive, and 20 more blocks
        // show that the open display does not hold up the playing thread.
        EXPECT_TRUE (test::pump_until ([&] { return shown_notes (*keys) > 0 && blocks.load() > blocks_at_open + 20; }, 5000))
            << "waited 5 s for a note on the display (" << shown_notes (*keys) << ") and 20 more blocks ("
            << blocks.load() - blocks_at_open << ")";

        // Destroys the display while blocks are still being played; keys must not be used after
        // this.
        editor.reset();
        EXPECT_FALSE (feed.is_attached()) << "a closed display keeps nothing";
        const int blocks_at_close = blocks.load();
        EXPECT_TRUE (test::pump_until ([&] { return blocks.load() > blocks_at_close + 20; }, 5000))
            << "waited 5 s for 20 blocks played with the editor closed";
    }

    // The playing thread is stopped and joined first, so that no processBlock call is running when
    // the resources are released.
    stop.store (true);
    audio.join();
    processor.releaseResources();
}

} // namespace
} // namespace tessaron
