#include "e2e/BundleFixture.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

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
        auto plugin = test::load_bundle (48000.0, block);
        ASSERT_NE (plugin, nullptr);
        const auto out = plugin->render (phrase, 1.0, block);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << "block " << block << " sample " << i;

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
    // A log of its own: other tests' instances write to the shared one and trim it when they start.
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    auto plugin = test::load_bundle();
    ASSERT_NE (plugin, nullptr);
    auto& p = plugin->instance();

    // The framework's wrapper sizes the editor for real before the host sees it, so the first
    // size shows only in the plug-in's log (which the bundle writes to the user data folder).
    const auto log_file = juce::File (juce::SystemStats::getEnvironmentVariable ("TESSARON_USER_DATA_DIR", {}))
                              .getChildFile ("Quorvale")
                              .getChildFile ("Tessaron_logfile.txt");
    const auto log_start = log_file.getSize();

    ASSERT_TRUE (p.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 800);

    const auto first_sizes = [&] {
        juce::FileInputStream in (log_file);
        in.setPosition (log_start);
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (in.readEntireStreamAsString()))
            if (line.contains ("set_plugin_dim (inital): setSize"))
                found.add (line.fromFirstOccurrenceOf ("setSize ", false, false));
        return found;
    };
    // The framework's hosting makes an editor for hasEditor() too: every first size counts.
    ASSERT_TRUE (test::pump_until ([&] { return first_sizes().size() >= 2; }, 30000));
    for (const auto& size : first_sizes())
        EXPECT_EQ (size, "w=1080 h=800");
}

// A VST3 host's hasEditor() makes an editor through the framework's wrapper and destroys it
// at once: it is sized, but builds neither its layouts nor its pages (each of which writes its
// first lines to the plug-in's log).
TEST (Bundle, TheEditorMadeForHasEditorBuildsNoLayoutAndNoPages)
{
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    auto plugin = test::load_bundle();
    ASSERT_NE (plugin, nullptr);

    const auto log_file = user.folder.getChildFile ("Quorvale").getChildFile ("Tessaron_logfile.txt");
    const auto log_start = log_file.getSize();
    const auto lines_since_start = [&] {
        juce::FileInputStream in (log_file);
        in.setPosition (log_start);
        return juce::StringArray::fromLines (in.readEntireStreamAsString());
    };
    const auto count = [] (const juce::StringArray& lines, const char* text) {
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    };

    ASSERT_TRUE (plugin->instance().hasEditor());
    ASSERT_TRUE (test::pump_until ([&] { return count (lines_since_start(), "TheUi dtor") >= 1; }, 30000))
        << "waited 30 s for the editor of hasEditor() to be destroyed:\n"
        << lines_since_start().joinIntoString ("\n");
    test::pump_messages (200);

    const auto lines = lines_since_start();
    EXPECT_EQ (count (lines, "TheUi ctor"), 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (count (lines, "set_plugin_dim: setSize w=1080 h=800"), 1) << "not sized as a shown editor is";
    EXPECT_EQ (count (lines, "ogl_master"), 0) << "the master layout was built:\n" << lines.joinIntoString ("\n");
    EXPECT_EQ (count (lines, "MainTabUix"), 0) << "the pages were built:\n" << lines.joinIntoString ("\n");
}
