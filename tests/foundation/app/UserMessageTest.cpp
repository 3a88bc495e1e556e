/*
 * Checks how timed status texts are shown, replaced and cleared, calling the timer callback by
 * hand so that no real time has to pass. A listener turns each signal into a string, E: for an
 * error and I: for an information, and the tests compare that list with what a number of ticks
 * should have produced. An information starts at 10 and an error at 20, and each ends on the tick
 * that takes it below zero, the 11th and the 21st.
 */
#include "foundation/app/UserMessage.h"
#include "foundation/app/UserMessageDisplay.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tessaron;

namespace
{

struct Line : Receiver
{
    explicit Line (UserMessage& m)
    {
        m._on_msg.connect (this, [this] (UserMessage::Msg msg) {
            shown.push_back ((msg.is_error ? "E:" : "I:") + msg.text);
            on_message_thread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
        });
    }

    // Disconnects while the vectors still exist; the base destructor would run only after they are
    // gone.
    ~Line() override { Receiver::disconnect(); }

    std::vector<juce::String> shown;
    std::vector<bool> on_message_thread;
};

void ticks (UserMessage& m, int n)
{
    for (int i = 0; i < n; ++i)
        m.timerCallback();
}

} // namespace

TEST (UserMessage, InformationStaysElevenTicks)
{
    UserMessage m;
    Line line (m);

    m.show_message ("saved");
    ticks (m, 10);
    EXPECT_EQ (line.shown, (std::vector<juce::String> { "I:saved" }));
    ticks (m, 1);
    EXPECT_EQ (line.shown, (std::vector<juce::String> { "I:saved", "I:" }));
    EXPECT_TRUE (m.message.isEmpty());
}

TEST (UserMessage, ErrorHidesAnInformationThatRunsOutMeanwhile)
{
    UserMessage m;
    Line line (m);

    m.show_error ("x");
    ticks (m, 1);
    m.show_message ("y");
    // The error goes from 19 to 0. The information goes from 10 to below zero on the way, which
    // sends nothing while the error covers it.
    ticks (m, 19);
    EXPECT_EQ (line.shown, (std::vector<juce::String> { "E:x" }));
    ticks (m, 1);
    EXPECT_EQ (line.shown, (std::vector<juce::String> { "E:x", "I:" }));
}

TEST (UserMessage, InformationPostedLateInAnErrorShowsWhenTheErrorGoes)
{
    UserMessage m;
    Line line (m);

    m.show_error ("x");
    ticks (m, 15);
    m.show_message ("y");
    // The error runs from 5 to below zero. The information loses only five of these six ticks, 10
    // down to 5.
    ticks (m, 6);
    EXPECT_EQ (line.shown, (std::vector<juce::String> { "E:x", "I:y" }));

    ticks (m, 5); // what was left of its countdown: 5 down to -1
    EXPECT_EQ (line.shown.back(), "I:y");
    ticks (m, 1);
    EXPECT_EQ (line.shown.back(), "I:");
}

TEST (UserMessage, ASecondInformationRestartsTheCountdown)
{
    UserMessage m;
    Line line (m);

    m.show_message ("a");
    ticks (m, 5);
    m.show_message ("b");
    EXPECT_EQ (m.message_countdown, 10);
    ticks (m, 10);
    EXPECT_EQ (line.shown, (std::vector<juce::String> { "I:a", "I:b" }));
    ticks (m, 1);
    EXPECT_EQ (line.shown.back(), "I:");
}

TEST (UserMessage, PostsFromOtherThreadsAreShownOnTheMessageThread)
{
    UserMessage m;
    Line line (m);

    // The join proves that the post has finished, so the empty list below shows that delivery
    // waits for the message loop.
    std::thread ([&] { m.show_error ("Can't load - invalid format!"); }).join();
    EXPECT_TRUE (line.shown.empty());

    ASSERT_TRUE (test::pump_until ([&] { return ! line.shown.empty(); }));
    EXPECT_EQ (line.shown.front(), "E:Can't load - invalid format!");
    EXPECT_TRUE (line.on_message_thread.front());
    EXPECT_EQ (m.error_countdown, 20);
}

TEST (UserMessageDisplay, AnErrorShowsInRedAndTheNextInformationInGreenAgain)
{
    // Declared outside the inner block so that it outlives the display and can post once more
    // after it.
    UserMessage line;
    int repaints = 0;
    std::vector<juce::String> seen;
    {
        UserMessageDisplay display;
        display.repaint = [&] { ++repaints, seen.push_back (display.colour_name + ":" + display.text); };
        display.listen_to (line);

        line.show_error ("Can't load - invalid format!");
        EXPECT_EQ (display.colour_name, "dialog_red");
        EXPECT_EQ (display.text, "Can't load - invalid format!");
        ticks (line, 21);
        EXPECT_EQ (display.colour_name, "dialog_green") << "the error's end clears the line";
        EXPECT_EQ (display.text, "");
        line.show_error ("Disk full");
        line.show_message ("Saved");
        EXPECT_EQ (display.colour_name, "dialog_red") << "an information text waits behind an error";
        // The waiting text runs out after 11 of these ticks, so it has to be posted again to be
        // seen.
        ticks (line, 21);
        line.show_message ("Saved");
        EXPECT_EQ (display.colour_name, "dialog_green");
        EXPECT_EQ (display.text, "Saved");
    }
    // The subscription ended with the display.
    const int before = repaints;
    line.show_error ("gone");
    EXPECT_EQ (repaints, before);
    ASSERT_GE (seen.size(), 2u);
    EXPECT_EQ (seen.front(), "dialog_red:Can't load - invalid format!");
    EXPECT_EQ (seen.back(), "dialog_green:Saved");
}
