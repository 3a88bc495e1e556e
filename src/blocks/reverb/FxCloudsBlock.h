#pragma once

#include "blocks/reverb/FxHolderReverbBlock.h"

namespace tessaron
{

/** CLOUDS: a long, dense reverb of modulated feedback lines. */
class FxCloudsBlock final : public FxHolderReverbBlock
{
public:
    explicit FxCloudsBlock (const BlockTypeEntry::Args& args)
        : FxHolderReverbBlock (args)
    {
    }

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "GenericFxBlockWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    void create_engine() override;
    void build_panel (BlockPanel& panel) override { build_tail_panel (panel, *this, "CLOUDS"); }
    /** The panel's clear: the engine starts from silence at the next sub-block. */
    void request_clear() override { reset(); }
};

} // namespace tessaron
