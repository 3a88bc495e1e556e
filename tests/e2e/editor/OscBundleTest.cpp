// The oscillator page of the bundle's editor as it ships, in a host's window: a click on the
// wavetable's next button, made through the X server, loads the next factory wavetable into the
// host's state and the sound. Runs as a CTest case on a display of its own (e2e.OwnDisplay.OscBundle).

#include "e2e/ShippedEditorBundle.h"

#include "support/SampleFiles.h"

using namespace tessaron;

namespace
{

/** One table of four frames of 2048 samples: a pulse whose width is the given fraction. */
bool write_pulse_table (const juce::File& file, float width)
{
    return test::write_mono_wav (file, 4 * 2048, 48000.0,
                                 [width] (int i) { return (float) (i % 2048) < width * 2048.0f ? 0.7f : -0.7f; });
}

bool chunk_holds (const juce::MemoryBlock& chunk, const juce::String& text)
{
    const std::string bytes (static_cast<const char*> (chunk.getData()), chunk.getSize());
    return bytes.find (text.toStdString()) != std::string::npos;
}

double difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double d = a.getSample (c, i) - b.getSample (c, i);
            sum += d * d;
        }
    return std::sqrt (sum / (2.0 * a.getNumSamples()));
}

class OscBundle : public test::ShippedEditorBundle
{
protected:
    void before_load() override
    {
        const auto wavetables = folders.factory.shared.folder.getChildFile ("Quorvale/Tessaron/WAVETABLES/BASIC");
        ASSERT_TRUE (write_pulse_table (wavetables.getChildFile ("Narrow Pulse.wav"), 0.1f));
        ASSERT_TRUE (write_pulse_table (wavetables.getChildFile ("Wide Pulse.wav"), 0.5f));
    }

    /** The init patch's plain sound, where one table sounds apart from another. */
    void prepare() override
    {
        juce::String error;
        ASSERT_TRUE (plugin->load_state_file (folders.factory.factory_presets().getChildFile ("INIT.tessaron"), error)) << error;
        test::pump_messages (400);
    }

    /** The first note a fresh instance plays after taking the host state. */
    juce::AudioBuffer<float> render_fresh (const juce::MemoryBlock& state)
    {
        return test::render_fresh (state, test::held_note (48, 0.4), 0.5);
    }
};

} // namespace

TEST_F (OscBundle, AClickOnNextLoadsTheNextFactoryTableIntoTheHostStateAndTheSound)
{
    const auto start_state = plugin->get_state();
    ASSERT_FALSE (chunk_holds (plugin->get_chunk(), "Narrow Pulse.wav"));
    keep_screen ("osc_bundle_before");

    // The start patch's table is not in the factory folder: next begins at its first file.
    const auto next = area_of ("wt_next").getCentre();
    test::click (input, next);
    ASSERT_TRUE (test::pump_until ([&] { return chunk_holds (plugin->get_chunk(), "Narrow Pulse.wav"); }, 5000))
        << "waited for the host state to hold the first factory table after a click at " << next.toString();
    const auto narrow_state = plugin->get_state();

    test::click (input, next);
    ASSERT_TRUE (test::pump_until ([&] { return chunk_holds (plugin->get_chunk(), "Wide Pulse.wav"); }, 5000))
        << "waited for the host state to hold the second factory table";
    EXPECT_FALSE (chunk_holds (plugin->get_chunk(), "Narrow Pulse.wav"));
    const auto wide_state = plugin->get_state();
    keep_screen ("osc_bundle_after");

    // Each host state, given to a fresh instance, plays its own table: the same state twice
    // renders alike, the three states render apart.
    const auto start = render_fresh (start_state);
    const auto baseline = difference (render_fresh (start_state), start);
    const auto narrow = render_fresh (narrow_state);
    const auto wide = render_fresh (wide_state);
    EXPECT_LT (baseline, 1.0e-4);
    EXPECT_GT (difference (narrow, start), 0.01) << baseline;
    EXPECT_GT (difference (wide, narrow), 0.01) << baseline;
}

TEST_F (OscBundle, ADragUpOnADialOfTheOscillatorRowsRaisesItsParameterInOneGesture)
{
    for (const auto& [dial, param] : { std::pair { "scan_x", "scan_x" }, std::pair { "spread_tune", "spread_tune" },
                                       std::pair { "path_rate_slider", "path_rate" } })
        expect_drag_raises_in_one_gesture (param, dial_area (dial));
}

// GLISS is a switch: a press on it in the host's window turns glide on in the host's state, a
// second press turns it off, and it looks different on and off (its name and frame lit while on).
TEST_F (OscBundle, APressOnGlissTurnsGlideOnAndOffAndTheSwitchShowsWhich)
{
    auto* gliss = plugin->find_parameter ("porta_mode");
    ASSERT_NE (gliss, nullptr);
    gliss->setValueNotifyingHost (0.0f);
    test::settle_screen (input, 300);

    const auto area = area_of ("porta_mode");
    ASSERT_FALSE (area.isEmpty());
    // Read with the pointer away, so the switch's hover look plays no part.
    const auto grab = [&] {
        input.move (area.getRight() + 200, area.getBottom() + 200);
        input.flush();
        test::settle_screen (input, 200);
        return input.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    };
    const auto off = grab();

    gestures.clear();
    test::click (input, area.getCentre());
    EXPECT_EQ (gliss->getValue(), 1.0f) << "a press at " << area.getCentre().toString() << " turns glide on";
    const auto index = juce::String (gliss->getParameterIndex());
    EXPECT_EQ (gestures.get(), juce::StringArray ("begin " + index, "end " + index)) << gestures.get().joinIntoString (", ");
    const auto on = grab();
    EXPECT_GT (test::differing (off, on), (size_t) area.getHeight()) << "the switch looks the same on and off";

    test::click (input, area.getCentre());
    EXPECT_EQ (gliss->getValue(), 0.0f) << "a second press turns glide off";
    EXPECT_LT (test::differing (off, grab()), (size_t) area.getHeight()) << "off again, it looks as it did";
}
