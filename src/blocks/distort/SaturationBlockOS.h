#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/filters/Oversampler.h"
#include "dsp/core/RingBuffer.h"

#include <memory>

namespace tessaron
{

/** SATURATOR: one of five soft-clipping curves at eight times the rate (fewer steps at high
    host rates), mixed with a dry signal delayed by the oversampling latency, so the mix never
    combs; the shaped signal can be attenuated. */
class SaturationBlockOS final : public VoiceBlock
{
public:
    enum Param { drive = 0, wet, atten };
    enum Switch { type_switch = 0 };

    explicit SaturationBlockOS (const BlockTypeEntry::Args& args);
    ~SaturationBlockOS() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "SaturatorBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "SATURAT"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void start_note (float) override { reset(); }
    int get_latency_samples() const override;
    void create_engine() override;

    /** The gain of an attenuation in dB: 10^(-dB / 20), 0 from 100 dB on. */
    static float attenuation_gain (float db) noexcept;

    ParamSmoother attenuation { 0.02f };
    Oversampler left, right;
    int factor = 1;
    std::shared_ptr<RingBuffer> dry_delay_left, dry_delay_right;
    double rate = -1.0;
    int latency = 0;

private:
    void size_dry_delays();
    void shape (float* l, float* r, int count) noexcept;
};

} // namespace tessaron
