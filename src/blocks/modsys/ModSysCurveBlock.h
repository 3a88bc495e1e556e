#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/VoiceBlock.h"

namespace tessaron
{

/** CURVE: bends a modulation value with a power curve whose exponent is 2^-Curve, keeping its
    sign; bipolar values are scaled to -1 .. 1 for the curve and back. Not clamped. */
class ModSysCurveBlock final : public VoiceBlock
{
public:
    enum Param { curve_param = 0 };

    explicit ModSysCurveBlock (const BlockTypeEntry::Args& args);
    ~ModSysCurveBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "ModSysCurveBlock"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    float modulate (int voice, float value) override;
    void set_bipolar (bool flag) override { bipolar.store (flag, std::memory_order_relaxed); }

    /** The mapping itself, for an amount a. */
    static float curve (float value, float a, bool bipolar) noexcept;

    std::atomic<bool> bipolar { false };
};

} // namespace tessaron
