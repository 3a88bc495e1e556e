#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/filters/HilbertTransformer.h"

#include <juce_dsp/juce_dsp.h>

namespace tessaron
{

/** MAL-SYNC: each channel's instantaneous phase (from a Hilbert pair) drives waveforms the way
    a hard-synced oscillator would: Sync multiplies the phase inside a cosine, Skew speeds the
    phase up and restarts it every input cycle, Phat adds a saturated half-rate part. The
    output level is pulled 0.8 of the way (in dB) towards the input's. Latency 3 samples: where
    an impulse's peak comes out of the Hilbert pair, at every rate. */
class MalSyncBlock final : public VoiceBlock
{
public:
    enum Param { sync = 0, phat, skew, wet };
    static constexpr int latency = 3;
    static constexpr float level_amount = 0.8f;
    /** The level followers' attack and release (ms). */
    static constexpr float attack_ms = 250.0f, release_ms = 250.0f;

    explicit MalSyncBlock (const BlockTypeEntry::Args& args);
    ~MalSyncBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "MalSyncBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "MAL-SYNC"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void start_note (float) override { reset(); }
    /** A rest: the level followers fall as silence would have let them fall. The Hilbert pair
        keeps its tail, which lies under the floor once an instance may rest. */
    void skip (std::int64_t samples) override;
    int get_latency_samples() const override { return latency; }

    /** The angle of (i, q) in cycles, 0 .. 1, by a polynomial arctangent. */
    static float phase_cycles (float q, float i) noexcept;
    /** cos (2 pi p) by the even polynomial of the frequency shifter, in single precision. */
    static float cos_cycles (float p) noexcept;
    /** The level of x in dB, -100 at and below 1e-5 (and for 0). */
    static float level_db (float x) noexcept;

    HilbertTransformer hilbert_left, hilbert_right;
    float sub_phase_left = 0.0f, sub_phase_right = 0.0f;
    float prev_phase_left = 0.0f, prev_phase_right = 0.0f;
    float skew_phase_left = 0.0f, skew_phase_right = 0.0f;
    juce::dsp::BallisticsFilter<float> reference_follower, output_follower;
    ParamSmoother amount { 0.02f };
    float reference_level = 0.0f, output_level = 0.0f;
    // The followers' fall per sample of silence (their release).
    float release_per_sample = 1.0f;
    double rate = -1.0;
};

} // namespace tessaron
