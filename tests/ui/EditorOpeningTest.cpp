#include "support/MessageLoop.h"
#include "support/TempFolder.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

/** Makes the next processor of this thread as the given plug-in wrapper makes it. */
struct NextWrapperType
{
    explicit NextWrapperType (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
};

/** An instance with a data folder of its own, made as the given wrapper makes it. */
struct WrappedInstance
{
    explicit WrappedInstance (juce::AudioProcessor::WrapperType type) : wrapper (type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    NextWrapperType wrapper;
    TheProcessor processor;
};

float aspect_of (const juce::Component& c) { return (float) c.getWidth() / (float) juce::jmax (1, c.getHeight()); }

// A VST3 host's hasEditor() makes a whole editor and destroys it at once; the one it keeps goes
// into the wrapper's component, which goes on the screen later.
TEST (EditorOpening, AVst3EditorBuildsItsPagesOnlyOnceItIsOnAScreenAndSizesAlikeBefore)
{
    // The size an editor built at once takes in the wrapper's component.
    WrappedInstance plain (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> built (plain.processor.createEditor());
    auto* built_ui = dynamic_cast<TheUi*> (built.get());
    ASSERT_NE (built_ui, nullptr);
    ASSERT_FALSE (built_ui->uix_set->pages.empty()) << "an editor outside the VST3 wrapper builds at once";
    juce::Component built_parent;
    built_parent.addAndMakeVisible (*built);

    WrappedInstance vst3 (juce::AudioProcessor::wrapperType_VST3);
    {
        std::unique_ptr<juce::AudioProcessorEditor> thrown (vst3.processor.createEditor());
        auto* ui = dynamic_cast<TheUi*> (thrown.get());
        ASSERT_NE (ui, nullptr);
        EXPECT_TRUE (ui->uix_set->pages.empty()) << "an editor made only to be destroyed built its pages";
        EXPECT_EQ (ui->master, nullptr);
        EXPECT_EQ (ui->visualizer, nullptr);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (vst3.processor.createEditor());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    ASSERT_NE (ui, nullptr);
    juce::Component wrapper;
    wrapper.addAndMakeVisible (*editor);
    EXPECT_TRUE (ui->uix_set->pages.empty()) << "built before it had a screen";
    EXPECT_EQ (editor->getBounds(), built->getBounds()) << "the host reads another size before the build";
    EXPECT_NEAR (aspect_of (*editor), built_ui->kit->aspect_ratio, 0.01f);

    wrapper.setBounds (editor->getBounds());
    wrapper.addToDesktop (0);
    wrapper.setVisible (true);
    EXPECT_FALSE (ui->uix_set->pages.empty()) << "on the screen without its pages";
    ASSERT_NE (ui->master, nullptr);
    EXPECT_EQ (ui->master->getBounds(), editor->getLocalBounds()) << "the pages were not laid out";
    EXPECT_EQ (editor->getBounds(), built->getBounds()) << "the build changed the size";
    EXPECT_TRUE (ui->ready);

    wrapper.removeChildComponent (editor.get());
    editor.reset();
    wrapper.removeFromDesktop();
    built_parent.removeChildComponent (built.get());
}

} // namespace
} // namespace tessaron
