#pragma once

#include "engine/Synth.h"
#include "params/ParamIds.h"
#include "dsp/core/RingBuffer.h"
#include "dsp/core/Smoother.h"
#include "engine/filter/FilterSection.h"
#include "engine/osc/TheOsc.h"
#include "engine/osc/ScanSettingsShare.h"
#include "engine/VoiceValueShare.h"
#include "modulation/ScanVisuData.h"
#include "modulation/path/PathReader.h"
#include "foundation/signals/Signal.h"

#include <array>
#include <memory>

namespace tessaron
{

class BlockChain;
class TheInstanceVals;
class TheVoice;

/** The instrument's synthesiser. Its voices add into a main bus and an effect-send bus; the
    send bus runs through the effect strip "fx1" and is mixed by the effect wet amount with the
    main bus, delayed by the strip's latency so that both stay aligned. It also switches mono
    play, the glide time and legato at every sub-block and keeps the polyphony cap.

    The model makes it, adds its voices (`add_voice` with `TheVoice`s made on `shared`), prepares
    it with `set_sample_rate` and calls `render` once per sub-block. */
class TheSynth : public Synth, public Receiver
{
public:
    static constexpr int max_voices = SynthShared::max_voices;
    static constexpr int dry_delay_size = 1024;

    /** fx1 and instance_vals may be empty: no effect strip (its send is silent), no cap below
        the voice count. */
    TheSynth (std::shared_ptr<Playhead> playhead, std::shared_ptr<ModSrcProvider> mod_sources,
              std::shared_ptr<ParamRegistry> params, std::shared_ptr<BlockChain> fx1,
              std::shared_ptr<const TheInstanceVals> instance_vals);
    ~TheSynth() override;

    /** Adds one of the instrument's voices; the synthesiser plays no other kind. */
    void add_voice (TheVoice* voice);
    void on_voice_added (Voice* voice) override;
    void prepare (double rate) override;
    void prepare_sub_block (StereoBuffer& out, const juce::MidiBuffer& midi, int n) override;
    void clear_buses (StereoBuffer& out, int n) override;
    void process_fx_bus (StereoBuffer& out, int n) override;
    void reset_voices() override;
    void advance_piece_at_rest (int n) override;
    bool piece_at_rest_reads_modulation() noexcept override;
    void wake_after_rest (std::int64_t samples) override;
    void push_tuning (float a4) override;
    bool is_voice_cap_reached() override;
    Voice* find_voice_to_steal (Voice* excluded) override;

    /** min ("PolyCap", 24). */
    int get_voice_cap() const;
    int get_max_voices() const { return max_voices; }
    TheVoice* get_first_voice() const;
    /** The first voice's filter latency, which the model reports to the host. */
    int get_latency_samples() const;
    float get_pitch_bend_range() const noexcept { return shared.pitch_bend_range; }
    /** The synth setup's ranges, stored as received (message thread). */
    void set_pitch_bend_range (float semitones) noexcept { shared.pitch_bend_range = semitones; }
    void set_glide_range (float semitones) noexcept { shared.glide_range = semitones; }
    void kill_all_voices();
    /** Runs the pre-rolls that note starts left pending, all at once (TheVoice::run_prerolls). */
    void run_pending_prerolls() noexcept;

    /** Builds the playback tables of a recorded path and publishes them to every reader
        (message thread; the replaced tables are released through the release pool). */
    void set_path_data (std::shared_ptr<const PathData> path);
    /** Playback of the path on the global reader and every voice's readers (off while a path
        is recorded). */
    void set_path_playback (bool on);

    /** The table the oscillators read; the model publishes each new one here. */
    WavetableSlot wavetable;

    std::shared_ptr<BlockChain> fx1;
    std::shared_ptr<const TheInstanceVals> instance_vals;
    std::shared_ptr<PluginParam> mono_mode, porta_mode, legato_time, fx1_on, fx_wet, path_mode, path_rate, path_poly;
    RingBuffer dry_delay_left { dry_delay_size, 0 }, dry_delay_right { dry_delay_size, 0 };
    Smoother wet { 0.02f };
    /** The voices by index, as the instrument's own kind. */
    juce::Array<TheVoice*> the_voices;
    // The voices the piece being rendered plays, in voice order.
    std::array<TheVoice*, max_voices> rendering {};
    /** The scan display's data, which every voice feeds. */
    std::shared_ptr<ScanVisuData> scan_data = std::make_shared<ScanVisuData>();
    /** The recorded path's tables, and the reader that plays them for all voices at once
        ("GLOBAL") into one block of x and y values. */
    PathSlot path_data;
    PathReader path_reader { &path_data };
    /** The scan settings the voices share, read once per sub-block. */
    ScanSettingsShare scan_share { params.get() };
    /** The main oscillator blocks' values the voices share, read once per sub-block. */
    OscSettingsShare osc_share { params.get() };
    /** The voice-level values (level, transposition, unison) the voices share, read once per sub-block. */
    VoiceValueShare voice_share { params.get() };
    /** The secondary oscillator's values the voices share, read once per sub-block. */
    Osc2SettingsShare osc2_share { params.get() };
    /** The filter section's values the voices share, read once per sub-block. */
    FilterSettingsShare filter_share { params.get() };
    /** The silent partners every voice's filter section runs a lone voice beside. */
    std::shared_ptr<SilentPartners> silent_partners = std::make_shared<SilentPartners>();
    /** The on/off switches every voice reads, held for all voices while a piece renders. */
    VoiceSwitches switches { params.get(), params != nullptr ? params->get_param (param_ids::fx1_on) : nullptr };
    float path_x[kSubBlockSize] {}, path_y[kSubBlockSize] {};
    Smoother path_rate_smoother { 0.02f };
    /** Whether every parameter id was found. */
    bool params_found = false;

private:
    // The voices in order, two voices' filter sections run together where both have one to run
    // (mono play renders voice by voice).
    void render_voices (juce::AudioBuffer<float>& output, int start, int n) override;
    // The rest of the opened voices' blocks, in voice order.
    void finish_voices (int active, int n) noexcept;
    void renderNextSubBlock (juce::AudioBuffer<float>& output, int start, int n) override;

    bool is_killed (int voice) const noexcept;
    void render_global_path (int n) noexcept;
    juce::Array<Voice*> steal_candidates;
};

} // namespace tessaron
