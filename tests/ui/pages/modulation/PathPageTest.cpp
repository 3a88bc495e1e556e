// The path page on a whole instance, with the mouse on the overlay over the wavetable display:
// arming, recording, undo, the section switch and the section's presets.

#include "ui/pages/EditorPagesFixture.h"

#include "modulation/path/PathData.h"
#include "state/VoskUndoManager.h"
#include "ui/pages/modulation/PathUix.h"
#include "ui/widgets/modulation/MouseComponentOverlay.h"
#include "ui/widgets/buttons/RecordToggle.h"

using namespace tessaron;
using namespace tessaron::test;

namespace
{

// Starts each test with an empty undo history and collects in shown_menus the popup menus the
// pages ask for, so that a test can run a menu's item by calling its action.
struct PathPage : EditorPages
{
    PathPage()
    {
        // Undo descriptions read later then belong to steps of the test and not to the opening of
        // the editor.
        model().undo_manager->clearUndoHistory();
        // The unbounded mouse warps the real pointer, whose X events (no button held) would cut
        // the synthetic drag in two.
        model().path_recorder->set_unbounded_mouse = [] (bool) {};
        // The seam is static and outlives a single test, while the lambda holds this; the
        // destructor must therefore take it out again.
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) {
            shown_menus.push_back (menu);
        };
    }

    ~PathPage() override
    {
        // The seam is cleared only after close(), so a menu asked for while closing still lands in
        // shown_menus.
        close();
        UixBase::menu_display_seam() = nullptr;
    }

    // The result of the cast is dereferenced directly, so the widget has to exist under this id:
    // call it only while the page is open.
    RecordToggle& toggle() { return *dynamic_cast<RecordToggle*> (widget ("record_toggle")); }
    MouseComponentOverlay& overlay() { return *dynamic_cast<MouseComponentOverlay*> (widget ("mouse_overlay")); }
    bool playback_on() { return model().synth->path_reader.is_enabled(); }
    // The tests compare this value as JSON text, so equality goes by the content of the path and
    // not by the identity of the objects in it.
    juce::var stored_path() { return model().plugin_state->get_mouse_path(); }

    /** A press at the overlay's centre, a drag right and up in two steps, a release. */
    void record_gesture()
    {
        // The synthetic mouse works in the editor's coordinates, so the overlay's bounds are
        // converted first. With y growing downwards, the offset (20, -10) is right and up.
        const auto area = editor->getLocalArea (&overlay(), overlay().getLocalBounds()).toFloat();
        const auto c = area.getCentre();
        mouse->down (c);
        pump_messages (20);
        mouse->drag (c + juce::Point<float> (20.0f, -10.0f));
        pump_messages (20);
        mouse->drag (c + juce::Point<float> (40.0f, -20.0f));
        // The release repeats the last drag position, so the gesture ends at (40, -20) from the
        // centre with no further movement.
        mouse->up (c + juce::Point<float> (40.0f, -20.0f));
        pump_messages (30);
    }

    std::vector<juce::PopupMenu> shown_menus;
};

} // namespace

TEST_F (PathPage, ARecordingIsOneUndoStepThatBringsTheToggleAndPlaybackBack)
{
    ASSERT_NE (page<PathUix>(), nullptr);
    set01 ("path_on", 1.0f);
    // Any value but 0.5 will do here: recording has to put the scale at 0.5, which would not show
    // had it started there.
    set01 ("path_scale", 0.9f);
    const auto old_path = juce::JSON::toString (stored_path());

    click ("record_toggle");
    EXPECT_TRUE (toggle().getToggleState());
    EXPECT_FALSE (playback_on()) << "arming stops playback";
    EXPECT_EQ (overlay().get_mode(), MouseComponentOverlay::record);

    record_gesture();
    EXPECT_FLOAT_EQ (value01 ("path_scale"), 0.5f);
    EXPECT_FALSE (toggle().getToggleState());
    EXPECT_FALSE (toggle().recording);
    EXPECT_TRUE (playback_on());
    EXPECT_EQ (overlay().get_mode(), MouseComponentOverlay::edit);
    EXPECT_EQ (model().undo_manager->getUndoDescription(), "Set Mouse Path");
    const auto path = PathData::from_stored (stored_path());
    ASSERT_NE (path, nullptr);
    EXPECT_GT (path->size(), 1);
    // The gesture has two drag steps and a release, yet the path is stored once, which is what
    // makes it a single undo step.
    EXPECT_EQ (log.count_containing ("Setting Path Data to Plugin State"), 1);

    // One undo has to bring back the whole earlier path; a store per drag step would leave a
    // partial path here.
    model().undo_manager->undo();
    EXPECT_EQ (juce::JSON::toString (stored_path()), old_path);

    keep_screen ("path_page");
}

TEST_F (PathPage, DisarmingWithoutRecordingLeavesThePathAndResumesPlayback)
{
    set01 ("path_on", 1.0f);
    const auto old_path = juce::JSON::toString (stored_path());

    click ("record_toggle");
    // An assertion that stops the test, since the resumed playback checked below means nothing
    // unless arming had paused it.
    ASSERT_FALSE (playback_on());
    click ("record_toggle");
    EXPECT_FALSE (toggle().getToggleState());
    EXPECT_TRUE (playback_on());
    EXPECT_EQ (overlay().get_mode(), MouseComponentOverlay::edit);
    EXPECT_EQ (juce::JSON::toString (stored_path()), old_path);
}

TEST_F (PathPage, ThePathSwitchedOffGreysTheSectionIgnoresClicksAndDisarms)
{
    set01 ("path_on", 1.0f);
    click ("record_toggle");
    ASSERT_TRUE (toggle().getToggleState());

    // The switch goes off while the toggle is still armed, so the page has to disarm by itself.
    set01 ("path_on", 0.0f);
    EXPECT_TRUE (as_layoutable (widget ("path"))->greyed_out);
    EXPECT_FALSE (toggle().getToggleState()) << "disarmed";
    EXPECT_TRUE (playback_on());
    EXPECT_EQ (overlay().get_mode(), MouseComponentOverlay::edit);

    click ("record_toggle");
    EXPECT_FALSE (toggle().getToggleState());
    EXPECT_TRUE (playback_on());

    // A drag on the overlay now moves the scan position and stores no path.
    const auto old_path = juce::JSON::toString (stored_path());
    record_gesture();
    EXPECT_EQ (juce::JSON::toString (stored_path()), old_path);
    // The history was emptied in the constructor and nothing was recorded before, so this
    // description could only come from the gesture just made.
    EXPECT_NE (model().undo_manager->getUndoDescription(), "Set Mouse Path");

    set01 ("path_on", 1.0f);
    EXPECT_FALSE (as_layoutable (widget ("path"))->greyed_out);
}

TEST_F (PathPage, APathSubPresetNeverChangesTheSwitch)
{
    set01 ("path_on", 0.0f);
    set01 ("path_rate", 0.8f);
    auto& sections = *page<PathUix>()->sections;
    ASSERT_TRUE (sections.save_sub_preset ("PATH", "OFF AND FAST", [] (const juce::String&) {}));

    // Both values now differ from the saved ones (switch 0, rate 0.8), so applying the preset
    // shows which of the two it touches.
    set01 ("path_on", 1.0f);
    set01 ("path_rate", 0.2f);
    click ("path_burger");
    ASSERT_EQ (shown_menus.size(), 1u);

    bool applied = false;
    // The second argument makes the iterator descend into submenus, so the preset is found at
    // whatever depth the menu lists it.
    for (juce::PopupMenu::MenuItemIterator it (shown_menus[0], true); it.next();)
        if (it.getItem().text == "OFF AND FAST" && it.getItem().action != nullptr)
        {
            it.getItem().action();
            applied = true;
            break;
        }
    ASSERT_TRUE (applied);
    pump_messages (100);
    EXPECT_NEAR (value01 ("path_rate"), 0.8f, 1e-4f) << "the sub-preset applied";
    EXPECT_FLOAT_EQ (value01 ("path_on"), 1.0f);
}
