/*
 * Runs the whole editor on a real processor: opening, painting, high contrast, sharing of the
 * look-and-feel, repeated closing and sizing. The fixture gives each test a new processor with its
 * own data folder, and a test opens editors from it. What an editor leaves behind is then read
 * from the processor's open count, last height and settings, while its looks are probed in
 * snapshots. The default look-and-feel and the colour registry are shared by the whole process, so
 * a test has to leave them as it found them.
 */
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "UiTestSupport.h"

#include "plugin/TheProcessor.h"
#include "ui/framework/LookAndFeel.h"
#include "ui/pages/TheUi.h"

#include <map>

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::ScopedEnvironment;
using test::TempFolder;

/** An instance of the instrument with its own data folder, as a host makes one. */
struct Instance
{
    // The order of the members matters: the folder exists and the variable points to it before the
    // processor is constructed, and the processor is destroyed before either of them.
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
};

/** The colour that most pixels of a small square around the point have: a probe that a thin
    frame or a letter of a placeholder does not move. */
juce::Colour prevailing_colour (const juce::Image& image, juce::Point<int> centre)
{
    // Counts the 9 by 9 pixels around the centre, 81 in all, by their exact ARGB value. The map is
    // sorted and the search below replaces the best only on a higher count, so a tie goes to the
    // lowest value.
    std::map<juce::uint32, int> counts;
    for (int y = centre.y - 4; y <= centre.y + 4; ++y)
        for (int x = centre.x - 4; x <= centre.x + 4; ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;

    return juce::Colour (best->first);
}

// Compares red, green and blue one by one; alpha is left out.
void expect_near (juce::Colour seen, juce::Colour wanted, int tolerance)
{
    EXPECT_NEAR (seen.getRed(), wanted.getRed(), tolerance) << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getGreen(), wanted.getGreen(), tolerance) << seen.toDisplayString (true);
    EXPECT_NEAR (seen.getBlue(), wanted.getBlue(), tolerance) << seen.toDisplayString (true);
}

/** Pure red pixels, the colour of a name missing from the table; the record button draws in
    that red on purpose, so its area (when given) is left out. */
int count_missing_red (const juce::Image& image, juce::Rectangle<int> except = {})
{
    // Samples every second pixel of every second row, about a quarter of the image. The default
    // empty rectangle contains no point, so without an exception the whole image counts.
    int red = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            red += ! except.contains (x, y) && image.getPixelAt (x, y).getARGB() == 0xffff0000u ? 1 : 0;
    return red;
}

// The log is declared before the instance, so it is already there while the processor is
// constructed and still there while it is destroyed.
struct TheUiWindow : ::testing::Test
{
    LogCapture log;
    Instance instance;

    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.processor.createEditor());
        return editor;
    }
};

TEST_F (TheUiWindow, TheProcessorMakesTheEditorWhichPaintsTheTablesBackground)
{
    ASSERT_TRUE (instance.processor.hasEditor());
    EXPECT_EQ (instance.processor.open_editor_count.load(), 0);

    auto editor = open();
    ASSERT_NE (dynamic_cast<TheUi*> (editor.get()), nullptr);
    EXPECT_EQ (instance.processor.open_editor_count.load(), 1);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);

    // Placed on the desktop as a host places it: the real sizing step runs.
    editor->addToDesktop (0);
    editor->setVisible (true);
    test::pump_messages (200);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_EQ (instance.processor.last_editor_height, 800);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    test::keep_artefact (image, "the_ui");

    const auto w = image.getWidth(), h = image.getHeight();
    // Six pixels from the edge keeps the whole probe inside the image: it covers rows 2 to 10
    // here, and the same distance from the bottom below.
    expect_near (prevailing_colour (image, { w / 2, 6 }), NamedColour ("gradient_top").colour(), 10);
    expect_near (prevailing_colour (image, { w / 2, h - 6 }), NamedColour ("panel_back_clr").colour(), 10);
    auto* record = dynamic_cast<TheUi&> (*editor).kit->find_component ("record_toggle");
    ASSERT_NE (record, nullptr);
    // The button's area is converted to the editor's coordinates, which are those of the snapshot.
    EXPECT_EQ (count_missing_red (image, editor->getLocalArea (record, record->getLocalBounds())), 0);

    editor->removeFromDesktop();
    editor.reset();
    EXPECT_EQ (instance.processor.open_editor_count.load(), 0);

    // Checked after the editor is gone, so messages from its closing are covered as well.
    EXPECT_EQ (log.count_containing ("TheUi ctor"), 1);
    EXPECT_EQ (log.count_containing ("UixSet failed"), 0);
    EXPECT_EQ (log.count_containing ("uikit"), 0);
    EXPECT_EQ (log.count_containing ("Cant parse"), 0);
    EXPECT_EQ (log.count_containing ("Did not found definition"), 0);
    EXPECT_EQ (log.count_containing ("ERROR"), 0) << log.lines_containing ("ERROR").joinIntoString ("\n");
}

TEST_F (TheUiWindow, HighContrastFromTheSettingsTurnsTheBackgroundBlackAndBack)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    // Takes a new snapshot on each call, so each check sees the colours as they are then.
    const auto top = [&] { return prevailing_colour (editor->createComponentSnapshot (editor->getLocalBounds()), { 540, 6 }); };

    expect_near (top(), NamedColour ("gradient_top").colour(), 10);

    instance.processor.settings->setValue ("HighContrastMode", true);
    // Called directly, so the changed setting is picked up at once without waiting for the message
    // loop.
    ui.on_ui_timer();
    EXPECT_TRUE (ui.high_contrast);
    expect_near (top(), juce::Colours::black, 0);

    instance.processor.settings->setValue ("HighContrastMode", false);
    ui.on_ui_timer();
    expect_near (top(), NamedColour ("gradient_top").colour(), 10);
    // The flag is static and outlives this test, so it is put back for those that follow.
    ColourRegistry::set_high_contrast (false);
}

TEST_F (TheUiWindow, TwoEditorsShareOneLookAndFeelThatGoesWithTheLast)
{
    // A second processor, so that each editor has its own open count and closing the first must
    // leave the other's at 1.
    Instance second;

    auto first_editor = open();
    auto second_editor = std::unique_ptr<juce::AudioProcessorEditor> (second.processor.createEditor());

    auto* shared = dynamic_cast<TheUi&> (*first_editor).look_and_feel;
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (dynamic_cast<TheUi&> (*second_editor).look_and_feel, shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);

    first_editor.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (instance.processor.open_editor_count.load(), 0);
    EXPECT_EQ (second.processor.open_editor_count.load(), 1);

    second_editor.reset();
    // Goes by the type of the current default, as the pointer kept above may no longer be used
    // once the last editor is gone.
    EXPECT_EQ (dynamic_cast<vosk::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (TheUiWindow, TwentyOpenAndCloseCyclesLeaveNothingBehind)
{
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        auto editor = open();
        EXPECT_EQ (instance.processor.open_editor_count.load(), 1);

        // Every other cycle closes right after opening; the others while frames are painted.
        if (cycle % 2 == 1)
        {
            // These cycles destroy the editor while it is still on the desktop, with no
            // removeFromDesktop before the reset.
            editor->addToDesktop (0);
            editor->setVisible (true);
            editor->repaint();
            test::pump_messages (20);
        }

        editor.reset();
        EXPECT_EQ (instance.processor.open_editor_count.load(), 0);
    }

    EXPECT_EQ (dynamic_cast<vosk::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (TheUiWindow, ReopeningKeepsTheLastHeightUnlessTheSettingSaysOtherwise)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    // A fixed monitor area makes the sizes independent of the screen the test runs on; calling
    // parentHierarchyChanged by hand then runs the sizing without a window.
    ui.monitor_area = [] { return juce::Rectangle<int> (0, 0, 1920, 1040); };
    ui.parentHierarchyChanged();
    ui.resize_with_factor (1.3f);
    // 800 * 1.3 = 1040, which just fills the height of the monitor area, and 1080 * 1.3 = 1404.
    EXPECT_EQ (editor->getBounds().getHeight(), 1040);
    EXPECT_EQ (editor->getBounds().getWidth(), 1404);
    EXPECT_NEAR (instance.processor.settings->getDoubleValue ("DEFAULT_UI_SCALE"), 1.3, 1e-6);
    editor.reset();

    // Set to differ from the height left by the first editor, so the result shows which of the two
    // was used: 800 * 0.5 = 400 from the scale, or the stored 1040.
    instance.processor.settings->setValue ("DEFAULT_UI_SCALE", 0.5);
    for (const bool ignore : { false, true })
    {
        SCOPED_TRACE (ignore ? "IGNORE_STORED_UI_SIZE" : "stored height");
        instance.processor.settings->setValue ("IGNORE_STORED_UI_SIZE", ignore);
        instance.processor.settings->setValue ("REMEMBER_UI_DIMENSIONS", false);
        auto again = open();
        auto& reopened = dynamic_cast<TheUi&> (*again);
        reopened.monitor_area = [] { return juce::Rectangle<int> (0, 0, 1920, 1040); };
        reopened.parentHierarchyChanged();
        EXPECT_EQ (again->getHeight(), ignore ? 400 : 1040);
        // Reopening must not write the scale back, even where the editor takes the stored height,
        // which matches 1.3 and not 0.5.
        EXPECT_NEAR (instance.processor.settings->getDoubleValue ("DEFAULT_UI_SCALE"), 0.5, 1e-6);
    }
}

// With no monitor area to fit into, the editor keeps its full 1080 by 800 and does not shrink to
// nothing.
TEST_F (TheUiWindow, AnEmptyMonitorAreaStillGivesAnEditorOfSize)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    ui.monitor_area = [] { return juce::Rectangle<int>(); };
    ui.parentHierarchyChanged();
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);
}

} // namespace
} // namespace tessaron
