// The sequencer's gate cells in the bundle's editor as it ships, in a host's window, clicked
// through the X server. Runs as a CTest case on a display of its own (e2e.OwnDisplay.ShippedEditor).

#include "e2e/ShippedEditorBundle.h"

#include "ui/pages/sequencer/SequencerWidget.h"

using namespace tessaron;

namespace
{

class ShippedEditorGates : public test::ShippedEditorBundle
{
protected:
    juce::Rectangle<int> gate_area (int n)
    {
        auto* panel = dynamic_cast<SequencerWidget*> (
            first_in_map ([] (juce::Component& c) { return dynamic_cast<SequencerWidget*> (&c) != nullptr; }));
        if (panel == nullptr)
            return {};
        return area_of (panel->kit->find_component ("slider_mod_duration_step_" + juce::String (n)));
    }

    float gate (int n) { return plugin->find_parameter ("seq_dura" + juce::String (n))->getValue(); }
};

// A click on each of the sixteen gate cells, a quarter or three quarters along it in turn, sets
// that gate where the click landed (the bar fills from the left), redraws the cell, and is one
// undo step: sixteen presses of UNDO take the gates back to where they were, last cell first.
TEST_F (ShippedEditorGates, EveryGateCellTakesAClickAsOneEditWhereItLands)
{
    show_tab ("seq");
    test::pump_messages (300);
    std::vector<float> before;
    for (int n = 1; n <= 16; ++n)
    {
        ASSERT_NE (plugin->find_parameter ("seq_dura" + juce::String (n)), nullptr) << n;
        before.push_back (gate (n));
    }

    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE ("gate " + juce::String (n));
        const auto area = gate_area (n);
        ASSERT_FALSE (area.isEmpty());
        const float along = n % 2 == 1 ? 0.25f : 0.75f;
        const auto at = juce::Point<int> (area.getX() + juce::roundToInt (along * (float) area.getWidth()), area.getCentreY());
        const auto pixels_before = input.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        test::click (input, at);
        test::settle_screen (input, 100);
        EXPECT_NEAR (gate (n), along, 0.04f) << "a click at " << at.toString() << " in " << area.toString();
        const auto pixels_after = input.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        EXPECT_GT (test::differing (pixels_before, pixels_after), (size_t) area.getHeight() * 4) << "the cell redrawn";
    }
    keep_screen ("gate_cells_clicked");

    for (int n = 16; n >= 1; --n)
    {
        test::click (input, area_of ("undo").getCentre());
        EXPECT_NEAR (gate (n), before[(size_t) n - 1], 0.001f) << "one UNDO takes gate " << n << " back";
        if (n > 1)
        {
            EXPECT_NEAR (gate (n - 1), n % 2 == 0 ? 0.25f : 0.75f, 0.04f) << "and leaves gate " << n - 1;
        }
    }
}

} // namespace
