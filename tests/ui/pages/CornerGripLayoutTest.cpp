// The corner grip dragged in the editor's window: the size steps the pointer makes between two
// turns of the message loop are laid out once, for the newest, on the next turn; a size the host
// sets is laid out at once.

#include "ui/XRequests.h"
#include "ui/pages/EditorPagesFixture.h"

namespace tessaron
{
namespace
{

/** Counts the layouts of the master layout, each with the size it was given. */
struct LayoutCount : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component& c, bool, bool resized) override
    {
        if (resized)
            sizes.push_back (c.getBounds());
    }

    std::vector<juce::Rectangle<int>> sizes;
};

using CornerGrip = test::EditorPages;

TEST_F (CornerGrip, TheStepsOfADragBetweenTwoTurnsOfTheLoopAreLaidOutOnceForTheNewest)
{
    auto* master = widget ("ogl_master");
    ASSERT_NE (master, nullptr);
    LayoutCount count;
    master->addComponentListener (&count);

    const auto start = editor->getBounds();
    const juce::Point<float> corner ((float) start.getWidth() - 4.0f, (float) start.getHeight() - 4.0f);
    mouse->down (corner);
    for (int d = 10; d <= 100; d += 10)
        mouse->drag (corner + juce::Point<float> ((float) d, (float) d));

    EXPECT_GT (editor->getWidth(), start.getWidth()) << "the drag sized the editor";
    EXPECT_TRUE (count.sizes.empty()) << count.sizes.size() << " layouts before the loop turned";

    pump_messages (50);
    ASSERT_EQ (count.sizes.size(), 1u);
    EXPECT_EQ (count.sizes.back(), editor->getLocalBounds()) << "laid out for the newest size";

    mouse->up (corner + juce::Point<float> (100.0f, 100.0f));
    pump_messages (50);

    // Without the grip held, a size is laid out as it is set.
    count.sizes.clear();
    editor->setSize (start.getWidth(), start.getHeight());
    ASSERT_EQ (count.sizes.size(), 1u);
    EXPECT_EQ (count.sizes.back(), editor->getLocalBounds());

    master->removeComponentListener (&count);
}

// The framework asks the window system whether the window is minimised for each shown component
// whose bounds change, a round trip to the X server each time: a step of the whole editor must not
// cost one per component (about 540 on the main page), only the few the window's own resize sends.
TEST_F (CornerGrip, AStepIsLaidOutWithoutARequestToTheXServerPerComponent)
{
    ASSERT_GT (test::x_requests_so_far(), 0u) << "no connection to an X server";
    const auto start = editor->getBounds();

    for (const int wider : { 100, 20, 0 })
    {
        SCOPED_TRACE (wider);
        const int width = start.getWidth() + wider;
        const auto before = test::x_requests_so_far();
        editor->setSize (width, juce::roundToInt (width * (double) start.getHeight() / start.getWidth()));
        const auto sent = test::x_requests_so_far() - before;
        EXPECT_LT (sent, 40u) << "requests to the X server for one layout at " << editor->getBounds().toString();
        pump_messages (20);
    }
}

} // namespace
} // namespace tessaron
