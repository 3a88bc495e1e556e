#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/VoiceBlock.h"

namespace tessaron
{

/** AMT: scales a modulation value by Amt and clamps it to the range of its polarity. */
class ModSysAmtBlock final : public VoiceBlock
{
public:
    enum Param { amt = 0 };

    explicit ModSysAmtBlock (const BlockTypeEntry::Args& args);
    ~ModSysAmtBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "ModSysBlock1"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    float modulate (int voice, float value) override;
    void set_bipolar (bool flag) override { bipolar.store (flag, std::memory_order_relaxed); }

    static float amount (float value, float a, bool bipolar) noexcept;

    std::atomic<bool> bipolar { false };
};

} // namespace tessaron
