// The LFO page of the bundle's editor as it ships, in a host's window: a click on its curve,
// made through the X server, adds a point, and the sound the LFO shapes follows the new curve in
// a render of the host's state. Runs as a CTest case on a display of its own
// (e2e.OwnDisplay.ShippedEditor).

#include "e2e/ShippedEditorBundle.h"

#include "modulation/ModulationRegistry.h"
#include "ui/pages/modulation/MSEGDisplay.h"

namespace lfo_curve_sound_test
{

using namespace tessaron;

namespace
{

using test::chunk_of;
using test::find_object;
using test::tree_of;

using test::stored_points;

int chunk_point_count (const juce::MemoryBlock& chunk)
{
    return test::curve_point_count (chunk);
}

float rms (const juce::AudioBuffer<float>& b, double from_s, double to_s, double rate)
{
    const int start = (int) (from_s * rate), end = juce::jmin (b.getNumSamples(), (int) (to_s * rate));
    return end > start ? b.getRMSLevel (0, start, end - start) : 0.0f;
}

class ShippedEditorLfoCurveSound : public test::ShippedEditorBundle
{
protected:
    void prepare() override
    {
        // The first universal source, an LFO, turns the voices' gain down by its value.
        give_sound ([] (TheModel& model) {
            // Over the init patch's plain saw, whose level the curve's gain shows.
            model.load_init_patch ({});
            test::pump_until ([&] { return ! model.is_loading(); }, 20000);
            model.modulation_registry->remove_all_modulations();
            model.modulation_registry->add_modulation ("UNI_1", "osc_gain", -0.5f);
        });

        // Its curve flat at the top, no grid, per voice, unipolar, at rate 1 (a cycle in 2 s).
        auto state = tree_of (plugin->get_chunk());
        auto uni = find_object (state, "UNI_1");
        ASSERT_TRUE (uni.isValid());
        uni.setProperty ("MSEG", stored_points ({ { 0, 1 }, { 1, 1 } }), nullptr);
        uni.setProperty ("SNAP", -1, nullptr);
        uni.setProperty ("VSNAP", -1, nullptr);
        plugin->set_chunk (chunk_of (state));
        for (const auto& [id, value] :
             { std::pair { "uni1_type", 0.0f }, std::pair { "cfo1_POLY", 1.0f }, std::pair { "cfo1_SYNC", 0.0f },
               std::pair { "cfo1_LOOPS", 1.0f }, std::pair { "cfo1_BIPOLAR", 0.0f } })
        {
            auto* p = plugin->find_parameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValue (value);
        }
        test::pump_messages (300);
        ASSERT_EQ (chunk_point_count (plugin->get_chunk()), 2);
    }

    /** A held note from a fresh instance that takes the host state: 2 s, a cycle of the LFO. */
    juce::AudioBuffer<float> render_fresh (const juce::MemoryBlock& state)
    {
        return test::render_fresh (state, test::held_note (48, 2.2), 2.0);
    }
};

TEST_F (ShippedEditorLfoCurveSound, APointClickedLowInTheMiddleOfTheCurveOpensTheGainThereInTheRenderedSound)
{
    // The LFO's page: a click on its label in the modulation row, and the map shows it too.
    test::click (input, area_of ("UNI_1_label").getCentre());
    map_ui().show_named ("UNI_1_tab");
    test::pump_messages (300);
    auto* curve = dynamic_cast<MSEGDisplay*> (
        first_in_map ([] (juce::Component& c) { return dynamic_cast<MSEGDisplay*> (&c) != nullptr; }));
    ASSERT_NE (curve, nullptr) << "the LFO page's curve editor on show";
    const auto flat = plugin->get_state();

    const auto at = map->getLocalPoint (curve, curve->to_pixel (0.5f, 0.1f)).roundToInt();
    test::click (input, at);
    keep_screen ("lfo_curve_sound_point_added");
    ASSERT_TRUE (test::pump_until ([&] { return chunk_point_count (plugin->get_chunk()) == 3; }, 3000))
        << "waited for the host state to hold the clicked point at " << at.toString();
    const auto dipped = plugin->get_state();

    // Flat at the top the LFO holds the gain down all through the cycle; with the dip the middle
    // of the cycle plays louder, and its ends as before.
    const double rate = 48000.0;
    const auto before = render_fresh (flat);
    const auto after = render_fresh (dipped);
    ASSERT_GT (before.getNumSamples(), 0);
    ASSERT_GT (after.getNumSamples(), 0);
    const float middle_before = rms (before, 0.9, 1.1, rate), middle_after = rms (after, 0.9, 1.1, rate);
    const float start_before = rms (before, 0.05, 0.15, rate), start_after = rms (after, 0.05, 0.15, rate);
    EXPECT_GT (middle_after, 0.005f);
    EXPECT_GT (middle_after, 4.0f * middle_before) << middle_before << " then " << middle_after;
    EXPECT_NEAR (start_after, start_before, 0.2f * start_before + 1.0e-4f);
}

} // namespace

} // namespace lfo_curve_sound_test
