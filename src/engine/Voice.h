#pragma once

#include "dsp/core/Buffer.h"
#include "engine/midi/MpeVoice.h"
#include "modulation/sources/AnalogADSR.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace tessaron
{

class MonoNoteState;
class ModSrcProvider;
class MtsEsp;
class ParamRegistry;
class PluginParam;
class Synth;
struct ScanVisuData;
class TessaronWaveTable;
template <typename T>
class LockedSharedPtr;

// What a synthesiser shares with its voices: the note counters, the mono record, the buses the
// voices add into, the channels' pitch bends and the tuning. The synthesiser owns one and hands
// it to every voice; only the audio thread writes it, except where a field says otherwise.
//
// The buses hold one rendered piece: the synthesiser clears them, lets every active voice render
// the piece (the voices add from frame 0, whatever the piece's start in the host buffer), then
// mixes them into its output at the piece's start.
struct SynthShared
{
    static constexpr int max_voices = 24;
    static constexpr int channels = 17; // 0 for system messages, then MIDI channels 1..16

    Synth* synth = nullptr;
    MonoNoteState* mono = nullptr;
    ModSrcProvider* sources = nullptr;
    ParamRegistry* params = nullptr;
    MtsEsp* tuning = nullptr;                                // none: twelve-tone equal temperament
    LockedSharedPtr<TessaronWaveTable>* wavetable = nullptr; // read by the oscillators
    std::shared_ptr<PluginParam> fx1_on;                     // none: the effect strip is off
    const juce::Array<class Voice*>* voices = nullptr;       // by index: the synthesiser's list

    StereoBuffer main_bus { kSubBlockSize }, fx_bus { kSubBlockSize };
    std::array<float, channels> channel_bend {}; // -1..1 per channel
    float a4_frequency = 440.0f;
    float pitch_bend_range = 2.0f; // semitones for a full channel-1 bend
    float glide_range = 2.0f;      // semitones for a full per-note bend

    // Where the piece being rendered starts in its cell of the 32-sample grid the processor
    // carries across host blocks. The modulation moves on once per cell, at its start, so that
    // it changes on the same samples however the host's blocks cut the cells.
    int grid_phase = 0;

    // Voices that started a note and have not ended; the interface may read it.
    std::atomic<int> active_voices { 0 };
    int held_notes = 0;

    // The scan display the voices feed (their trails and how present each is); none: no display.
    ScanVisuData* scan_data = nullptr;

    void note_started() noexcept
    {
        ++held_notes;
        active_voices.fetch_add (1);
    }
    void note_released() noexcept { held_notes = held_notes > 0 ? held_notes - 1 : 0; }
    void voice_ended() noexcept { active_voices.fetch_sub (1); }

    // A channel's bend; channel 1's bend goes to the modulation sources and the master bend.
    float get_channel_pitch_bend (int channel) const noexcept
    {
        return channel >= 2 && channel < channels ? channel_bend[(size_t) channel] : 0.0f;
    }
    float get_master_bend() const noexcept { return channel_bend[1]; }
};

// One note of the instrument on an MPE voice: the note's bookkeeping, the mono and
// legato hand-over through the shared mono record, MPE expression forwarded to the modulation
// sources, and the bracket around each render. Runs on the audio thread.
class Voice : public MpeVoice
{
public:
    enum State { free = 0, held = 1, released = 2 };

    explicit Voice (SynthShared& shared);
    ~Voice() override;

    // The synthesiser's operations.
    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override;
    void renderNextBlock (juce::AudioBuffer<float>& output, int start, int n) override;
    // The render bracket around render_block: the voice's sources and modulation offsets before
    // it, the sources' post-processing and the end of an idle note after it.
    void open_render (int n);
    void close_render (int n);
    // The rate arrives through prepare.
    void setCurrentSampleRate (double) override {}

    // The concrete voice's hooks.
    virtual void start_note() {}
    virtual void on_note_stopped (bool /*released*/) {}
    virtual void render_block (StereoBuffer& /*out*/, int /*n*/) {}
    virtual void release_display_slot() {}
    virtual void on_note_cleared() {}
    virtual void prepare (double /*rate*/) {}
    virtual void on_pitch_changed() {}
    virtual void kill() {}
    // The pitch of the note in semitones, truncated; `noteStart` at the start of a note.
    virtual int get_note_number (bool noteStart);

    void clear_note();
    void notify_release();
    void set_index (int i) noexcept;

    bool is_active() const noexcept { return state.load() != free; }
    bool is_released() const noexcept { return state.load() == released; }
    float get_note_bend() const noexcept { return shared.get_channel_pitch_bend (channel); }
    float get_master_bend() const noexcept { return shared.get_master_bend(); }
    int get_index() const noexcept { return index; }
    int get_channel() const noexcept { return channel; }

    SynthShared& shared;
    MonoNoteState* mono;
    int index = -1;
    std::atomic<int> state { free };
    StereoBuffer buffer { kSubBlockSize };
    AnalogADSR envelope;
    int channel = 1;
    // The samples of the current grid cell the voice's sources have moved on by; 0 until its
    // first piece in the cell opens it.
    int cell_samples = 0;

protected:
    bool mono_on() const noexcept;
};

} // namespace tessaron
