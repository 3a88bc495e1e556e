// The file choosers of the editor ("Load Preset" and the others of the presets menu) open inside
// the editor, at its content scale and within its window.

#include "ui/pages/EditorPagesFixture.h"

#include "ui/pages/presets/PageFileChooser.h"
#include "ui/pages/presets/SaveUix.h"

namespace tessaron
{
namespace
{

using test::pump_messages;

// Looks for chooser boxes both in the editor and outside it, so a box that opens as a separate
// window is found and reported instead of missed.
struct InEditorFileChooser : test::EditorPages
{
    /** Every chooser box on the desktop or inside the editor. */
    std::vector<juce::FileChooserDialogBox*> boxes()
    {
        std::vector<juce::FileChooserDialogBox*> found;
        // A box with a window of its own is a top-level desktop component and is not among the
        // editor's children, hence two searches.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                found.push_back (box);
        // A std::function because the lambda calls itself by name, which a plain auto variable
        // could not do inside its own initialiser.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                    found.push_back (box);
                walk (*child);
            }
        };
        walk (*editor);
        return found;
    }
};

TEST_F (InEditorFileChooser, LoadPresetOpensInsideTheEditorAtItsContentScale)
{
    // At scale 1 a box that ignores the content scale looks right; only the pass at 2 tells the
    // two apart.
    for (const float scale : { 1.0f, 2.0f })
    {
        ui().setScaleFactor (scale);
        pump_messages (100);
        auto* save = page<SaveUix>();
        ASSERT_NE (save, nullptr);
        save->load_preset_dialog ({});
        pump_messages (100);

        const auto open = boxes();
        ASSERT_EQ (open.size(), 1u) << "scale " << scale;
        auto* box = open.front();
        EXPECT_TRUE (box->isShowing());
        EXPECT_TRUE (editor->isParentOf (box)) << "the chooser is a window of its own";
        const auto on_screen = box->getScreenBounds();
        // Compared in screen coordinates, which already include the scale, so a box too large at
        // scale 2 fails here.
        EXPECT_TRUE (editor->getScreenBounds().contains (on_screen))
            << on_screen.toString() << " reaches past the editor at " << editor->getScreenBounds().toString();
        EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (box),
                     juce::Component::getApproximateScaleFactorForComponent (editor.get()), 0.01)
            << "scale " << scale;
        EXPECT_EQ (box->getName(), "Load Preset");

        // Cancelled: the box goes and nothing is loaded.
        box->setVisible (false);
        // Hiding a modal box cancels it, but the closing is handled through messages, so they must
        // run before the box is looked for again.
        pump_messages (200);
        // This also clears the way for the next scale, whose pass expects exactly one box.
        EXPECT_TRUE (boxes().empty()) << "scale " << scale;
    }
}

TEST_F (InEditorFileChooser, TheChosenFileReachesTheCallerAndACancelAnswersAnEmptyFile)
{
    PageFileChooser chooser;
    chooser.parent = editor.get();
    const auto folder = user.folder;
    const auto wanted = folder.getChildFile ("chosen.txt");
    ASSERT_TRUE (wanted.replaceWithText ("x"));

    std::vector<juce::File> answers;
    chooser.launch ({ "Pick", folder, "*.txt", false, false }, [&answers] (const juce::File& f) { answers.push_back (f); });
    pump_messages (100);
    ASSERT_NE (chooser.open_box(), nullptr);
    // The bare name is resolved against the folder the browser started in, giving
    // folder/chosen.txt, the same file as wanted.
    chooser.open_browser()->setFileName ("chosen.txt");
    // A nonzero result accepts the choice; the answer comes back with the messages pumped next.
    chooser.open_box()->exitModalState (1);
    pump_messages (200);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0], wanted);
    EXPECT_EQ (chooser.open_box(), nullptr);

    chooser.launch ({ "Pick", folder, "*.txt", false, false }, [&answers] (const juce::File& f) { answers.push_back (f); });
    pump_messages (100);
    ASSERT_NE (chooser.open_box(), nullptr);
    chooser.open_box()->setVisible (false);
    pump_messages (200);
    ASSERT_EQ (answers.size(), 2u);
    // A cancel still calls back, with a default File, so the caller can tell it from no answer at
    // all.
    EXPECT_EQ (answers[1], juce::File());

    // A chooser opened over one still open closes the first unanswered.
    chooser.launch ({ "Pick", folder, "*.txt", false, false }, [&answers] (const juce::File& f) { answers.push_back (f); });
    // The first box has to be open before the second launch, or there would be nothing to replace.
    pump_messages (50);
    chooser.launch ({ "Pick", folder, "*.txt", false, false }, [&answers] (const juce::File& f) { answers.push_back (f); });
    pump_messages (200);
    // Still the two answers from before: the replaced chooser gave none, and the new one is
    // waiting.
    EXPECT_EQ (answers.size(), 2u);
    EXPECT_TRUE (chooser.open_box() != nullptr && chooser.open_box()->isShowing());
}

} // namespace
} // namespace tessaron
