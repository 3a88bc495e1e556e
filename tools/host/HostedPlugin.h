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
    /** Whether the transport says it plays (it does from the start). */
    void set_playing (bool should_play) { playing = should_play; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sample_rate;
    double bpm;
    juce::int64 position = 0;
    bool playing = true;
};

/** A VST3 bundle loaded the way a host loads it: scanned through the framework's VST3 hosting,
    instantiated, its buses enabled, prepared, and driven block by block. */
class HostedPlugin
{
public:
    /** Loads the first plug-in class of the bundle. Returns null and fills error on failure. The
        bundle is scanned once in a process, and again once its code has changed, as a host keeps
        its list of known plug-ins: each load creates one instance, not a second for the scan.
        Where TESSARON_KNOWN_PLUGINS_DIR names a folder, the description a scan found is kept
        there for other processes (KnownPluginFile). */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double sample_rate, int block_size, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return desc; }
    double sample_rate() const { return rate; }

    /** Renders the sequence (time stamps in seconds from the start of this render) into a stereo
        buffer of the given length, cutting it into host blocks of block_size samples. The host's
        play position runs on from the previous render. */
    juce::AudioBuffer<float> render (const juce::MidiMessageSequence& sequence, double seconds, int block_size);

    /** Stops or starts the host's transport for the renders that follow. */
    void set_transport_playing (bool playing);

    /** The state as a host stores it: the framework's wrapper around the plug-in's chunk. */
    juce::MemoryBlock get_state();
    /** Hands a host state to the framework as a host does (anything but its wrapper is dropped). */
    void set_state (const juce::MemoryBlock& state);

    /** The plug-in's own chunk, taken out of the host state. */
    juce::MemoryBlock get_chunk();
    /** Gives the plug-in this chunk of its own, inside the wrapper the framework expects. */
    void set_chunk (const juce::MemoryBlock& chunk);

    /** Loads a host state (the framework's wrapper, as get_state() makes it) or the plug-in's own
        chunk (a host chunk or a preset file) from a file. False with an error when the file cannot
        be read, is neither, holds a tree of another kind than the instrument's state, or the
        instrument refused it (its state did not change). */
    bool load_state_file (const juce::File& file, juce::String& error);

    /** A hosted parameter by its VST3 id, by the plug-in's string id (which the framework's VST3
        client turns into that number), or by its name; null when there is none. */
    juce::AudioProcessorParameter* find_parameter (const juce::String& id_or_name);

private:
    HostedPlugin() = default;

    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<SteadyPlayHead> playhead;
    double rate = 48000.0;
    int prepared_block = 0;
    juce::int64 position = 0;
};

/** The VST3 id the framework's client gives a parameter of the given string id. */
juce::String vst3_parameter_id (const juce::String& param_id);

/** The framework's host state around a plug-in chunk: XML "VST3PluginState" with the chunk as
    base64 in "IComponent". */
juce::MemoryBlock wrap_component_chunk (const juce::MemoryBlock& chunk);

/** The plug-in's chunk out of a host state; false when the data is no such wrapper or holds none. */
bool unwrap_component_chunk (const juce::MemoryBlock& host_state, juce::MemoryBlock& chunk);

/** A short phrase of notes (an arpeggio, then a held chord) for renders without a MIDI file. */
juce::MidiMessageSequence built_in_phrase();

/** All tracks of a MIDI file merged, time stamps in seconds. Empty with an error on failure. */
juce::MidiMessageSequence read_midi_file (const juce::File& file, juce::String& error);

/** Writes a buffer as a 32-bit float WAV file. */
bool write_wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sample_rate, juce::String& error);

} // namespace tessaron::host
