#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace tessaron
{

class AnalogADSR;
class ModSrcProvider;
class MonoNoteState;
class PluginParam;

/** What sources read of the step sequencer. Audio thread. */
class IStepSequencer
{
public:
    virtual ~IStepSequencer() = default;

    /** Whether the sequencer found its switch on at the start of the current block. */
    virtual bool is_running() const = 0;
    /** Steps since the sequencer last restarted. */
    virtual int get_step_counter() const = 0;
    /** Every step ever taken; never goes back, so a reader can tell that steps passed. Any thread. */
    virtual std::uint64_t get_steps_taken() const = 0;
    /** The steps taken up to and including the first sample of the block the sequencer last
        processed: what a grid cell's start may act on, the same wherever the host's blocks end
        (a step later in the cell counts from the next cell). Audio thread. */
    virtual std::uint64_t get_steps_by_block_start() const = 0;
};

/** The note a voice plays, as the sources read it. */
struct VoiceNote
{
    int initial_note = -1;      // -1 without a note
    int channel = 1;            // 1..16
    int velocity14 = 0;         // note-on velocity, 0..16383
    int release_velocity14 = 0; // note-off velocity, 0..16383
};

/** What the modulation sources read of the synthesiser. The synthesiser implements it; sources
    hold a pointer to it and address voices by index (a voice's index is its position in the
    synthesiser's voice list). Every call is cheap and allocation-free, safe on the audio thread,
    except get_param, which sources call while they are built. */
class ISynth
{
public:
    virtual ~ISynth() = default;

    /** Size of the voice list, which is also the maximum voice count (24). */
    virtual int get_voice_count() const = 0;
    /** Voices that started a note and have not ended. */
    virtual int get_active_voice_count() const = 0;
    virtual bool is_voice_active (int voice) const = 0;
    /** -1 until the host prepared playback. */
    virtual double get_sample_rate() const = 0;
    virtual MonoNoteState& get_mono_state() = 0;
    /** The voice's amplitude envelope; nullptr for an index outside the voice list. */
    virtual AnalogADSR* get_voice_envelope (int voice) = 0;
    /** Empty when no parameter has the id. */
    virtual std::shared_ptr<PluginParam> get_param (const juce::String& id) const = 0;
    /** The provider whose sources hear this synthesiser; may be null. */
    virtual ModSrcProvider* get_mod_src_provider() const = 0;
    /** The host's tempo in beats per minute, 120 while the host reports none. */
    virtual double get_host_bpm() const { return 120.0; }
    /** Notes whose keys are down; a note counts before its sources hear its start. */
    virtual int get_held_note_count() const { return 0; }

    // Played data; a synthesiser without it answers as if nothing was played.
    /** The note of a voice; a default record for an index outside the voice list. */
    virtual VoiceNote get_voice_note (int /*voice*/) const { return {}; }
    /** A channel's pressure with the master channel's (channel 1) added, as a 14-bit value. */
    virtual int get_channel_pressure14 (int /*channel*/) const { return 0; }
    /** A channel's slide (controller 74) as a 14-bit value. */
    virtual int get_channel_slide14 (int /*channel*/) const { return 0; }
    /** A channel's pitch bend in -1..1; 0 for channel 1, whose bend is the pitch wheel. */
    virtual float get_channel_pitch_bend (int /*channel*/) const noexcept { return 0.0f; }
    /** Recomputes at once the voice's offsets of every modulated parameter. */
    virtual void update_voice_offsets (int /*voice*/) {}
    /** The step sequencer; null when there is none. */
    virtual const IStepSequencer* get_step_sequencer() const { return nullptr; }

    bool is_mono();
    /** The sounding voice of mono play, -1 when mono mode is off or no voice sounds. */
    int get_mono_voice();
    /** The voice whose note the mono line plays, -1 when mono mode is off or there is none. */
    int get_mono_current_voice();
};

/** The synthesiser's voice count; a source built without one (a test, a detached source) sizes
    itself for the full 24 voices. */
inline int voice_count_of (const ISynth* synth) noexcept
{
    return synth != nullptr ? synth->get_voice_count() : 24;
}

/** Voice events and values without a voice use this index. */
inline constexpr int no_voice = -1;

/** The slot of a voice in per-voice arrays that keep a last, global slot: the voice's index, or
    the global slot (the voice count, 24) without a voice. */
inline int voice_slot (int voice, int voice_count = 24)
{
    return voice >= 0 ? voice : voice_count;
}

} // namespace tessaron
