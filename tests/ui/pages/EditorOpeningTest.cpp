// How the VST3 wrapper's editors open: a host's hasEditor() makes a whole editor and destroys it
// at once, off the screen; the editor it keeps goes into the wrapper's component, which the host
// reads the size of before its own window exists, and which goes on the screen later.

#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/Resources.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessaron
{
namespace
{

/** An instance with a data folder of its own, made as the given wrapper makes it. */
struct WrappedInstance
{
    explicit WrappedInstance (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        processor = std::make_unique<TheProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // Software drawing: no context is made on the screen while the editor is built.
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
};

/** The wrapper's component: counts every change of the editor's bounds, each of which the
    wrapper hands on to the host, and keeps the editor's bounds and its master layout's as the
    window's first frame painted them. */
struct Wrapper : juce::Component
{
    void childBoundsChanged (juce::Component*) override { ++editor_bounds_changes; }

    void paint (juce::Graphics&) override
    {
        auto* editor = dynamic_cast<TheUi*> (getNumChildComponents() > 0 ? getChildComponent (0) : nullptr);
        if (editor == nullptr || first_frame_editor.has_value())
            return;
        first_frame_editor = editor->getBounds();
        first_frame_scale = editor->content_scale();
        first_frame_master = editor->master != nullptr ? editor->master->getBounds() : juce::Rectangle<int>();
    }

    int editor_bounds_changes = 0;
    std::optional<juce::Rectangle<int>> first_frame_editor;
    float first_frame_scale = 0.0f;
    juce::Rectangle<int> first_frame_master;
};

struct Opened
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
};

/** An editor of the instance, given the monitor, as the wrapper makes it: the host's content
    scale first, then into the wrapper's component, which is not on a screen yet. */
Opened open_in (WrappedInstance& instance, Wrapper& wrapper, juce::Rectangle<int> monitor)
{
    Opened opened;
    opened.editor.reset (instance.processor->createEditor());
    opened.ui = dynamic_cast<TheUi*> (opened.editor.get());
    if (opened.ui == nullptr)
        return opened;
    opened.ui->monitor_area = [monitor] { return monitor; };
    opened.editor->setScaleFactor (1.0f);
    wrapper.addAndMakeVisible (*opened.editor);
    wrapper.setBounds (opened.editor->getBounds());
    return opened;
}

bool built_anything (const TheUi& ui)
{
    return ! ui.uix_set->pages.empty() || ui.master != nullptr || ui.visualizer != nullptr
        || ui.kit->find_component ("ogl_master") != nullptr;
}

TEST (EditorOpening, AVst3EditorMadeAndDestroyedOffTheScreenBuildsNoPagesAndNoViews)
{
    WrappedInstance vst3 (juce::AudioProcessor::wrapperType_VST3);
    {
        Wrapper wrapper;
        auto thrown = open_in (vst3, wrapper, { 0, 0, 1920, 1080 });
        ASSERT_NE (thrown.ui, nullptr);
        EXPECT_FALSE (built_anything (*thrown.ui)) << "an editor made only to be destroyed built its content";
        EXPECT_GT (thrown.editor->getWidth(), 0);
        wrapper.removeChildComponent (thrown.editor.get());
    }
}

struct OpeningCase
{
    const char* name;
    juce::Rectangle<int> monitor;
    /** The content scale the host sets while the wrapper is off the screen (1: none). */
    float scale;
    /** The size once shown; none: the size placed. */
    std::optional<juce::Point<int>> shown_size;
};

void PrintTo (const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorOpeningSizes : public ::testing::TestWithParam<OpeningCase>
{
};

// The size the host reads before its window exists is the one the built editor keeps, unless
// the host set a content scale meanwhile: then the editor is sized for it as it goes on the
// screen, before its content is built, so its first frame already shows the size and scale it
// keeps and the content is laid out once. Nothing sizes it afterwards.
TEST_P (EditorOpeningSizes, AVst3EditorIsSizedAtOnceAsABuiltOneAndBuildsOnlyOnTheScreen)
{
    const auto& c = GetParam();

    WrappedInstance plain (juce::AudioProcessor::wrapperType_Undefined);
    Wrapper plain_wrapper;
    auto built = open_in (plain, plain_wrapper, c.monitor);
    ASSERT_NE (built.ui, nullptr);
    ASSERT_FALSE (built.ui->uix_set->pages.empty()) << "an editor outside the VST3 wrapper builds at once";

    WrappedInstance vst3 (juce::AudioProcessor::wrapperType_VST3);
    Wrapper wrapper;
    auto opened = open_in (vst3, wrapper, c.monitor);
    ASSERT_NE (opened.ui, nullptr);
    auto& ui = *opened.ui;
    EXPECT_FALSE (built_anything (ui)) << "built before it was on a screen";
    EXPECT_EQ (opened.editor->getBounds(), built.editor->getBounds()) << "the host reads another size before the build";

    const auto placed = opened.editor->getBounds();
    if (c.scale != 1.0f)
    {
        // The wrapper applies the scale, then puts back the bounds it had.
        ui.setScaleFactor (c.scale);
        opened.editor->setBounds (placed);
    }
    ASSERT_TRUE (test::deliver_posted_messages());
    EXPECT_EQ (opened.editor->getBounds(), placed) << "a sizing ran before the host's window existed";
    EXPECT_FALSE (built_anything (ui));

    // On the screen, before any message is delivered: the final size, the pages laid out to it.
    const auto shown = c.shown_size.value_or (placed.getBottomRight() - placed.getPosition());
    const auto shown_bounds = juce::Rectangle<int> (shown.x, shown.y).withPosition (placed.getPosition());
    wrapper.editor_bounds_changes = 0;
    wrapper.addToDesktop (0);
    wrapper.setVisible (true);
    EXPECT_FALSE (ui.uix_set->pages.empty()) << "on the screen without its pages";
    ASSERT_NE (ui.master, nullptr);
    EXPECT_NE (ui.visualizer, nullptr);
    EXPECT_EQ (opened.editor->getBounds(), shown_bounds) << "not yet at the size it keeps once shown";
    EXPECT_EQ (ui.master->getBounds(), opened.editor->getLocalBounds()) << "the pages were not laid out at that size";
    // The host hears of a size only for a new content scale, and once.
    const int host_sizings = c.shown_size.has_value() ? 1 : 0;
    EXPECT_EQ (wrapper.editor_bounds_changes, host_sizings);
    EXPECT_TRUE (ui.ready);

    ASSERT_TRUE (test::pump_until ([&] { return wrapper.first_frame_editor.has_value(); }, 5000)) << "no frame painted";
    EXPECT_EQ (*wrapper.first_frame_editor, shown_bounds) << "the first frame shows another size";
    EXPECT_EQ (wrapper.first_frame_scale, c.scale) << "the first frame shows another content scale";
    EXPECT_EQ (wrapper.first_frame_master, juce::Rectangle<int> (shown.x, shown.y))
        << "the first frame's pages are laid out for another size";

    ASSERT_TRUE (test::deliver_posted_messages());
    EXPECT_EQ (opened.editor->getBounds(), shown_bounds) << "sized again after its first frame";
    EXPECT_EQ (ui.master->getBounds(), opened.editor->getLocalBounds());
    EXPECT_EQ (wrapper.editor_bounds_changes, host_sizings) << "the host heard of a size after the first frame";

    wrapper.removeChildComponent (opened.editor.get());
    opened.editor.reset();
    wrapper.removeFromDesktop();
    plain_wrapper.removeChildComponent (built.editor.get());
}

INSTANTIATE_TEST_SUITE_P (Monitors, EditorOpeningSizes,
                          ::testing::Values (OpeningCase { "HD", { 0, 0, 1920, 1080 }, 1.0f, std::nullopt },
                                             OpeningCase { "UHD", { 0, 0, 3840, 2160 }, 1.0f, std::nullopt },
                                             OpeningCase {
                                                 "QHDAtScaleTwo", { 0, 0, 2560, 1440 }, 2.0f, juce::Point<int> { 777, 576 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A host may ask for an editor many times (each hasEditor() makes one and destroys it): the
// layout text and the colour table are read once per process, not once per editor.
TEST (EditorOpening, TheEditorsOfAProcessReadTheLayoutTextAndTheColourTableOnce)
{
    WrappedInstance vst3 (juce::AudioProcessor::wrapperType_VST3);
    const auto make_and_drop = [&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor (vst3.processor->createEditor());
        auto* ui = dynamic_cast<TheUi*> (editor.get());
        ASSERT_NE (ui, nullptr);
        EXPECT_EQ (ui->layout_reader->lines.size(), LayoutReader::embedded_lines().size());
        EXPECT_GT (ui->layout_reader->lines.size(), 100);
    };

    make_and_drop();
    const int parses = ColourRegistry::embedded_parses();
    for (int i = 0; i < 3; ++i)
        make_and_drop();

    EXPECT_EQ (LayoutReader::embedded_readings, 1) << "the layout text was read again";
    EXPECT_EQ (ColourRegistry::embedded_parses(), parses) << "the colour table was parsed again";
}

// Where the texts change at run time they still do: a colours file loaded in one editor is left
// behind by the next editor (which shows the embedded table, as every editor did), and a layout
// text an editor's reader reloads stays that reader's.
TEST (EditorOpening, AColoursFileOrALayoutReloadOfOneEditorLeavesTheNextTheEmbeddedTexts)
{
    WrappedInstance vst3 (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<juce::AudioProcessorEditor> first (vst3.processor->createEditor());
    auto& first_ui = dynamic_cast<TheUi&> (*first);

    // The embedded table alone, then a file of it with one colour changed.
    ColourRegistry::clear();
    ASSERT_TRUE (ColourRegistry::parse_embedded_colours());
    const auto embedded_back = ColourRegistry::get ("panel_back_clr");
    int size = 0;
    const char* table = get_named_resource (ColourRegistry::embedded_table_name, size);
    ASSERT_NE (table, nullptr);
    const auto file = vst3.user.folder.getChildFile ("changed_colours.txt");
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (table, size) + "\npanel_back_clr = 0xff123456\n"));
    ASSERT_TRUE (ColourRegistry::load_file (file));
    ASSERT_EQ (ColourRegistry::get ("panel_back_clr"), 0xff123456u);

    const int embedded_lines = first_ui.layout_reader->lines.size();
    ASSERT_GT (embedded_lines, 100);
    const auto text = juce::String ("NL=plugin_ui\n    HL=only_row\n");
    juce::MemoryInputStream reload (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    ASSERT_TRUE (first_ui.layout_reader->reload (reload, "a test text"));
    ASSERT_LT (first_ui.layout_reader->lines.size(), 5);

    std::unique_ptr<juce::AudioProcessorEditor> second (vst3.processor->createEditor());
    auto& second_ui = dynamic_cast<TheUi&> (*second);
    EXPECT_EQ (ColourRegistry::get ("panel_back_clr"), embedded_back) << "the next editor kept the file's colours";
    EXPECT_EQ (second_ui.layout_reader->lines.size(), embedded_lines) << "the next editor took the other editor's reloaded text";
    EXPECT_LT (first_ui.layout_reader->lines.size(), 5);
}

} // namespace
} // namespace tessaron
