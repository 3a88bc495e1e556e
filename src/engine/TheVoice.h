#pragma once

#include "engine/Voice.h"
#include "engine/VoiceStages.h"
#include "engine/VoiceValueShare.h"
#include "dsp/core/Smoother.h"
#include "dsp/shaping/BitCrusher.h"
#include "engine/filter/FilterSection.h"
#include "engine/osc/TheOsc.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

// The instrument's voice: oscillators, character stages, 8-bit step, filter section, voice gain
// and amplitude envelope, added into the synthesiser's main and effect-send buses.
class TheVoice : public Voice
{
public:
    // The voice's buses are scaled by this, whatever the number of sounding voices.
    static constexpr float bus_scale = 0.0625f;
    // How long a killed voice takes to fall silent.
    static constexpr float kill_fade_seconds = 0.005f;

    // `voiceIndex` is the position the synthesiser will give the voice.
    TheVoice (SynthShared& shared, int voiceIndex);
    ~TheVoice() override;

    void prepare (double rate) override;
    void kill() override;
    void reset();
    void start_note() override;
    // The synthesiser's switches, read from now on by the voice and its oscillators; they
    // outlive the voice. Until then the voice reads its own on every call.
    void use_switches (const VoiceSwitches* s) noexcept;
    // The synthesiser's reading of the voice-level values its voices share (the voice and its
    // oscillators); none: the voice reads alone.
    void use_value_share (VoiceValueShare* s) noexcept
    {
        value_share = s;
        osc.set_value_share (s);
    }
    int get_note_number (bool noteStart) override;
    void render_block (StereoBuffer& out, int n) override;

    // render_block in two steps around the filter section, so that the synthesiser can run two
    // voices' filter sections together: begin_block renders up to it and says whether its input
    // waits in get_filter_input(); the caller then runs the section on it and calls finish_block.
    enum class BlockStep {
        done,           // nothing more this block (no finish_block)
        filter_pending, // the filter section's input waits
        ready           // finish_block next, the filter section not needed
    };
    BlockStep begin_block (int n) noexcept;
    // begin_block's first part, up to the oscillators' phase steps: false when the block does
    // nothing more. The synthesiser opens every voice's block, steps the scanlines' phases of all
    // of them side by side (osc.take_phase_lanes), then calls begin_block, which goes on from here.
    bool open_block (int n) noexcept;
    // After open_block: the block of amplitude-envelope levels that finish_block mixes with, for
    // the synthesiser to fill (AnalogADSR::next_blocks, beside other voices' envelopes) before
    // finish_block; null when the block's mix steps the envelope sample by sample (a fading
    // voice, moving sends).
    float* take_envelope_block (int n) noexcept;
    void finish_block (int n) noexcept;
    StereoBuffer& get_filter_input() noexcept { return filter_dry; }

    // A started note settles its filters, stages and smoothers on a discarded pre-roll. With
    // defer_preroll set (and not in mono play), start_note leaves it pending so that the
    // synthesiser can run the pre-rolls of a chord's voices two at a time before it renders the
    // next piece; it reads nothing the other note starts of the same instant change.
    bool defer_preroll = false;
    bool is_preroll_pending() const noexcept { return preroll_pending; }
    // The pending pre-roll, alone (nothing when none is pending).
    void run_preroll() noexcept;
    // Two voices' pending pre-rolls, their filter sections in one loop; each voice is left as its
    // own pre-roll alone leaves it.
    static void run_prerolls (TheVoice& a, TheVoice& b) noexcept;
    // The pending pre-rolls of `count` voices at once, as the synthesiser renders their blocks:
    // the oscillators' phase steps and analytic pairs side by side in vector lanes, the filter
    // sections four at a time in voice order (the rest in pairs and alone). Each voice is left as its own pre-roll alone leaves it.
    static void run_prerolls (TheVoice* const* voices, int count) noexcept;
    void on_note_cleared() override;
    void release_display_slot() override;

    // The note's pitch as played now (transposed, bent, gliding); sets the oscillators' and the
    // stages' pitch from it.
    float update_pitch (bool noteStart) noexcept;
    // The same pitch, leaving the oscillators and stages as they are.
    float note_pitch (bool noteStart) noexcept;
    void render_sources (StereoBuffer& buf, int n) noexcept;
    // render_sources in its two steps around the filter section: true when the section runs on
    // filter_dry (a copy of buf) before sources_after_filter.
    bool sources_before_filter (StereoBuffer& buf, int n) noexcept;
    void sources_after_filter (StereoBuffer& buf, int n) noexcept;
    // sources_after_filter for a block whose samples nobody hears (a pre-roll run with others):
    // the same steps of the filter fade and the voice gain, the samples left unwritten.
    void settle_after_filter (int n) noexcept;
    // Before a pre-roll's later chunk, which plays at the same moment as the last: the
    // oscillators and the filter section keep the settings they read.
    void keep_preroll_settings() noexcept;
    // sources_before_filter after the oscillators' blocks (begun and ended by the caller).
    bool sources_after_oscs (StereoBuffer& buf, int n) noexcept;
    void update_sends() noexcept;
    float pitch_to_frequency (float note) const noexcept;
    void set_reference_frequency() noexcept;
    int get_filter_latency() const noexcept { return filter.get_latency_samples(); }

    bool is_killed() const noexcept { return killed.load(); }
    bool is_mts_filtered() const noexcept { return mts_filtered; }
    float get_base_note() const noexcept { return base_note; }
    const Smoother& get_gain() const noexcept { return gain; }
    // The voice gain the voice aims at (from its level in decibels), and the semitones its
    // octave and transposition add to the note, as the voice reads them now.
    float gain_target() const noexcept
    {
        float g = 0.0f;
        return value_share != nullptr && index >= 0 && value_share->read (VoiceValueShare::gain, g) ? g : own_gain_target();
    }
    float transposition() const noexcept
    {
        float t = 0.0f;
        return value_share != nullptr && index >= 0 && value_share->read (VoiceValueShare::transposition, t)
                 ? t
                 : own_transposition();
    }

    TheOsc osc;
    FilterSection filter;
    VoiceStages stages;

private:
    struct Params
    {
        std::shared_ptr<PluginParam> osc_gain, osc_trans, osc_oct, o2_mix;
    };

    float voice_value (const std::shared_ptr<PluginParam>& p, float fallback) const noexcept;
    // gain_target and transposition as the voice reads them alone.
    float own_gain_target() const noexcept;
    float own_transposition() const noexcept;
    mutable LastResult gain_of_db; // the gain of the last level read in decibels
    // The whole octaves and semitones of the last readings of the octave and transposition.
    mutable LastResult octave_steps, semitone_steps;
    // The frequency of the last pitch converted, and the pitch and A4 it was converted at.
    struct FrequencyMemo
    {
        std::uint32_t note_bits = 0, a4_bits = 0;
        float frequency = 0.0f;
        bool valid = false;
    };
    mutable FrequencyMemo frequency_memo;

    WavetableSlot own_slot; // when the synthesiser gives none
    Params params;
    VoiceSwitches own_switches;
    const VoiceSwitches* switches = &own_switches;
    VoiceValueShare* value_share = nullptr;
    std::atomic<bool> killed { false };
    bool mts_filtered = false;
    float base_note = -1.0f;
    StereoBuffer preroll { kSubBlockSize }, filter_dry { kSubBlockSize };
    Smoother main_left { 0.02f }, main_right { 0.02f }, fx_left { 0.02f }, fx_right { 0.02f };
    Smoother envelope_amount { 0.02f }, filter_fade { 0.02f }, gain { 0.02f };
    Smoother kill_fade { kill_fade_seconds };
    BitCrusher crush[2];
    double sample_rate = -1.0;
    // The block begun: whether the voice fades out, and whether the filter section runs.
    bool block_fading = false, block_filtered = false;
    // open_block ran for the block begin_block goes on with, and whether the block goes on.
    bool block_opened = false, block_open = false;
    // The effect switch's state the sends were last aimed at (-1: none since the last jump).
    int sends_aimed = -1;
    // Aims the sends and the envelope amount at this block's values: whether the block mixes
    // with settled sends and one envelope level per sample.
    bool mixes_in_one_piece (int n) noexcept;
    // The envelope's levels for the block, stepped by the synthesiser (take_envelope_block).
    bool envelope_taken = false;
    float envelope_levels[kSubBlockSize] {};
    bool preroll_pending = false;
    static constexpr int preroll_length = 128;
};

} // namespace tessaron
