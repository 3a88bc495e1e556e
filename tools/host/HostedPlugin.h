#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tessaron::host
{

/** A transport that plays from zero at a fixed tempo, as a host's timeline does while playing. */
class SteadyPlayHead final : public juce::AudioPlayHead
{
public:
    SteadyPlayHead (double sample_rate, double bpm);

    void set_position (juce::int64 sample) { position = sample; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sample_rate;
    double bpm;
    juce::int64 position = 0;
};

/** A VST3 bundle loaded the way a host loads it: scanned through the framework's VST3 hosting,
    instantiated, its buses enabled, prepared, and driven block by block. */
class HostedPlugin
{
public:
    /** Loads the first plug-in class of the bundle. Returns null and fills error on failure. */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sample_rate,
                                               int block_size, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return desc; }
    double sample_rate() const { return rate; }

    /** Renders the sequence (time stamps in seconds) into a stereo buffer of the given length,
        cutting it into host blocks of block_size samples. */
    juce::AudioBuffer<float> render (const juce::MidiMessageSequence& sequence,
                                     double seconds, int block_size);

    juce::MemoryBlock get_state();
    void set_state (const juce::MemoryBlock& state);

private:
    HostedPlugin() = default;

    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<SteadyPlayHead> playhead;
    double rate = 48000.0;
    int prepared_block = 0;
    juce::int64 position = 0;
};

/** A short phrase of notes (an arpeggio, then a held chord) for renders without a MIDI file. */
juce::MidiMessageSequence built_in_phrase();

/** All tracks of a MIDI file merged, time stamps in seconds. Empty with an error on failure. */
juce::MidiMessageSequence read_midi_file (const juce::File& file, juce::String& error);

/** Writes a buffer as a 32-bit float WAV file. */
bool write_wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sample_rate,
                juce::String& error);

} // namespace tessaron::host
