// The SCAN tab of the bundle's editor, as it ships, in a host's window: a drag on one of its dials,
// made through the X server, moves the host's parameter inside one gesture. Where the dial lies is
// read off an editor of the same size built in this process from the same layout text. Runs as a
// CTest case on a display of its own (e2e.OwnDisplay.ScanTabBundle).

#include "InstrumentFixture.h"
#include "HostEditorWindow.h"

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "support/MessageLoop.h"
#include "ui/framework/UiKit.h"
#include "ui/pages/TheUi.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

class ScanTabBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        plugin->instance().addListener (&gestures);
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);
        ASSERT_TRUE (test::pump_until ([&] { return test::shows_shipped_top_row (input, editor->getWidth()); }, 10000))
            << "waited for the shipped top row to paint";

        // The map: the same editor, built here at the bundle editor's size.
        map_processor = std::make_unique<TheProcessor>();
        test::pump_until ([&] { return ! map_processor->model->is_loading(); }, 20000);
        map.reset (map_processor->createEditor());
        ASSERT_NE (map, nullptr);
        map->setSize (editor->getWidth(), editor->getHeight());
        test::pump_messages (100);
        ASSERT_EQ (map->getBounds(), editor->getBounds());
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->instance().removeListener (&gestures);
        map.reset();
        map_processor.reset();
        window.reset();
        editor.reset();
    }

    /** The widget's area in the editor, as the shipped layout places it. */
    juce::Rectangle<int> area_of (const juce::String& id)
    {
        auto* c = dynamic_cast<TheUi&> (*map).kit->find_component (id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? map->getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    test::InstrumentFolders folders;
    test::XInput input;
    test::HostGestures gestures;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
    std::unique_ptr<TheProcessor> map_processor;
    std::unique_ptr<juce::AudioProcessorEditor> map;
};

} // namespace

TEST_F (ScanTabBundle, ADragUpOnADialOfTheScanTabRaisesItsParameterInOneGesture)
{
    struct Case
    {
        const char* param;
        float start01;
    };

    for (const auto& c : { Case { "scan_circle", 0.2f }, Case { "rose_amt", 0.2f }, Case { "reduce", 0.2f } })
    {
        SCOPED_TRACE (c.param);
        auto* param = plugin->find_parameter (c.param);
        ASSERT_NE (param, nullptr);
        param->setValueNotifyingHost (c.start01);
        test::pump_messages (200);

        test::click (input, area_of ("scan_btn_click").getCentre());
        const auto dial = area_of ("scan_slider_" + juce::String (c.param));
        ASSERT_FALSE (dial.isEmpty());
        test::keep_screen (input, editor->getWidth(), editor->getHeight(), "scan_tab_bundle_" + juce::String (c.param));

        gestures.clear();
        const auto from = dial.getCentre();
        test::drag_line (input, from, from.translated (0, -60), 12);
        test::pump_messages (300);

        EXPECT_GT (param->getValue(), c.start01 + 0.05f) << "the dial at " << dial.toString();
        const auto index = juce::String (param->getParameterIndex());
        const juce::StringArray one_gesture { "begin " + index, "end " + index };
        EXPECT_EQ (gestures.get(), one_gesture) << gestures.get().joinIntoString (", ");
    }
}
