#include "engine/Synth.h"

#include "modulation/ModSrcProvider.h"

namespace tessaron
{

Synth::Synth (int num_voices_, int block_length_, std::shared_ptr<ModSrcProvider> mod_sources_,
              std::shared_ptr<ParamRegistry> params_, std::shared_ptr<Playhead> playhead_)
    : num_voices (num_voices_),
      mod_sources (std::move (mod_sources_)),
      block_length (block_length_),
      params (std::move (params_)),
      playhead (std::move (playhead_)),
      mono_state (num_voices_)
{
    voice_list.ensureStorageAllocated (num_voices);

    shared.synth = this;
    shared.mono = &mono_state;
    shared.sources = mod_sources.get();
    shared.params = params.get();
    shared.voices = &voice_list;

    // Pressure and timbre follow every note of a channel, not only its latest one.
    setPressureTrackingMode (juce::MPEInstrument::allNotesOnChannel);
    setTimbreTrackingMode (juce::MPEInstrument::allNotesOnChannel);

    // Registered before any audio runs and kept until the end, so the tracker's listener list
    // never changes under the audio thread; a display attaches to the feed instead.
    instrument.addListener (&note_feed);

    // Every event plays at its own sample: a piece may be as short as one sample, since the
    // modulation moves on with the grid, not with the pieces.
    setMinimumRenderingSubdivisionSize (1, true);
}

Synth::~Synth()
{
    instrument.removeListener (&note_feed);

    // The voices point into this synthesiser's shared record: they go while it still exists.
    clearVoices();
    voice_list.clearQuick();
}

void Synth::render (StereoBuffer& out, const juce::MidiBuffer& midi, int n)
{
    if (n <= 0)
        return;

    catch_up_rested_sources();
    out.clear (n);

    if (track_channel_expression)
        expression.process (midi, n);

    prepare_sub_block (out, midi, n);

    float* channels[] = { out.l, out.r };
    juce::AudioBuffer<float> view (channels, 2, n);
    renderNextBlock (view, midi, 0, n);

    finish_sub_block (out, midi, n);
}

void Synth::advance_at_rest (int n)
{
    for (int start = 0; start < n;)
    {
        const int piece = std::min (kSubBlockSize - shared.grid_phase, n - start);
        // Nothing audible reads the global sources while the instance rests: whole grid cells of
        // rest move them on in one step at the end of each display period (when the displays
        // take their values) and before anything reads them after the rest, unless a source
        // steps only cell by cell, or the piece at rest reads their modulation (asked as a
        // stretch begins: what the host changes within one takes effect at its end). A cell cut
        // into pieces takes the exact steps.
        if (shared.grid_phase == 0 && piece == kSubBlockSize && mod_sources != nullptr
            && (rested_sources > 0 || (mod_sources->can_skip_global() && ! piece_at_rest_reads_modulation())))
        {
            rested_sources += piece;
            advance_piece_at_rest (piece);
            if (rested_sources >= mod_sources->samples_until_display())
                catch_up_rested_sources();
            start += piece;
            continue;
        }
        catch_up_rested_sources();
        open_grid_cell();
        advance_piece_at_rest (piece);
        close_piece (piece);
        start += piece;
    }
}

void Synth::open_grid_cell()
{
    // The global modulation moves on by the whole cell at its start, as it would for a cell
    // rendered in one piece, and stands still for the cell's later pieces.
    if (shared.grid_phase != 0)
        return;
    if (mod_sources != nullptr)
        mod_sources->process_global (kSubBlockSize);
    if (params != nullptr)
        params->advance_global (kSubBlockSize);
}

void Synth::close_piece (int n)
{
    shared.grid_phase = (shared.grid_phase + n) % kSubBlockSize;
    if (shared.grid_phase == 0 && mod_sources != nullptr)
        mod_sources->post_process_global (kSubBlockSize);
}

void Synth::catch_up_rested_sources()
{
    if (rested_sources <= 0)
        return;
    const int n = rested_sources;
    rested_sources = 0;
    if (mod_sources != nullptr)
        mod_sources->skip_global (n);
    // The offsets are taken from the sources as they stand at the stretch's end, as the last of
    // its cells took them.
    if (params != nullptr)
        params->advance_global (n);
}

void Synth::add_voice (Voice* voice)
{
    if (voice == nullptr)
        return;

    if (! addVoice (voice))
        return;

    voice->set_index (voice_list.size());
    voice_list.add (voice);
    on_voice_added (voice);
}

void Synth::set_sample_rate (double rate)
{
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    setCurrentPlaybackSampleRate (rate);
    expression.set_sample_rate (rate);
    prepare (rate);

    if (mod_sources != nullptr)
        mod_sources->set_sample_rate (rate);

    for (auto* voice : voice_list)
        voice->prepare (rate);
}

void Synth::set_tuning (float a4)
{
    if (a4 == shared.a4_frequency)
        return;

    shared.a4_frequency = a4;
    push_tuning (a4);
}

void Synth::handleMidiEvent (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int status = message.getRawDataSize() > 0 ? data[0] : 0;

    if ((status & 0xF0) == 0xE0 && message.getRawDataSize() >= 3)
    {
        const int channel = (status & 0x0F) + 1;
        const float bend = juce::jlimit (-1.0f, 1.0f, (float) (((data[2] << 7) | data[1]) - 8192) / 8192.0f);
        shared.channel_bend[(size_t) channel] = bend;

        if (channel == 1 && mod_sources != nullptr)
            mod_sources->pitch_wheel_changed (bend);
    }
    else if (message.isResetAllControllers())
        reset_channel_bends (message.getChannel());

    MpeSynthBase::handleMidiEvent (message);
}

void Synth::reset_channel_bends (int channel)
{
    // The bends the reset returns to the centre: in MPE mode a zone's master channel resets the
    // zone, a member channel itself; in legacy mode the message's own channel.
    const auto& layout = instrument.getZoneLayout();
    const auto lower = layout.getLowerZone(), upper = layout.getUpperZone();
    const bool mpe = ! instrument.isLegacyModeEnabled();
    const bool lower_master = mpe && lower.isActive() && channel == lower.getMasterChannel();
    const bool upper_master = mpe && upper.isActive() && channel == upper.getMasterChannel();

    for (int c = 1; c <= 16; ++c)
        if (c == channel || (lower_master && lower.isUsing (c)) || (upper_master && upper.isUsing (c)))
        {
            shared.channel_bend[(size_t) c] = 0.0f;
            if (c == 1 && mod_sources != nullptr)
                mod_sources->pitch_wheel_changed (0.0f);
        }
}

void Synth::handleController (int channel, int controller, int value)
{
    if (mod_sources == nullptr)
        return;

    mod_sources->controller_changed (channel, controller, value);

    // Reset All Controllers: the sources that follow a controller the reset names take its rest
    // value (the wheel and the pedals down to 0, expression up to 127); the others keep theirs.
    if (controller == 121)
        for (const auto& [number, rest] : { std::pair { 1, 0 }, { 11, 127 }, { 64, 0 }, { 65, 0 }, { 66, 0 }, { 67, 0 } })
            mod_sources->controller_changed (channel, number, rest);
}

void Synth::renderNextSubBlock (juce::AudioBuffer<float>& output, int start, int n)
{
    // The buses hold one sub-block: a piece that crosses a cell of the grid runs as several.
    while (n > 0)
    {
        const int piece = std::min (n, kSubBlockSize - shared.grid_phase);
        render_piece (output, start, piece);
        start += piece;
        n -= piece;
    }
}

void Synth::render_piece (juce::AudioBuffer<float>& output, int start, int n)
{
    open_grid_cell();

    auto view = StereoBuffer::view (output.getWritePointer (0, start), output.getWritePointer (1, start), n);
    clear_buses (view, n);

    // The polyphony cap releases at most one voice per piece, so voices leave one after another.
    if (is_voice_cap_reached())
    {
        if (auto* voice = find_voice_to_steal (nullptr); voice != nullptr && ! voice->envelope.is_idle())
        {
            voice->envelope.fast_release();
            voice->kill();
        }
    }

    render_voices (output, start, n);

    process_fx_bus (view, n);

    close_piece (n);
}

double Synth::get_host_bpm() const
{
    return playhead != nullptr ? playhead->bpm.load() : 120.0;
}

bool Synth::is_voice_active (int voice) const
{
    return juce::isPositiveAndBelow (voice, voice_list.size()) && voice_list.getUnchecked (voice)->is_active();
}

AnalogADSR* Synth::get_voice_envelope (int voice)
{
    return juce::isPositiveAndBelow (voice, voice_list.size()) ? &voice_list.getUnchecked (voice)->envelope : nullptr;
}

VoiceNote Synth::get_voice_note (int voice) const
{
    if (! juce::isPositiveAndBelow (voice, voice_list.size()))
        return {};

    const auto* v = voice_list.getUnchecked (voice);
    const auto note = v->getCurrentlyPlayingNote();

    if (! note.isValid())
        return { -1, v->channel >= 1 && v->channel <= 16 ? v->channel : 1, 0, 0 };

    const int channel = note.midiChannel >= 1 && note.midiChannel <= 16 ? note.midiChannel : 1;
    return { note.initialNote, channel, note.noteOnVelocity.as14BitInt(), note.noteOffVelocity.as14BitInt() };
}

void Synth::update_voice_offsets (int voice)
{
    if (params != nullptr)
        params->update_voice_offsets (voice);
}

std::shared_ptr<PluginParam> Synth::get_param (const juce::String& id) const
{
    return params != nullptr ? params->get_param (id) : nullptr;
}

} // namespace tessaron
