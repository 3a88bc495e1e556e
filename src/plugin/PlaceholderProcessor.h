#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessaron
{

/** PLACEHOLDER until the real processor lands: a silent instrument with the product's bus
    layout, so that the bundle can be built and loaded from the first day. It is not the
    instrument and makes no sound. */
class PlaceholderProcessor final : public juce::AudioProcessor
{
public:
    PlaceholderProcessor();

    const juce::String getName() const override { return "Tessaron"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "USE PRESET CHOOSER IN PLUGIN"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace tessaron
