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
    for (const auto* id : { "scan_circle", "rose_amt", "reduce" })
    {
        show_tab ("scan");
        keep_screen ("scan_tab_bundle_" + juce::String (id));
        expect_drag_raises_in_one_gesture (id, dial_area ("scan_slider_" + juce::String (id)));
    }
}
