#include "plugin/PlaceholderProcessor.h"

namespace tessaron
{

PlaceholderProcessor::PlaceholderProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

void PlaceholderProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

bool PlaceholderProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.inputBuses.isEmpty()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

} // namespace tessaron

// The entry point the framework's VST3 client calls to make an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessaron::PlaceholderProcessor();
}
