// A plug-in with nothing in it but an editor of the instrument's size that fills itself with one
// colour. Opened idle in a host's window it costs only what the framework's window costs, so
// tessaron-render's idle figure for it is the floor under any editor's idle figure on the same
// machine and display (bench/whole/idle-floor.sh measures both side by side).

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

class BareEditor : public juce::AudioProcessorEditor
{
public:
    explicit BareEditor (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner)
    {
        setOpaque (true);
        setSize (1080, 800);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1c1d22)); }
};

class BareProcessor : public juce::AudioProcessor
{
public:
    BareProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "Bare editor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new BareEditor (*this); }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BareProcessor();
}
