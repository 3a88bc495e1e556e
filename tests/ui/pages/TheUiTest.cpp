/*
 * Opens real plugin editors inside the test process and checks how they paint, size themselves,
 * share a look and feel, show cables, close, and reload their layout from a folder named by an
 * environment variable. Google Test builds a fresh TheUiWindow for each test, with a log capture
 * and an Instance whose processor makes the editors. The sizing tests replace monitor_area with a
 * fixed rectangle, call parentHierarchyChanged to run the sizing by hand, and compare exact
 * pixels. What a closed editor leaves behind, such as its height and the stored scale, lives in
 * the processor and reaches the next editor. Messages must be pumped wherever a result arrives
 * asynchronously.
 */
#include "support/MessageLoop.h"
#include "support/BuildPaths.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"

#include "model/Model.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <map>

namespace tessaron
{
namespace
{

using test::expect_near;
using test::LogCapture;
using test::ScopedEnvironment;
using test::TempFolder;

/** An instance of the instrument with its own data folder, as a host makes one. */
struct Instance
{
    // The order of these three members matters: the variable needs the folder's path, and the
    // processor has to be built while the variable is set. Destruction runs the other way, so the
    // processor goes first, while its data folder is still the one in force.
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
};

/** The colour that most pixels of a small square around the point have: a probe that a thin
    frame or a letter of a placeholder does not move. */
juce::Colour prevailing_colour (const juce::Image& image, juce::Point<int> centre)
{
    // Counts the 9 by 9 square around the centre, 81 pixels, by exact ARGB value. The map
    // therefore has at least one entry, and reading begin() below is valid.
    std::map<juce::uint32, int> counts;
    for (int y = centre.y - 4; y <= centre.y + 4; ++y)
        for (int x = centre.x - 4; x <= centre.x + 4; ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    // The strict comparison keeps the first entry on a tie, which in this ordered map is the
    // lowest ARGB value, so the result does not depend on the order in which pixels were read.
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;

    return juce::Colour (best->first);
}

/** Pure red pixels, the colour of a name missing from the table; the record button draws in
    that red on purpose, so its area (when given) is left out. */
int count_missing_red (const juce::Image& image, juce::Rectangle<int> except = {})
{
    // Looks at every second pixel in both directions, about a quarter of the image. The
    // conditional operator binds last, so the whole test, outside the area and exactly opaque red,
    // decides between adding 1 and 0. The default empty rectangle contains no point and so
    // excludes nothing.
    int red = 0;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            red += ! except.contains (x, y) && image.getPixelAt (x, y).getARGB() == 0xffff0000u ? 1 : 0;
    return red;
}

/** In-process editors paint in software here, so that a component snapshot shows what the
    window shows (with OpenGL on, the framework draws the master layout only on the GL thread);
    the OpenGL mode is tried on the screen (tests/ui/framework/gl/EditorWindowGLTest.cpp). */
struct TheUiWindow : ::testing::Test
{
    // The members are complete before this body runs, so the setting is stored before a test can
    // open its first editor.
    TheUiWindow() { instance.processor.settings->setValue ("DISABLE_OPEN_GL", true); }

    // Declared before the instance so that it already listens while the processor is built and
    // still does while the processor is destroyed.
    LogCapture log;
    Instance instance;

    // The caller owns the editor. Tests hold it in a local variable, so it is gone before the
    // fixture destroys the processor; JUCE requires an editor to be deleted before its processor.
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
    // This check also covers the reference cast further down, which would throw if the editor were
    // of another type.
    ASSERT_NE (dynamic_cast<TheUi*> (editor.get()), nullptr);
    EXPECT_EQ (instance.processor.open_editor_count.load(), 1);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);

    // Placed on the desktop as a host places it: the real sizing step runs.
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Lets messages queued by the placement run, so the checks that follow see the settled size
    // and not just the one from the constructor.
    test::pump_messages (200);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);
    // The processor holds this height beyond the editor's life; a later editor of the same
    // instance can open with it.
    EXPECT_EQ (instance.processor.last_editor_height, 800);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    test::keep_artefact (image, "the_ui");

    const auto w = image.getWidth(), h = image.getHeight();
    // Six pixels from an edge keeps the probe inside the image: its rows run from 2 to 10 at the
    // top and from h - 10 to h - 2 at the bottom. The tolerance of 10 leaves room for a gradient
    // that has already moved on a little from its end colour.
    expect_near (prevailing_colour (image, { w / 2, 6 }), NamedColour ("gradient_top").colour(), 10);
    expect_near (prevailing_colour (image, { w / 2, h - 6 }), NamedColour ("panel_back_clr").colour(), 10);
    auto* record = dynamic_cast<TheUi&> (*editor).kit->find_component ("record_toggle");
    ASSERT_NE (record, nullptr);
    // The button's bounds are converted to the editor's coordinates, because the snapshot was
    // taken from the editor's own origin.
    EXPECT_EQ (count_missing_red (image, editor->getLocalArea (record, record->getLocalBounds())), 0);

    editor->removeFromDesktop();
    // The count drops only when the editor is destroyed, not when it leaves the desktop, so the
    // reset has to come before the check.
    editor.reset();
    EXPECT_EQ (instance.processor.open_editor_count.load(), 0);

    EXPECT_EQ (log.count_containing ("TheUi ctor"), 1);
    EXPECT_EQ (log.count_containing ("UixSet failed"), 0);
    EXPECT_EQ (log.count_containing ("uikit"), 0);
    EXPECT_EQ (log.count_containing ("Cant parse"), 0);
    EXPECT_EQ (log.count_containing ("Did not found definition"), 0);
    // The button kits' images come with the design's assets; until then only their loads fail.
    const juce::StringArray kit_images { "gear_png", "refresh_png", "reload_png",    "reset_png",  "dice_flat_png",   "next_png",
                                         "prev_png", "link_png",    "vosk_logo_png", "circle_png", "circle_outer_png" };
    // Collects the error lines that are not a failed load of a listed image. The name is cut from
    // between the quotes; a line without that phrase yields an empty name, which the list lacks,
    // so it is kept as an error.
    juce::StringArray errors;
    for (const auto& line : log.lines_containing ("ERROR"))
        if (! kit_images.contains (line.fromFirstOccurrenceOf ("Can't access binary image '", false, false)
                                       .upToFirstOccurrenceOf ("'", false, false)))
            errors.add (line);
    EXPECT_EQ (errors.size(), 0) << errors.joinIntoString ("\n");
}

TEST_F (TheUiWindow, HighContrastFromTheSettingsTurnsTheBackgroundBlackAndBack)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    // Takes a new snapshot at each call, so the result follows the current state of the editor.
    // The point is the middle of the 1080 pixel width, and the probe covers rows 2 to 10.
    const auto top = [&] { return prevailing_colour (editor->createComponentSnapshot (editor->getLocalBounds()), { 540, 6 }); };

    // The master layout's first paint draws nothing.
    top();
    // This is the second snapshot; the one before it was thrown away because it holds no picture
    // yet.
    expect_near (top(), NamedColour ("gradient_top").colour(), 10);

    // The settings file reports its change with a message; the editor's next tick follows it.
    const auto follows = [&] (bool wanted) {
        // The condition itself ticks the editor between messages, so the wait does not depend on
        // the editor's own timer. It returns false if the wanted state is not reached within the
        // limit, which the callers turn into a failed assertion.
        return test::pump_until (
            [&] {
            ui.on_ui_timer();
            return ui.high_contrast == wanted;
            },
            10000);
    };

    instance.processor.settings->setValue ("HighContrastMode", true);
    ASSERT_TRUE (follows (true)) << "waited for the editor to take the high contrast on";
    // The tolerance is 0 here: high contrast has to give exact black, not a dark end of the
    // gradient.
    expect_near (top(), juce::Colours::black, 0);

    instance.processor.settings->setValue ("HighContrastMode", false);
    ASSERT_TRUE (follows (false)) << "waited for the editor to take the high contrast off";
    expect_near (top(), NamedColour ("gradient_top").colour(), 10);
    // The registry's switch is static and outlives this fixture, so it is set back for the tests
    // that run later in the same process.
    ColourRegistry::set_high_contrast (false);
}

TEST_F (TheUiWindow, TwoEditorsShareOneLookAndFeelThatGoesWithTheLast)
{
    // Declared before the editors, so its processor outlives the editor it makes. Its folder
    // replaces the fixture's in the environment variable for the time it lives.
    Instance second;

    auto first_editor = open();
    auto second_editor = std::unique_ptr<juce::AudioProcessorEditor> (second.processor.createEditor());

    // Only the address is kept for comparison. After the last editor closes the object behind it
    // may be gone, which is why the final check asks the default look and feel for its type and
    // does not use this pointer.
    auto* shared = dynamic_cast<TheUi&> (*first_editor).look_and_feel;
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (dynamic_cast<TheUi&> (*second_editor).look_and_feel, shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);

    first_editor.reset();
    // One editor is still open, so the shared object has to remain the default. Resetting it
    // together with the first editor would leave the second without its drawing.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (instance.processor.open_editor_count.load(), 0);
    EXPECT_EQ (second.processor.open_editor_count.load(), 1);

    second_editor.reset();
    // The cast gives null when the default is some other class, which shows that the shared object
    // was taken out as JUCE's global default.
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
            // Odd cycles leave the editor on the desktop when it is deleted, so destruction has to
            // cope with a live window and with repaints that may still be pending.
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
    // The fixed rectangle makes the numbers independent of the machine's screen. It has to be in
    // place before parentHierarchyChanged, which runs the sizing that reads it.
    ui.monitor_area = [] { return juce::Rectangle<int> (0, 0, 1920, 1040); };
    ui.parentHierarchyChanged();
    ui.resize_with_factor (1.3f);
    // A factor of 1.3 on 1080 by 800 gives 1404 by 1040, exactly the height of the monitor area,
    // so nothing has to be cut down.
    EXPECT_EQ (editor->getBounds().getHeight(), 1040);
    EXPECT_EQ (editor->getBounds().getWidth(), 1404);
    EXPECT_NEAR (instance.processor.settings->getDoubleValue ("DEFAULT_UI_SCALE"), 1.3, 1e-6);
    editor.reset();

    // Written only after the first editor is gone, so that the 1.3 which that editor stored is
    // replaced. The stored scale and the last height now disagree: 0.5 means 400 pixels, while the
    // processor remembers 1040.
    instance.processor.settings->setValue ("DEFAULT_UI_SCALE", 0.5);
    // The false case runs first because it relies on the 1040 left by the editor closed above. The
    // true case opens at 400 and so changes what would be remembered.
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
        // With REMEMBER_UI_DIMENSIONS off, opening leaves the stored scale alone: even the editor
        // shown at 1040 pixels, a scale of 1.3, keeps 0.5 in the settings.
        EXPECT_NEAR (instance.processor.settings->getDoubleValue ("DEFAULT_UI_SCALE"), 0.5, 1e-6);
    }
}

TEST_F (TheUiWindow, AStoredScaleOpensTheEditorFittedToTheMonitorAndStoresWhatFits)
{
    const juce::Rectangle<int> monitor (0, 0, 1920, 1080);
    // Makes the stored scale decide the size and not the height remembered by the processor, which
    // would otherwise take over from the second opening on.
    instance.processor.settings->setValue ("IGNORE_STORED_UI_SIZE", true);

    // Each value asks for more than the monitor holds: 2.67 would need 2136 pixels of height, and
    // 1e30 times 800 does not even fit an int, so the limit has to apply before a conversion to
    // whole pixels.
    for (const double stored : { 20.0, 2.67, 1e30 })
    {
        SCOPED_TRACE (stored);
        instance.processor.settings->setValue ("DEFAULT_UI_SCALE", stored);

        // The first opening reads the oversized value, the second reads what the first one stored.
        // Both have to end at the same size, so that the fitted scale is stable.
        for (int opening = 0; opening < 2; ++opening)
        {
            auto editor = open();
            auto& ui = dynamic_cast<TheUi&> (*editor);
            ui.monitor_area = [monitor] { return monitor; };
            ui.parentHierarchyChanged();

            EXPECT_EQ (editor->getHeight(), 1080);
            // The height is limited to 1080, a scale of 1.35, and the width follows it: 1080 times
            // 1.35 is 1458, which fits the 1920 available.
            EXPECT_EQ (editor->getWidth(), 1458);

            // The host's next resize pass stores the scale of what is shown.
            ui.resized();
            EXPECT_NEAR (instance.processor.settings->getDoubleValue ("DEFAULT_UI_SCALE"), 1080.0 / 800.0, 1e-6);
        }
    }
}

TEST_F (TheUiWindow, ANewContentScaleSizesThePlacedEditorAgainFromTheMonitor)
{
    const auto monitor = [] { return juce::Rectangle<int> (0, 0, 2560, 1440); };

    // A first editor of the instance leaves its height behind (as a host's probe for an editor does).
    {
        // The inner scope closes this editor before the next one opens. The 800 it leaves behind
        // is the remembered height that must not win over the sizing from the monitor later on.
        auto first = open();
        dynamic_cast<TheUi&> (*first).monitor_area = monitor;
        first->parentHierarchyChanged();
        EXPECT_EQ (instance.processor.last_editor_height, 800);
    }

    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    ui.monitor_area = monitor;
    ui.parentHierarchyChanged();
    EXPECT_EQ (editor->getHeight(), 800);

    // At content scale 2 the screen is 720 of the editor's units high: 80 % of it is 576.
    // As a host's wrapper does: the scale, then its old bounds back; the sizing comes after.
    ui.setScaleFactor (2.0f);
    // Putting the old bounds back straight after the scale would undo a size set at once, so the
    // checks wait for the sizing that runs from the message loop.
    editor->setBounds (0, 0, 1080, 800);
    test::pump_messages (50);
    EXPECT_EQ (editor->getHeight(), 576);
    // The width is 576 times 1.35, 777.6, cut to a whole pixel.
    EXPECT_EQ (editor->getWidth(), 777);
    EXPECT_LE (editor->getHeight() * 2, (int) (1440 * 0.8));

    // The same scale a second time must change nothing. Taking 80 % of the shown height again, and
    // not of the monitor's, would shrink the editor to about 460.
    ui.setScaleFactor (2.0f);
    test::pump_messages (50);
    EXPECT_EQ (editor->getHeight(), 576);
}

// Before a host shows its wrapper, the host's thread may read the editor's size while the
// wrapper's own thread runs the message loop: a new scale sizes the editor only once the wrapper
// is on the screen.
TEST_F (TheUiWindow, ANewScaleInAWrapperOffTheScreenSizesTheEditorOnceTheWrapperIsShown)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    ui.monitor_area = [] { return juce::Rectangle<int> (0, 0, 2560, 1440); };

    // A plain component that is not on the desktop plays the host's wrapper, so the editor has a
    // parent but is not showing. It does not own the editor.
    juce::Component wrapper;
    wrapper.setSize (1080, 800);
    wrapper.addAndMakeVisible (*editor);
    const auto placed = editor->getBounds();

    ui.setScaleFactor (2.0f);
    editor->setBounds (placed);
    test::pump_messages (50);
    // The messages have run and the size is untouched: the new scale is held back, not applied to
    // an editor that nobody can see yet.
    EXPECT_EQ (editor->getBounds(), placed);

    // Placing the wrapper is the only step between the two checks. No second setScaleFactor is
    // sent, so the scale given earlier has to be remembered until now.
    wrapper.addToDesktop (0);
    test::pump_messages (50);
    EXPECT_EQ (editor->getHeight(), 576);
    EXPECT_EQ (editor->getWidth(), 777);

    wrapper.removeFromDesktop();
    // Separates the two while both still exist, since the wrapper, declared later, is destroyed
    // before the editor.
    wrapper.removeChildComponent (editor.get());
}

TEST_F (TheUiWindow, AnEmptyMonitorAreaStillGivesAnEditorOfSize)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    // Fitting to a rectangle of zero width and height would give an editor of no size; the
    // expected result is the unscaled 1080 by 800.
    ui.monitor_area = [] { return juce::Rectangle<int>(); };
    ui.parentHierarchyChanged();
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);
}

TEST_F (TheUiWindow, TheMasterLayoutIsTheOpenGLLayoutAndTheReaderHasItsRebuildHooks)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);

    ASSERT_NE (ui.master, nullptr);
    EXPECT_EQ (ui.get_ogl_layout ("ogl_master"), ui.master);
    // The parent is compared directly, so main_rows has to be a child of the master layout itself
    // and not of some layout in between.
    EXPECT_EQ (ui.kit->get_component ("main_rows")->getParentComponent(), ui.master);
    EXPECT_TRUE (ui.ready);
    EXPECT_TRUE (ui.constructed);
    EXPECT_TRUE (ui.layout_reader->built);
    // A reader without these two callbacks would rebuild the layout without the editor being told
    // before and after.
    EXPECT_TRUE (ui.layout_reader->on_before_rebuild != nullptr);
    EXPECT_TRUE (ui.layout_reader->on_after_rebuild != nullptr);
    EXPECT_EQ (log.count_containing ("uikit ogl_master failed"), 0);
}

// Builds a mouse event at (5, 5) in the component's own coordinates. The press position and time
// equal the event's, the click count is 1 and the drag flag is false, so it reads as a plain
// click. The component is only pointed to and has to outlive the event.
juce::MouseEvent press_on (juce::Component& c, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             { 5.0f, 5.0f },
             mods,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             { 5.0f, 5.0f },
             now,
             1,
             false };
}

TEST_F (TheUiWindow, ARightPressOnAModulatableSliderShowsItsCablesAndARightReleaseHidesThem)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    auto& registry = *ui.model->param_registry;

    std::shared_ptr<PluginParam> modulatable, fixed;
    for (const auto& param_id : registry.get_host_param_ids())
    {
        auto param = registry.get_param (param_id);
        // The reference names one of the two pointers, so the first parameter of each kind is
        // stored and later ones are skipped. The assertions after the loop make sure the registry
        // offers both kinds.
        auto& slot = param->def.modulatable ? modulatable : fixed;
        if (slot == nullptr)
            slot = param;
    }
    ASSERT_NE (modulatable, nullptr);
    ASSERT_NE (fixed, nullptr);

    // Declared after the editor they point to, so they are destroyed before it. The third is never
    // synced and so has no parameter.
    LabeledSlider on_modulatable (&ui, false), on_fixed (&ui, false), unbound (&ui, false);
    on_modulatable.sync (modulatable, nullptr);
    on_fixed.sync (fixed, nullptr);

    juce::Array<juce::Component*> shown;
    int hidden = 0;
    // Replaces the editor's two callbacks with recorders, so the test sees the requests to show
    // and hide without needing a cable view.
    ui.show_cables_to = [&] (SliderWidget& anchor, const std::shared_ptr<PluginParam>& param) {
        shown.add (&anchor);
        EXPECT_EQ (param, modulatable);
    };
    ui.hide_cables = [&] { ++hidden; };

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    struct Case
    {
        LabeledSlider* slider;
        juce::ModifierKeys mods;
        int shows;
        int hides;
        const char* what;
    };
    // The third row shows that press and release are not symmetrical: a right release asks to hide
    // for a bound parameter even when the press showed nothing. An unbound slider and the left
    // button ask for neither.
    const Case cases[] = {
        { &on_modulatable, right, 1, 1, "right on a modulatable parameter" },
        { &on_modulatable, left, 0, 0, "left on a modulatable parameter" },
        { &on_fixed, right, 0, 1, "right on a parameter that cannot be modulated" },
        { &unbound, right, 0, 0, "right on an unbound slider" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        shown.clear();
        hidden = 0;
        // The handlers are called directly, so no window or real pointer is needed and the slider
        // does not have to be on the screen.
        c.slider->mouseDown (press_on (*c.slider, c.mods));
        c.slider->mouseUp (press_on (*c.slider, c.mods));
        EXPECT_EQ (shown.size(), c.shows);
        if (c.shows > 0)
        {
            // The anchor handed to the callback is the inner slider widget, not the labelled
            // component that received the press.
            EXPECT_EQ (shown.getFirst(), c.slider->slider.get());
        }
        EXPECT_EQ (hidden, c.hides);
    }
}

TEST_F (TheUiWindow, TheDialogsAndTheCableViewGoBeforeThePagesWhenTheEditorCloses)
{
    juce::StringArray released;
    // Makes a deleter that notes its label and ignores the pointer. The label is captured by value
    // because the deleter runs long after this call has returned; the list is captured by
    // reference and is declared outside the scope of the editor.
    const auto recording = [&] (const char* what) { return [&released, what] (auto*) { released.add (what); }; };

    // Notes its own destruction, which marks the moment the editor releases its pages.
    struct Page : Uix
    {
        explicit Page (juce::StringArray& r)
            : record (r)
        {
        }
        ~Page() override { record.add ("page"); }
        UiKit& get_kit() override { return kit; }
        juce::StringArray& record;
        UiKit kit { "page" };
    };

    {
        auto editor = open();
        auto& ui = dynamic_cast<TheUi&> (*editor);
        // The set takes over the page: nothing here deletes it, and the expected list still holds
        // "page" exactly once after the editor is gone.
        ui.uix_set->add (new Page (released));
        // A shared_ptr built from a null pointer and a deleter still owns a control block and
        // calls the deleter at release. The moment of release can therefore be recorded without
        // building a dialog.
        ui.preset_dialog = std::shared_ptr<PresetDialog> (static_cast<PresetDialog*> (nullptr), recording ("preset dialog"));
        ui.cable_view = std::shared_ptr<CableView> (static_cast<CableView*> (nullptr), recording ("cable view"));
        ui.file_exists_dialog = std::shared_ptr<FileExistsDialog> (static_cast<FileExistsDialog*> (nullptr),
                                                                   recording ("file exists dialog"));
        ui.save_preset_dialog = std::shared_ptr<SavePresetDialog> (static_cast<SavePresetDialog*> (nullptr),
                                                                   recording ("save dialog"));
    }

    // This order differs from the order of the assignments above, so it comes from the editor's
    // own teardown.
    EXPECT_EQ (released, juce::StringArray ({ "save dialog", "file exists dialog", "cable view", "preset dialog", "page" }));
}

/** A selectable box that stands for a parameter's slider. */
struct SelectableBox : juce::Component, Layoutable, Selectable
{
    explicit SelectableBox (PluginUi* editor)
        : Layoutable (editor, this, LayoutMargins {})
    {
    }
};

/** An editor base whose one parameter widget lies two tabs deep. */
struct TabbedEditor : PluginUi
{
    // Builds two levels: outer holds "front" and "inner", inner holds "first" and "deep", and the
    // slider sits on the "deep" page. The members with initialisers, among them page and group,
    // exist before this body starts.
    explicit TabbedEditor (juce::AudioProcessor& p)
        : PluginUi (p)
    {
        addAndMakeVisible (outer);
        auto* front = new test::Box (this);
        auto* inner = new TabbedLayout (this);
        outer.add_tab (front, "front");
        outer.add_tab (inner, "inner");
        inner->add_tab (new test::Box (this), "first");
        inner->add_tab (page, "deep");
        page->addAndMakeVisible (slider);
        inner_tabs = inner;
        group->add (&slider);
        setSize (300, 200);
        outer.setBounds (getLocalBounds());
        slider.setBounds (10, 10, 20, 20);
        // Both levels start on their first tab, so the slider is hidden twice over and opening
        // only one level would not show it.
        outer.setCurrentTabIndex (0);
        inner->setCurrentTabIndex (0);
    }

    // Takes the tabs out while all members still exist. As the first member declared, outer would
    // otherwise be destroyed last, after the slider on one of its pages.
    ~TabbedEditor() override { outer.clearTabs(); }

    juce::Component* find_param_widget (const juce::String& param_id) override
    {
        return param_id == "deep_param" ? &slider : nullptr;
    }

    TabbedLayout outer { this };
    TabbedLayout* inner_tabs = nullptr;
    test::Box* page = new test::Box (this);
    SelectableBox slider { this };
    std::shared_ptr<SelectionGroup> group = get_selection_group ("slider");
};

TEST_F (TheUiWindow, BringUpOpensBothTabsAndSelectsTheSlider)
{
    // The editor base needs only some processor, so the fixture's full one is not used. Declared
    // first, it outlives the editor.
    test::SilentProcessor processor;
    TabbedEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_FALSE (editor.slider.isShowing());

    int changes = 0;
    editor.group->_the_selected._on_change.connect (&editor, [&] (Selectable*) { ++changes; });

    // The lookup returns null for this id, and the request has to end quietly: nothing selected
    // and nothing logged.
    editor.bring_up ("no_such_param");
    EXPECT_EQ (editor.group->get_selected(), nullptr);
    EXPECT_EQ (log.count_containing ("Cant bring up"), 0);

    editor.bring_up ("deep_param");
    EXPECT_TRUE (editor.slider.isShowing());
    EXPECT_EQ (editor.outer.getCurrentTabName(), "inner");
    EXPECT_EQ (editor.inner_tabs->getCurrentTabName(), "deep");
    EXPECT_EQ (editor.group->get_selected(), &editor.slider);
    EXPECT_EQ (changes, 1);

    // The slider is already selected, so a repeated request must not send a second change signal;
    // the count stays at 1.
    editor.bring_up ("deep_param");
    EXPECT_EQ (changes, 1);
    editor.removeFromDesktop();
}

TEST_F (TheUiWindow, TheDevelopmentSwitchReloadsTheLayoutAndRefusesABadText)
{
    TempFolder dev;
    const auto embedded = tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    // A replace that finds no match returns the text unchanged without a word, so the anchor is
    // checked first. Otherwise the test would go on with an unedited layout.
    ASSERT_TRUE (embedded.contains ("ASPECT_RATIO 1.35"));
    (dev / "Layout.cpp")
        .replaceWithText (embedded.replace ("ASPECT_RATIO 1.35", "ASPECT_RATIO 1.5")
                              .replace ("            HL=top_row",
                                        "            Slider=dev_knob sync_to=\"master_gain\"\r\n            HL=top_row"));
    // Set before the editor opens, and declared before it so that the variable still holds while
    // the editor is destroyed.
    ScopedEnvironment switch_on ("TESSARON_UI_DEV_DIR", dev.folder.getFullPathName());

    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    ui.monitor_area = [] { return juce::Rectangle<int> (0, 0, 1920, 1040); };
    ui.parentHierarchyChanged();
    // Still the width of the built-in ratio, 800 times 1.35: the file takes effect only with the
    // check below.
    EXPECT_EQ (editor->getWidth(), 1080);

    auto* logo_before = ui.kit->find_component ("plugin_logo");
    ui.check_dev_layout();
    EXPECT_FLOAT_EQ (ui.kit->aspect_ratio, 1.5f);
    // The height stays at 800 and the width follows the new ratio: 800 times 1.5 is 1200.
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 800);
    // The reload reuses a component whose name is still in the text, so pointers held elsewhere
    // remain valid.
    EXPECT_EQ (ui.kit->find_component ("plugin_logo"), logo_before);
    EXPECT_EQ (ui.kit->find_component ("main_rows")->getParentComponent(), ui.master);
    // The rebuilt kit is bound again.
    auto* knob = dynamic_cast<LabeledSlider*> (ui.find_param_widget ("master_gain"));
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob, ui.kit->find_component ("dev_knob"));

    // Three blanks of indentation: not a whole step. The text is refused and the layout stays.
    (dev / "Layout.cpp")
        .replaceWithText (
            embedded.replace ("ASPECT_RATIO 1.35", "ASPECT_RATIO 1.2").replace ("\n    NL=ogl_master", "\n   NL=ogl_master"));
    (dev / "Layout.cpp").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    // The file's time was pushed five seconds ahead because two writes close together can carry
    // the same time, and the change would then go unnoticed.
    ui.check_dev_layout();
    EXPECT_FLOAT_EQ (ui.kit->aspect_ratio, 1.5f);
    // Had the refused ratio of 1.2 been taken, the width would be 960.
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (log.count_containing ("refused"), 1);
}

TEST_F (TheUiWindow, AWidgetTheLayoutLacksIsReportedWhenItsPageConnectsNotOnEveryTick)
{
    // The save button, the tooltip switch and the dice are looked at on every tick of the editor.
    TempFolder dev;
    auto text = tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    juce::StringArray lines;
    lines.addLines (text);
    // The trailing blank in the first two entries ends the name, so a longer name with the same
    // beginning does not match.
    for (auto* widget : { "TextActionBtn=save_patch ", "TextButton=tooltips_on ", "Dice=dice" })
    {
        const int before = lines.size();
        // Runs from the end, so removing a line does not shift the ones still to be looked at.
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].trimStart().startsWith (widget))
                lines.remove (i);
        // Exactly one line has to go for each widget; none or several would mean that the layout
        // text no longer fits this test.
        ASSERT_EQ (lines.size(), before - 1) << widget;
    }
    (dev / "Layout.cpp").replaceWithText (lines.joinIntoString ("\r\n"));
    ScopedEnvironment switch_on ("TESSARON_UI_DEV_DIR", dev.folder.getFullPathName());

    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    ui.check_dev_layout();
    ASSERT_EQ (ui.kit->find_component ("dice"), nullptr);
    // Proves that the edited text was loaded as a layout of its own and not merely left without
    // its widgets because the whole load failed.
    ASSERT_NE (ui.kit->find_component ("undo"), nullptr);

    ui.on_ui_timer();
    // Whatever the connection and the first tick report is taken as the base. The 60 further ticks
    // must add nothing to it, or a missing widget would flood the log.
    const int after_first_tick = log.count_containing ("UixSet failed");
    for (int tick = 0; tick < 60; ++tick)
        ui.on_ui_timer();
    EXPECT_EQ (log.count_containing ("UixSet failed"), after_first_tick);
}

TEST_F (TheUiWindow, TheDevelopmentSwitchRefusesAHostileLayoutTextOnceAndKeepsTheLayout)
{
    TempFolder dev;
    const auto embedded = tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    const juce::String top_row = "            HL=top_row H=TOP_ROW_H\r\n";
    // The two assertions cover the anchors used by the cases below, so each replace is known to
    // change the text.
    ASSERT_TRUE (embedded.contains (top_row));
    ASSERT_TRUE (embedded.contains ("\nNL=plugin_ui\r\nASPECT_RATIO 1.35\r\n"));
    (dev / "Layout.cpp").replaceWithText (embedded);
    ScopedEnvironment switch_on ("TESSARON_UI_DEV_DIR", dev.folder.getFullPathName());

    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    ui.monitor_area = [] { return juce::Rectangle<int> (0, 0, 1920, 1040); };
    ui.parentHierarchyChanged();

    // Writes the layout down as one string: the editor's bounds, the ratio, and for five
    // components their bounds, parent name and number of children. Two equal strings mean that a
    // refused text moved none of these.
    auto shape = [&ui] {
        juce::StringArray parts { ui.getBounds().toString(), juce::String (ui.kit->aspect_ratio) };
        for (auto* id : { "ogl_master", "main_rows", "top_row", "patch_layout", "plugin_logo" })
        {
            auto* c = ui.kit->find_component (id);
            parts.add (juce::String (id) + ":"
                       + (c == nullptr
                              ? juce::String ("none")
                              : c->getBoundsInParent().toString() + " in "
                                    + (c->getParentComponent() != nullptr ? c->getParentComponent()->getName() : "nothing")
                                    + " with " + juce::String (c->getNumChildComponents())));
        }
        return parts.joinIntoString (" | ");
    };
    const auto before = shape();
    ASSERT_TRUE (before.contains ("top_row:")) << before;
    // A missing component is written as "none" and would compare equal before and after, so all
    // five have to be present at the start.
    ASSERT_FALSE (before.contains ("none")) << before;

    // The added lines stand at 16 blanks, one step of four deeper than top_row at 12, which makes
    // them its children and closes the loop that has to be refused.
    const struct
    {
        const char* what;
        juce::String text;
        const char* reason;
    } cases[] = {
        { "the master layout inside its own top row", embedded.replace (top_row, top_row + "                ogl_master\r\n"),
          "1 of its lines would place a component inside itself" },
        { "the editor inside its own top row", embedded.replace (top_row, top_row + "                plugin_ui\r\n"),
          "1 of its lines would place a component inside itself" },
        { "no editor kit", embedded.replace ("\nNL=plugin_ui\r\n", "\nNL=plugin_ux\r\n"),
          "it does not define the kit 'plugin_ui'" },
        { "a weight that is not a number", embedded.replace (top_row, "            HL=top_row H=nan\r\n"),
          "the value of 'H' is not a finite number ('nan')" },
        { "a negative weight", embedded.replace (top_row, "            HL=top_row H=-5\r\n"),
          "the weight 'H' is negative ('-5')" },
        { "an infinite aspect ratio", embedded.replace ("ASPECT_RATIO 1.35", "ASPECT_RATIO inf"),
          "the aspect ratio is not a finite number ('inf')" },
    };

    int step = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The log keeps growing over the cases, and the first two share one reason, so each case
        // compares with the counts taken just before it.
        const int refusals = log.count_containing ("refused");
        const int reasons = log.count_containing (c.reason);
        (dev / "Layout.cpp").replaceWithText (c.text);
        (dev / "Layout.cpp").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5 * ++step));

        // Each case dates its file five seconds further ahead than the last, from 5 up to 30, so
        // this first call sees a change and the second does not.
        ui.check_dev_layout();
        ui.check_dev_layout(); // unchanged since: not read again, nothing logged again

        EXPECT_EQ (log.count_containing ("refused"), refusals + 1);
        EXPECT_EQ (log.count_containing (c.reason), reasons + 1);
        EXPECT_EQ (shape(), before);
        // The string above compares names and bounds only; these pointers show that the master is
        // still the same object in the same place.
        EXPECT_EQ (ui.kit->find_component ("ogl_master"), ui.master);
        EXPECT_EQ (ui.master->getParentComponent(), &ui);
    }
}

TEST_F (TheUiWindow, ADevelopmentColoursFileThatLacksNamesLeavesTheTableWithOneLine)
{
    TempFolder dev;
    (dev / "Colours.cpp").replaceWithText ("panel_back_clr = 0xff123456\r\n");
    ScopedEnvironment switch_on ("TESSARON_UI_DEV_DIR", dev.folder.getFullPathName());

    auto editor = open();
    // Sizing and painting make the components ask for their colours, so a name lost from the table
    // would reach the log before the checks.
    editor->setBounds (0, 0, 1080, 800);
    (void) editor->createComponentSnapshot (editor->getLocalBounds());

    // The embedded table stays whole.
    EXPECT_GT (ColourRegistry::size(), 200);
    EXPECT_EQ (ColourRegistry::get ("text_on"), 0xffffffffu);
    // The file's 0xff123456 is not taken either: an incomplete file is dropped as a whole, not
    // merged into the table.
    EXPECT_EQ (ColourRegistry::get ("panel_back_clr"), 0xff000000u);
    EXPECT_EQ (log.count_containing ("not loaded: it lacks"), 1);
    EXPECT_EQ (log.count_containing ("not defined in the colours file"), 0);
}

TEST_F (TheUiWindow, WithoutTheSwitchNoFileIsRead)
{
    auto editor = open();
    auto& ui = dynamic_cast<TheUi&> (*editor);
    // The fixture sets no development folder, so both paths stay empty. The stopped timer shows
    // that nothing polls for a colours file either.
    EXPECT_EQ (ui.dev_layout_file, juce::File());
    EXPECT_EQ (ui.colour_updater->file, juce::File());
    EXPECT_FALSE (ui.colour_updater->isTimerRunning());
}

} // namespace
} // namespace tessaron
