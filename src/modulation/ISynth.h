#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessaron
{

class AnalogADSR;
class ModSrcProvider;
class MonoNoteState;
class PluginParam;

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

    bool is_mono();
    /** The sounding voice of mono play, -1 when mono mode is off or no voice sounds. */
    int get_mono_voice();
    /** The voice whose note the mono line plays, -1 when mono mode is off or there is none. */
    int get_mono_current_voice();
};

/** Voice events and values without a voice use this index. */
inline constexpr int no_voice = -1;

/** The slot of a voice in per-voice arrays that keep a last, global slot: the voice's index, or
    the global slot (the voice count, 24) without a voice. */
inline int voice_slot (int voice, int voice_count = 24)
{
    return voice >= 0 ? voice : voice_count;
}

} // namespace tessaron
