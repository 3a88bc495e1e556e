// The oscillator page of the bundle's editor in a host's window: a click on the next button,
// made through the X server, loads the next factory wavetable into the host's state and the
// sound. Runs as a CTest case on a display of its own (e2e.OwnDisplay.OscBundle).

#include "InstrumentFixture.h"
#include "HostEditorWindow.h"

#include "support/MessageLoop.h"
#include "support/SampleFiles.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** The embedded layout text with the editor's own kit replaced by the next button filling the
    rows: read by the editor's development switch, so the button lies where the test knows. */
juce::String layout_with_next_button()
{
    return test::layout_with_editor_rows ("            NextBtn=wt_next\r\n");
}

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

class OscBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";
        ASSERT_TRUE (dev.folder.getChildFile ("Layout.cpp").replaceWithText (layout_with_next_button()));

        const auto wavetables = folders.factory.shared.folder.getChildFile ("Quorvale/Tessaron/WAVETABLES/BASIC");
        ASSERT_TRUE (write_pulse_table (wavetables.getChildFile ("Narrow Pulse.wav"), 0.1f));
        ASSERT_TRUE (write_pulse_table (wavetables.getChildFile ("Wide Pulse.wav"), 0.5f));

        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);

        // The development switch reads the layout about a second after the editor opens; the
        // button's press then reaches the page built on the new kit.
        ASSERT_TRUE (test::wait_for_development_layout (input, editor->getWidth())) << "the screen kept the shipped top row";
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    void click_centre() { test::click (input, { editor->getWidth() / 2, editor->getHeight() / 2 }); }

    /** The first note a fresh instance plays after taking the host state. */
    juce::AudioBuffer<float> render_fresh (const juce::MemoryBlock& state) { return test::render_fresh (state, test::held_note (48, 0.4), 0.5); }

    void keep_screen (const juce::String& name)
    {
        test::keep_screen (input, editor->getWidth(), editor->getHeight(), name);
    }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
};

} // namespace

TEST_F (OscBundle, AClickOnNextLoadsTheNextFactoryTableIntoTheHostStateAndTheSound)
{
    const auto start_state = plugin->get_state();
    ASSERT_FALSE (chunk_holds (plugin->get_chunk(), "Narrow Pulse.wav"));
    keep_screen ("osc_bundle_before");

    // The start patch's table is not in the factory folder: next begins at its first file.
    click_centre();
    ASSERT_TRUE (test::pump_until ([&] { return chunk_holds (plugin->get_chunk(), "Narrow Pulse.wav"); }, 5000));
    const auto narrow_state = plugin->get_state();

    click_centre();
    ASSERT_TRUE (test::pump_until ([&] { return chunk_holds (plugin->get_chunk(), "Wide Pulse.wav"); }, 5000));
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
