#include "host/HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace tessaron::host
{

SteadyPlayHead::SteadyPlayHead (double sample_rate_, double bpm_) : sample_rate (sample_rate_), bpm (bpm_) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> SteadyPlayHead::getPosition() const
{
    PositionInfo info;
    const double seconds = (double) position / sample_rate;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (seconds * bpm / 60.0);
    info.setPpqPositionOfLastBarStart (std::floor (seconds * bpm / 60.0 / 4.0) * 4.0);
    info.setIsPlaying (true);
    return info;
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, double sample_rate,
                                                  int block_size, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "the bundle holds no VST3 plug-in: " + bundle.getFullPathName();
        return {};
    }

    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin());
    hosted->desc = *found.getFirst();
    hosted->rate = sample_rate;
    hosted->plugin = format.createInstanceFromDescription (hosted->desc, sample_rate, block_size, error);

    if (hosted->plugin == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be created";
        return {};
    }

    auto& p = *hosted->plugin;
    p.enableAllBuses();
    p.setRateAndBufferSizeDetails (sample_rate, block_size);
    hosted->playhead = std::make_unique<SteadyPlayHead> (sample_rate, 120.0);
    p.setPlayHead (hosted->playhead.get());
    p.prepareToPlay (sample_rate, block_size);
    hosted->prepared_block = block_size;
    return hosted;
}

HostedPlugin::~HostedPlugin()
{
    if (plugin != nullptr)
    {
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }
}

juce::AudioBuffer<float> HostedPlugin::render (const juce::MidiMessageSequence& sequence,
                                               double seconds, int block_size)
{
    jassert (block_size > 0);

    if (block_size > prepared_block)
    {
        plugin->releaseResources();
        plugin->prepareToPlay (rate, block_size);
        prepared_block = block_size;
    }

    const auto total = (int) std::llround (seconds * rate);
    const int channels = juce::jmax (2, plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    juce::AudioBuffer<float> block (channels, block_size);
    juce::MidiBuffer midi;
    int next_event = 0;

    for (int start = 0; start < total; start += block_size)
    {
        const int n = juce::jmin (block_size, total - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        midi.clear();

        const auto block_start = position + start;
        const auto block_end = block_start + n;

        while (next_event < sequence.getNumEvents())
        {
            const auto& message = sequence.getEventPointer (next_event)->message;
            const auto at = (juce::int64) std::llround (message.getTimeStamp() * rate);

            if (at >= block_end)
                break;

            midi.addEvent (message, (int) juce::jlimit<juce::int64> (0, n - 1, at - block_start));
            ++next_event;
        }

        playhead->set_position (block_start);
        plugin->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, juce::jmin (ch, channels - 1), 0, n);
    }

    position += total;
    return out;
}

juce::MemoryBlock HostedPlugin::get_state()
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void HostedPlugin::set_state (const juce::MemoryBlock& state)
{
    plugin->setStateInformation (state.getData(), (int) state.getSize());
}

juce::MidiMessageSequence built_in_phrase()
{
    // 120 bpm: an arpeggio of eighth notes, then a held four-note chord, then a release tail.
    juce::MidiMessageSequence seq;
    const double eighth = 0.25;
    const int arpeggio[] = { 48, 52, 55, 60, 64, 67, 72, 67 };
    const juce::uint8 velocities[] = { 100, 70, 85, 110, 75, 90, 120, 80 };

    for (int i = 0; i < 8; ++i)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, arpeggio[i], velocities[i]), i * eighth);
        seq.addEvent (juce::MidiMessage::noteOff (1, arpeggio[i]), (i + 0.9) * eighth);
    }

    for (int note : { 48, 55, 64, 71 })
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 96), 2.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, note), 4.0);
    }

    seq.updateMatchedPairs();
    return seq;
}

juce::MidiMessageSequence read_midi_file (const juce::File& file, juce::String& error)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;

    if (! in.openedOk() || ! midi.readFrom (in))
    {
        error = "not a readable MIDI file: " + file.getFullPathName();
        return {};
    }

    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);

    merged.sort();
    merged.updateMatchedPairs();
    return merged;
}

bool write_wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sample_rate,
                juce::String& error)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);

    if (! static_cast<juce::FileOutputStream&> (*stream).openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sample_rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot make a WAV writer for " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "writing failed: " + file.getFullPathName();
        return false;
    }

    return true;
}

} // namespace tessaron::host
