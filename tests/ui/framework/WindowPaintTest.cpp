// A window painted at once: what waits to be painted is painted in the call, and its picture is
// sent to the X server then, not left in the connection until the window's next frame.

#include "ui/XRequests.h"
#include "ui/framework/WindowPaint.h"

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

struct CountedWindow : juce::Component
{
    CountedWindow()
    {
        setOpaque (true);
        setBounds (40, 40, 300, 200);
        addToDesktop (0);
        setVisible (true);
    }
    ~CountedWindow() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
    int paints = 0;
};

TEST (WindowPaint, PaintsWhatWaitsAndSendsThePictureInTheCall)
{
    CountedWindow window;
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (test::pump_until ([&] { return window.paints > 0; }, 5000)) << "the window never painted";
    // The window paints again only once the server has said the last picture was taken, which
    // a loaded server may say late: the message loop runs between tries (where the window's own
    // frame may paint what waits), and each try asks for a paint in the call.
    bool painted_in_the_call = false;
    for (int tries = 0; tries < 50 && ! painted_in_the_call; ++tries)
    {
        test::pump_messages (100);
        const int before = window.paints;
        window.repaint (10, 10, 50, 50);
        paint_window_now (window);
        painted_in_the_call = window.paints == before + 1;
    }
    EXPECT_TRUE (painted_in_the_call) << "painted in the call";
    EXPECT_FALSE (test::x_requests_waiting()) << "the picture waits in the connection to the X server";

    // Nothing waits: nothing is painted.
    test::pump_messages (100);
    const int after = window.paints;
    paint_window_now (window);
    EXPECT_EQ (window.paints, after);
}


} // namespace
} // namespace tessaron
