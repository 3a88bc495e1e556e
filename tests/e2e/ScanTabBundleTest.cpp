// The SCAN tab of the bundle's editor, as it ships, in a host's window: a drag on one of its dials,
// made through the X server, moves the host's parameter inside one gesture. Where the dial lies is
// read off an editor of the same size built in this process from the same layout text. Runs as a
// CTest case on a display of its own (e2e.OwnDisplay.ScanTabBundle).

#include "ShippedEditorBundle.h"

using namespace tessaron;

namespace
{

using ScanTabBundle = test::ShippedEditorBundle;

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
