#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/shaping/OrbModState.h"

namespace tessaron
{

/** ORBIT: drives the orbit modulator with its controls and the note (200 Hz unless a caller
    sets another). The modes pick the modulator's path: PARABEL the chainsaw sine with its
    complement, CIRCLE the chainsaw through a Hilbert pair, ELLIPSE the quadrature oscillator.
    Latency 3 samples at every rate: where an impulse's peak comes out of the Hilbert pair. */
class OrbModBlock final : public VoiceBlock
{
public:
    enum Param { character = 0, ratio, flux, inharm, wet };
    enum Switch { mode_switch = 0 };
    enum Mode { parabel = 0, circle, ellipse };

    explicit OrbModBlock (const BlockTypeEntry::Args& args);
    ~OrbModBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "OrbitModule"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    // The networks' band in samples: the impulse's peak, the latency reported, stays at 3 samples.
    void prepare (double rate) override { orbit.prepare (rate, false); }
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override { orbit.skip (samples); }
    void start_note (float value) override { note = value; }
    void set_note_value (float value) override { note = value; }
    /** The delay a host compensates: the peak of the in-phase branch's impulse response (the
        pair's all-pass chains spread it, so the peak is what lines the tracks up). */
    static constexpr int latency = 3;
    int get_latency_samples() const override { return latency; }
    /** The menu of ratios on the Ratio dial, then the gear and the title. */
    void build_panel (BlockPanel& panel) override;

    /** What the engine receives for a Flux control: 100 x flux^3 (Hz). */
    static float flux_to_engine (float flux) noexcept { return 100.0f * flux * flux * flux; }

    OrbModState orbit;
    float note = 200.0f;
};

} // namespace tessaron
