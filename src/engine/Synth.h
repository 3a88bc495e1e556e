#pragma once

#include "engine/midi/ChannelExpressionTracker.h"
#include "engine/midi/MpeNoteFeed.h"
#include "engine/midi/MpeSynthBase.h"
#include "engine/Voice.h"
#include "dsp/core/Buffer.h"
#include "modulation/ISynth.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/ParamRegistry.h"
#include "foundation/app/Playhead.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace tessaron
{

class ModSrcProvider;

/** The instrument's MPE synthesiser: turns one sub-block of MIDI into the voices' sound. The
    base owns the voices, tracks the notes and starts, stops and updates voices; this class adds
    the pitch-wheel table, the controller and timing events of the modulation sources, the mono
    record and the hooks its one concrete kind fills in.

    Audio thread: render and everything it calls. Message thread: construction, add_voice,
    set_tuning. set_sample_rate runs while no block renders. */
class Synth : public MpeSynthBase, public ISynth
{
public:
    /** The note changes of the instrument, for a note display (registered for the synthesiser's
        whole life). */
    MpeNoteFeed& get_note_feed() noexcept { return note_feed; }

    Synth (int num_voices, int block_length, std::shared_ptr<ModSrcProvider> mod_sources, std::shared_ptr<ParamRegistry> params,
           std::shared_ptr<Playhead> playhead);
    ~Synth() override;

    /** One sub-block, normally of at most 32 samples (longer ones are rendered in pieces of
        32): out is overwritten with the voices' sound. */
    void render (StereoBuffer& out, const juce::MidiBuffer& midi, int n);
    /** In place of render while nothing sounds, no event comes and no effect holds a tail: only
        what runs on without notes (the global modulation) advances, so that the first note after
        the rest meets it where it would have. */
    void advance_at_rest (int n);
    /** As the instance wakes from a rest of `samples` samples (audio thread, before the block
        that wakes it renders): what renders only while awake moves its clocks on by the
        samples rested through (the effect strip's blocks, ramps still under way), in one go. */
    virtual void wake_after_rest (std::int64_t /*samples*/) {}

    /** Takes ownership of the voice (the base deletes it) and gives it the next index. */
    void add_voice (Voice* voice);
    void set_sample_rate (double rate);
    void set_tuning (float a4);

    /** The channel's last bend in -1..1; 0 for channel 1, whose bend goes to the sources. */
    float get_channel_pitch_bend (int channel) const noexcept override { return shared.get_channel_pitch_bend (channel); }
    void note_started() noexcept { shared.note_started(); }
    void note_released() noexcept { shared.note_released(); }
    void voice_ended() noexcept { shared.voice_ended(); }
    int get_held_notes() const noexcept { return shared.held_notes; }
    std::shared_ptr<Playhead> get_playhead() const { return playhead; }

    // The base's operations this synthesiser takes over.
    void handleMidiEvent (const juce::MidiMessage& message) override;
    void handleController (int channel, int controller, int value) override;
    /** Reset All Controllers on a channel: its bends (a zone's, on its master channel) centred. */
    void reset_channel_bends (int channel);

    // Hooks of the concrete synthesiser; nothing here.
    virtual void on_voice_added (Voice*) {}
    virtual void prepare (double /*rate*/) {}
    virtual void prepare_sub_block (StereoBuffer& /*out*/, const juce::MidiBuffer& /*midi*/, int /*n*/) {}
    virtual void clear_buses (StereoBuffer& /*out*/, int /*n*/) {}
    virtual void process_fx_bus (StereoBuffer& /*out*/, int /*n*/) {}
    virtual void finish_sub_block (StereoBuffer& /*out*/, const juce::MidiBuffer& /*midi*/, int /*n*/) {}
    virtual void reset_voices() {}
    /** What a piece at rest advances besides the global modulation. */
    virtual void advance_piece_at_rest (int /*n*/) {}
    /** Whether advance_piece_at_rest reads modulated values, which the global modulation's
        offsets must then keep current sub-block by sub-block. */
    virtual bool piece_at_rest_reads_modulation() noexcept { return false; }
    /** The samples of rest the global modulation has not yet moved on by, in one step (see
        advance_at_rest): moved on now. Before anything reads a source after a rest. */
    void catch_up_rested_sources();
    virtual void push_tuning (float /*a4*/) {}
    virtual bool is_voice_cap_reached() { return false; }
    virtual Voice* find_voice_to_steal (Voice* /*excluded*/) { return nullptr; }
    // Renders the active voices' piece into the buses, in voice order.
    virtual void render_voices (juce::AudioBuffer<float>& output, int start, int n)
    {
        MpeSynthBase::renderNextSubBlock (output, start, n);
    }

    // What the modulation sources read.
    int get_voice_count() const override { return voice_list.size(); }
    int get_active_voice_count() const override { return shared.active_voices.load(); }
    bool is_voice_active (int voice) const override;
    double get_sample_rate() const override { return sample_rate; }
    MonoNoteState& get_mono_state() override { return mono_state; }
    AnalogADSR* get_voice_envelope (int voice) override;
    std::shared_ptr<PluginParam> get_param (const juce::String& id) const override;
    ModSrcProvider* get_mod_src_provider() const override { return mod_sources.get(); }
    double get_host_bpm() const override;
    int get_held_note_count() const override { return get_held_notes(); }
    VoiceNote get_voice_note (int voice) const override;
    int get_channel_pressure14 (int channel) const override { return expression.get_pressure14 (channel); }
    int get_channel_slide14 (int channel) const override { return expression.get_slide14 (channel); }
    void update_voice_offsets (int voice) override;
    const IStepSequencer* get_step_sequencer() const override { return step_sequencer; }

    const int num_voices;
    double sample_rate = -1.0;
    juce::Array<Voice*> voice_list;
    std::shared_ptr<ModSrcProvider> mod_sources;
    const int block_length;
    std::shared_ptr<ParamRegistry> params;
    std::shared_ptr<Playhead> playhead;
    MonoNoteState mono_state;
    ChannelExpressionTracker expression;
    /** Whether render follows channel expression itself; the instrument's model does it. */
    bool track_channel_expression = true;
    /** The sequencer whose steps the sources follow; set by the owner before playback. */
    const IStepSequencer* step_sequencer = nullptr;
    /** What the voices share: counters, buses, channel bends, tuning and ranges. */
    SynthShared shared;

protected:
    void renderNextSubBlock (juce::AudioBuffer<float>& output, int start, int n) override;

private:
    // Samples of rest in whole sub-blocks that the global sources still owe.
    int rested_sources = 0;
    void render_piece (juce::AudioBuffer<float>& output, int start, int n);
    /** At the start of a grid cell: the global modulation moves on by the whole cell. */
    void open_grid_cell();
    /** After a piece of n samples: the grid moves on, and a finished cell is post-processed. */
    void close_piece (int n);

    MpeNoteFeed note_feed;

    JUCE_DECLARE_NON_COPYABLE (Synth)
};

} // namespace tessaron
