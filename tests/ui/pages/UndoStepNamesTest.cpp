// Every undo step on the shipped editor is named for what it changed: a change nothing named (a
// host's automation as the first change after the history was emptied, or after an UNDO) takes
// the name the same dial's own edits take, and so does the UNDO button's tooltip.

#include "EditorPagesFixture.h"

#include "state/VoskUndoManager.h"
#include "ui/framework/layout/Layoutable.h"

namespace tessaron
{
namespace
{

struct UndoStepNames : test::EditorPages
{
    VoskUndoManager& undo() { return model().get_undo_manager(); }

    /** A drag upwards on the dial, as a user makes it. */
    void drag_dial (const juce::String& id)
    {
        const auto at = centre_of (id);
        mouse->down (at);
        for (int dy = 2; dy <= 30; dy += 2)
            mouse->drag (at.translated (0.0f, (float) -dy));
        mouse->up (at.translated (0.0f, -30.0f));
        pump_messages (150);
    }
};

TEST_F (UndoStepNames, AHostsChangeThatNothingNamedTakesTheNameItsDialsEditsTake)
{
    click ("scan_btn_click");
    drag_dial ("scan_slider_scan_size");
    const auto dial_name = undo().getUndoDescription();
    ASSERT_TRUE (dial_name.startsWith ("Change Param ")) << dial_name;

    struct Case
    {
        const char* before;
        std::function<void()> make;
    };
    const Case cases[] = {
        { "the history emptied", [&] { undo().clearUndoHistory(); } },
        { "an UNDO", [&] { drag_dial ("scan_slider_scan_size"); click ("undo"); } },
    };
    float value = 0.2f;
    for (const auto& c : cases)
    {
        c.make();
        const int steps = undo().getUndoDescriptions().size();
        set01 ("scan_size", value += 0.2f);
        pump_messages (150);
        EXPECT_EQ (undo().getUndoDescriptions().size(), steps + 1)
            << "after " << c.before << ": the change made no step of its own";
        EXPECT_EQ (undo().getUndoDescription(), dial_name) << "after " << c.before;
        auto* button = widget ("undo") != nullptr ? as_layoutable (widget ("undo")) : nullptr;
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->get_tooltip(), "Click to UNDO the last action: " + dial_name) << "after " << c.before;
    }
}

} // namespace
} // namespace tessaron
