// The window's corner grip: while it is dragged, the editor lays itself out at each new size, so
// its pages fill the window and the grip stays in the corner before the button is released.

#include "ui/pages/EditorPagesFixture.h"

namespace tessaron
{
namespace
{

using test::pump_messages;

struct CornerDrag : test::EditorPages
{
};

TEST_F (CornerDrag, TheEditorFillsTheWindowAtEachStepOfADragBeforeTheRelease)
{
    auto* master = widget ("ogl_master");
    auto* grip = widget ("corner_resizer");
    auto* bottom = widget ("user_message");
    ASSERT_TRUE (master != nullptr && grip != nullptr && bottom != nullptr);

    const auto start = editor->getLocalBounds();
    const auto corner = juce::Point<float> ((float) start.getRight() - 3.0f, (float) start.getBottom() - 3.0f);
    auto* under = editor->getComponentAt (corner.toInt());
    ASSERT_TRUE (dynamic_cast<juce::ResizableCornerComponent*> (under) != nullptr) << "no corner resizer under the grip";

    mouse->down (corner);
    int steps = 0;
    for (int d = 8; d <= 160; d += 8)
    {
        mouse->drag (corner.translated ((float) -d, (float) -d));
        pump_messages (10);
        const auto now = editor->getLocalBounds();
        if (now == start)
            continue;
        ++steps;
        EXPECT_EQ (master->getBounds(), now) << "step " << d;
        const auto grip_area = editor->getLocalArea (grip, grip->getLocalBounds());
        EXPECT_NEAR (grip_area.getRight(), now.getRight(), 2) << "step " << d << " grip at " << grip_area.toString();
        EXPECT_NEAR (grip_area.getBottom(), now.getBottom(), 2) << "step " << d << " grip at " << grip_area.toString();
        const auto line = editor->getLocalArea (bottom, bottom->getLocalBounds());
        EXPECT_LE (line.getBottom(), now.getBottom()) << "step " << d << ": the message line is cut off";
    }
    test::keep_artefact (editor->createComponentSnapshot (editor->getLocalBounds()), "corner_drag_held");
    mouse->up (corner.translated (-160.0f, -160.0f));
    pump_messages (50);

    EXPECT_GT (steps, 5) << "the drag did not resize the editor";
    EXPECT_LT (editor->getWidth(), start.getWidth());
    // The aspect ratio of the layout is kept.
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), (double) start.getWidth() / start.getHeight(), 0.01);
}

} // namespace
} // namespace tessaron
