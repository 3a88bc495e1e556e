/*
 * Loads a VST3 bundle into this process, plays MIDI sequences through it offline and moves its
 * state in and out, with helpers for MIDI input and WAV output. A load finds the bundle's
 * description, creates the instance, gives it a play head and prepares it, so a HostedPlugin that
 * load returns is ready to render. Rendering cuts a sequence into blocks and moves the play head
 * before each one, and the position carries over from one render to the next. State travels either
 * as the host's XML wrapper or as the bare chunk inside it; wrap_component_chunk and
 * unwrap_component_chunk convert between the two.
 */
#include "host/HostedPlugin.h"

#include "host/KnownPluginFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <mutex>
#include <optional>

namespace tessaron::host
{

namespace
{

/** The bundle's description as a scan finds it, kept as a host keeps its list of known plug-ins:
    the scan creates an instance of its own to read the buses, so it runs once per bundle and
    again only once the bundle's code has changed. Kept in memory for the process, and across
    processes in the folder TESSARON_KNOWN_PLUGINS_DIR names (KnownPluginFile). Empty when the
    bundle holds no plug-in. */
std::optional<juce::PluginDescription> scanned_description (juce::VST3PluginFormat& format, const juce::File& bundle)
{
    // One remembered scan. The map is indexed by path, and the key tells whether the bundle at
    // that path is still the one described.
    struct Known
    {
        juce::String key;
        juce::PluginDescription description;
    };
    static std::mutex lock;
    static std::map<juce::String, Known> known;

    const auto path = bundle.getFullPathName();
    const auto key = KnownPluginFile::key_of (bundle);
    // Held through the scan as well as the lookup, so two threads asking for the same bundle scan
    // it once; loads of other bundles wait meanwhile.
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = known.find (path); it != known.end() && it->second.key == key)
        return it->second.description;

    const auto description = describe_bundle (format, bundle, KnownPluginFile::folder_from_environment());
    if (! description.has_value())
    {
        // A failure is not remembered: the stale entry goes and the next call describes the bundle
        // again.
        known.erase (path);
        return std::nullopt;
    }
    known[path] = { key, *description };
    return description;
}

} // namespace

SteadyPlayHead::SteadyPlayHead (double sample_rate_, double bpm_)
    : sample_rate (sample_rate_),
      bpm (bpm_)
{
}

// Everything is derived from the sample position, so tempo, seconds and beats cannot drift apart.
// At 48000 Hz and 120 bpm, sample 120000 is 2.5 s, or 5 quarter notes; with 4 quarters to a 4/4
// bar the last bar starts at floor (5 / 4) * 4 = 4.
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
    info.setIsPlaying (playing);
    return info;
}

// Returns null with `error` set on failure. The bundle is checked first, then its description,
// then the instance, so the message names the step that failed.
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, double sample_rate, int block_size,
                                                  juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    const auto description = scanned_description (format, bundle);
    if (! description.has_value())
    {
        error = "the bundle holds no VST3 plug-in: " + bundle.getFullPathName();
        return {};
    }

    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin());
    hosted->desc = *description;
    hosted->rate = sample_rate;
    hosted->plugin = format.createInstanceFromDescription (hosted->desc, sample_rate, block_size, error);

    if (hosted->plugin == nullptr)
    {
        // The framework's own message is kept when it gave one.
        if (error.isEmpty())
            error = "the plug-in could not be created";
        return {};
    }

    auto& p = *hosted->plugin;
    // The bus layout has to be settled before prepareToPlay, and render sizes its block from the
    // resulting output channel count.
    p.enableAllBuses();
    p.setRateAndBufferSizeDetails (sample_rate, block_size);
    hosted->playhead = std::make_unique<SteadyPlayHead> (sample_rate, 120.0);
    // The plug-in gets a bare pointer; `hosted` owns the play head and the destructor takes the
    // pointer back.
    p.setPlayHead (hosted->playhead.get());
    p.prepareToPlay (sample_rate, block_size);
    hosted->prepared_block = block_size;
    return hosted;
}

void HostedPlugin::set_transport_playing (bool playing)
{
    if (playhead != nullptr)
        playhead->set_playing (playing);
}

// A load that failed to create an instance also ends here, with `plugin` still null.
HostedPlugin::~HostedPlugin()
{
    if (plugin != nullptr)
    {
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }
}

// Returns a stereo buffer of `seconds` at the loaded rate. The plug-in is not reset in between, so
// voices and tails still sounding at the end of one render continue into the next.
juce::AudioBuffer<float> HostedPlugin::render (const juce::MidiMessageSequence& sequence, double seconds, int block_size)
{
    jassert (block_size > 0);

    // The prepared size is an upper limit for processBlock: smaller blocks need nothing, a larger
    // one needs a new prepare. The limit only grows.
    if (block_size > prepared_block)
    {
        plugin->releaseResources();
        plugin->prepareToPlay (rate, block_size);
        prepared_block = block_size;
    }

    const auto total = (int) std::llround (seconds * rate);
    // At least two channels, so the copy to the stereo result can read channels 0 and 1 of a mono
    // plug-in too. Outputs past the second are rendered but not returned.
    const int channels = juce::jmax (2, plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    juce::AudioBuffer<float> block (channels, block_size);
    juce::MidiBuffer midi;
    int next_event = 0;

    for (int start = 0; start < total; start += block_size)
    {
        // The last block takes what is left: 1000 samples in blocks of 512 run as 512 and 488.
        const int n = juce::jmin (block_size, total - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        midi.clear();

        // The sequence's times count from the start of this render; the host's position runs on
        // across renders.
        const auto block_start = (juce::int64) start;
        const auto block_end = block_start + n;

        // Walks the sequence once across all blocks, which needs its events in time order. Events
        // at or past the end of the render are not sent, so a note-off there leaves its note held.
        while (next_event < sequence.getNumEvents())
        {
            const auto& message = sequence.getEventPointer (next_event)->message;
            const auto at = (juce::int64) std::llround (message.getTimeStamp() * rate);

            if (at >= block_end)
                break;

            // Turns the time into an offset within the block. At 48000 Hz in blocks of 512, an
            // event at 0.25 s is sample 12000, in the block starting at 11776, at offset 224. The
            // lower limit puts events with negative times on the first sample.
            midi.addEvent (message, (int) juce::jlimit<juce::int64> (0, n - 1, at - block_start));
            ++next_event;
        }

        playhead->set_position (position + start);
        plugin->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, juce::jmin (ch, channels - 1), 0, n);
    }

    // The position moves on whether or not the transport is playing.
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

// Empty when the plug-in's state is not in the host wrapper, since the result of the unwrapping is
// not passed on.
juce::MemoryBlock HostedPlugin::get_chunk()
{
    juce::MemoryBlock chunk;
    unwrap_component_chunk (get_state(), chunk);
    return chunk;
}

void HostedPlugin::set_chunk (const juce::MemoryBlock& chunk)
{
    set_state (wrap_component_chunk (chunk));
}

namespace
{

constexpr const char* host_state_tag = "VST3PluginState";
constexpr const char* component_tag = "IComponent";

/** The type of the tree a plug-in chunk holds, read without parsing the rest: the tag of the
    framework's XML wrapper, or the first string of its binary tree stream. Empty when neither. */
juce::String tree_type_of (const juce::MemoryBlock& chunk)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        return xml->getTagName();

    const auto* bytes = static_cast<const char*> (chunk.getData());
    // The type must end with a zero byte within the first 256 bytes, which bounds the search on
    // arbitrary data.
    const auto limit = std::min<size_t> (chunk.getSize(), 256);
    for (size_t i = 0; i < limit; ++i)
    {
        if (bytes[i] != 0)
            continue;

        // A tree's type is an identifier: anything else is not a tree stream.
        const auto type = juce::String::fromUTF8 (bytes, (int) i);
        // A zero as the very first byte gives an empty name, which is not a valid identifier
        // either.
        return juce::Identifier::isValidIdentifier (type) ? type : juce::String();
    }

    return {};
}

} // namespace

// Checks the file before touching the instrument: until set_chunk runs, each failure leaves its
// state alone.
bool HostedPlugin::load_state_file (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        error = "cannot read " + path;
        return false;
    }

    if (data.isEmpty())
    {
        error = path + " is empty";
        return false;
    }

    // A host state holds the chunk in the framework's wrapper; anything else is taken for the
    // plug-in's own chunk (a host chunk written by the instrument, or a preset file).
    juce::MemoryBlock chunk;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    if (xml != nullptr && xml->hasTagName (host_state_tag))
    {
        if (! unwrap_component_chunk (data, chunk))
        {
            error = path + " is a host state without the instrument's chunk";
            return false;
        }
    }
    else
    {
        chunk = data;
    }

    // Serves twice: its tree type is what the file must match, and its bytes show afterwards
    // whether the state changed.
    const auto before = get_chunk();
    const auto expected = tree_type_of (before);
    const auto found = tree_type_of (chunk);

    if (found.isEmpty())
    {
        error = path + " is neither a host state nor a preset file";
        return false;
    }

    // An instrument whose own chunk has no recognisable type cannot be compared, so the file goes
    // through to it.
    if (expected.isNotEmpty() && found != expected)
    {
        error = path + " holds a '" + found + "' tree, not the instrument's state ('" + expected + "')";
        return false;
    }

    set_chunk (chunk);

    // The framework's hosting reports nothing back; a state the instrument refused leaves its own
    // exactly as it was.
    if (get_chunk() == before && chunk != before)
    {
        error = "the instrument refused " + path;
        return false;
    }

    return true;
}

// Accepts the string id, its hashed VST3 number or the displayed name. Ids are tried on all
// parameters before any name, so an id match wins over an earlier parameter with that name. Null
// when nothing matches.
juce::AudioProcessorParameter* HostedPlugin::find_parameter (const juce::String& id_or_name)
{
    const auto numeric = vst3_parameter_id (id_or_name);

    for (auto* param : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID() == id_or_name || hosted->getParameterID() == numeric)
                return param;

    for (auto* param : plugin->getParameters())
        if (param->getName (1024) == id_or_name)
            return param;

    return nullptr;
}

juce::String vst3_parameter_id (const juce::String& param_id)
{
    // As the framework's VST3 client numbers parameters: the hash of the string id with the top
    // bit cleared (some hosts refuse negative ids).
    const auto hash = (juce::uint32) param_id.hashCode() & 0x7fffffffu;
    // The cast to unsigned makes the result print as a positive decimal: a hash of -1 becomes
    // 2147483647.
    return juce::String (hash);
}

juce::MemoryBlock wrap_component_chunk (const juce::MemoryBlock& chunk)
{
    juce::XmlElement state (host_state_tag);
    // This is the framework's own base64 form, with the byte count in front, so only its
    // fromBase64Encoding reads it back.
    state.createNewChildElement (component_tag)->addTextElement (chunk.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}

bool unwrap_component_chunk (const juce::MemoryBlock& host_state, juce::MemoryBlock& chunk)
{
    // Cleared before the input is read, so a missing wrapper or component leaves `chunk` empty,
    // and the two arguments must be different objects.
    chunk.reset();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (host_state.getData(), (int) host_state.getSize());
    if (xml == nullptr || ! xml->hasTagName (host_state_tag))
        return false;

    auto* component = xml->getChildByName (component_tag);
    return component != nullptr && chunk.fromBase64Encoding (component->getAllSubText()) && ! chunk.isEmpty();
}

juce::MidiMessageSequence built_in_phrase()
{
    // 120 bpm: an arpeggio of eighth notes, then a held four-note chord, then a release tail.
    juce::MidiMessageSequence seq;
    const double eighth = 0.25;
    const int arpeggio[] = { 48, 52, 55, 60, 64, 67, 72, 67 };
    // As uint8 these are MIDI velocities from 0 to 127; the float overload of noteOn takes 0 to 1.
    const juce::uint8 velocities[] = { 100, 70, 85, 110, 75, 90, 120, 80 };

    for (int i = 0; i < 8; ++i)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, arpeggio[i], velocities[i]), i * eighth);
        // Each note lasts 0.225 s of its 0.25 s step; the last ends at 1.975 s, just before the
        // chord.
        seq.addEvent (juce::MidiMessage::noteOff (1, arpeggio[i]), (i + 0.9) * eighth);
    }

    for (int note : { 48, 55, 64, 71 })
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 96), 2.0);
        // The chord is released at 4 s, so a render has to run longer to include the release.
        seq.addEvent (juce::MidiMessage::noteOff (1, note), 4.0);
    }

    seq.updateMatchedPairs();
    return seq;
}

// An empty sequence can also come from a valid file without events; only `error` tells the two
// apart.
juce::MidiMessageSequence read_midi_file (const juce::File& file, juce::String& error)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;

    if (! in.openedOk() || ! midi.readFrom (in))
    {
        error = "not a readable MIDI file: " + file.getFullPathName();
        return {};
    }

    // Done before merging, while the file still has its time base and tempo events; render expects
    // seconds.
    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);

    merged.sort();
    merged.updateMatchedPairs();
    return merged;
}

bool write_wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sample_rate, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);

    if (! static_cast<juce::FileOutputStream&> (*stream).openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // With 32 bits the framework writes float samples, so peaks above 1 are not clipped. The
    // writer takes the stream over only on success; until the release below, `stream` still frees
    // it.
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
