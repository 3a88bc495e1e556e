// The SCAN tab of the bundle's editor, as it ships, in a host's window: a drag on one of its dials,
// made through the X server, moves the host's parameter inside one gesture, and after the host has
// moved the parameter a short drag goes on from the host's value. Where the dial lies is
// read off an editor of the same size built in this process from the same layout text. Runs as a
// CTest case on a display of its own (e2e.OwnDisplay.ScanTabBundle).

#include "e2e/ShippedEditorBundle.h"

using namespace tessaron;

namespace
{

using ScanTabBundle = test::ShippedEditorBundle;

} // namespace

TEST_F (ScanTabBundle, ADragUpOnADialOfTheScanTabRaisesItsParameterInOneGesture)
{
    for (const auto* id : { "scan_circle", "rose_amt", "reduce" })
    {
        show_tab ("scan");
        keep_screen ("scan_tab_bundle_" + juce::String (id));
        expect_drag_raises_in_one_gesture (id, dial_area ("scan_slider_" + juce::String (id)));
    }
}

// The knob paints straight from its parameter, so its picture follows the host even where the
// binding no longer delivers the host's values to the slider. A drag starts from the slider's own
// value: after the host has moved the parameter, a short drag up must go on from there.
TEST_F (ScanTabBundle, AShortDragAfterTheHostMovedTheParameterGoesOnFromTheHostsValue)
{
    auto* param = plugin->find_parameter ("scan_circle");
    ASSERT_NE (param, nullptr);
    show_tab ("scan");
    const auto dial = dial_area ("scan_slider_scan_circle");
    ASSERT_FALSE (dial.isEmpty());

    param->setValueNotifyingHost (0.2f);
    test::pump_messages (300);
    param->setValueNotifyingHost (0.8f);
    test::pump_messages (300);

    drag_up (dial, 10);
    EXPECT_GE (param->getValue(), 0.8f) << "the drag went on from " << param->getValue() << ", not from the host's 0.8";
    EXPECT_LT (param->getValue(), 0.95f);
}
