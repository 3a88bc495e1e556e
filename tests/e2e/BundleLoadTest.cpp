/*
 * Checks the built plug-in from the host's side: what a scan of the bundle reports, which buses it
 * offers, whether its sound depends on the block size and how large its editor opens. The scan
 * goes through JUCE's VST3 format directly, while the other tests load instances with load_bundle.
 * They assert the pointer again because the check inside load_bundle is non-fatal and lets the
 * test run on.
 */
#include "BundleFixture.h"

#include <cmath>

using namespace tessaron;

TEST (Bundle, HostFindsOneInstrumentWithMidiInAndAStereoOutput)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, test::built_bundle().getFullPathName());

    ASSERT_EQ (found.size(), 1);
    const auto& d = *found.getFirst();
    EXPECT_EQ (d.name, "Tessaron");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_TRUE (d.category.contains ("Instrument"));
}

TEST (Bundle, StereoInputIsRefused)
{
    auto plugin = test::load_bundle();
    ASSERT_NE (plugin, nullptr);
    auto& p = plugin->instance();

    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The output matches the layout in use, so the added input is what the refusal is about.
    juce::AudioProcessor::BusesLayout withInput;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    withInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (withInput));
}

// Whatever the engine plays, the host's block size must not change a single sample.
TEST (Bundle, OutputIsFiniteAndIndependentOfTheHostBlockSize)
{
    const auto phrase = host::built_in_phrase();
    juce::AudioBuffer<float> reference;

    for (int block : { 512, 1, 7, 32, 33, 4096 })
    {
        // A new instance for each size, so no voice or modulator state carries over between
        // renders.
        auto plugin = test::load_bundle (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        const auto out = plugin->render (phrase, 1.0, block);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "block " << block << " sample " << i;

        // The first size, 512, finds the reference empty and fills it; the later sizes are
        // compared with it.
        if (reference.getNumSamples() == 0)
        {
            reference.makeCopyOf (out);
            continue;
        }

        ASSERT_EQ (out.getNumSamples(), reference.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << "block " << block << " sample " << i;
    }
}

TEST (Bundle, TheHostGetsAnEditorOfTheLayoutsRatio)
{
    auto plugin = test::load_bundle();
    ASSERT_NE (plugin, nullptr);
    auto& p = plugin->instance();

    ASSERT_TRUE (p.hasEditor());
    // Declared after the plug-in and so destroyed before it, as an editor refers to its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    // 1080 / 800 = 1.35, the layout's ASPECT_RATIO.
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);
}
