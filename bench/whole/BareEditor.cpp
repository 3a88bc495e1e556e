// A plug-in with nothing in it but an editor of the instrument's size that fills itself with one
// colour. Opened idle in a host's window it costs only what the framework's window costs, so
// tessaron-render's idle figure for it is the floor under any editor's idle figure on the same
// machine and display (bench/whole/idle-floor.sh measures both side by side).

#include "support/SilentProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

class BareEditor : public juce::AudioProcessorEditor
{
public:
    explicit BareEditor (juce::AudioProcessor& owner)
        : juce::AudioProcessorEditor (owner)
    {
        setOpaque (true);
        setSize (1080, 800);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1c1d22)); }
};

/** The suite's silent processor with the editor above, clearing what it is given. */
struct BareProcessor : tessaron::test::SilentProcessor
{
    const juce::String getName() const override { return "Bare editor"; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new BareEditor (*this); }
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BareProcessor();
}
