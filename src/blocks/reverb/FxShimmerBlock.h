#pragma once

#include "blocks/reverb/FxHolderReverbBlock.h"

namespace tessaron
{

class Shimmer2;

/** SHIMMER: a reverb whose feedback loop shifts the pitch. */
class FxShimmerBlock final : public FxHolderReverbBlock
{
public:
    explicit FxShimmerBlock (const BlockTypeEntry::Args& args);
    ~FxShimmerBlock() override;

    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop; the engine binds by name. */
    enum Param { size = 0, shift, dark, drunk, wet };

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "GenericFxBlockWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    void process (StereoBuffer& buffer, int n) override;
    void create_engine() override;
    /** The shift dial's text; the gear, title and clear of the layout it shares with CLOUDS. */
    void build_panel (BlockPanel& panel) override;
    /** The panel's clear: the engine starts from silence at the next sub-block. */
    void request_clear() override { reset(); }

    std::shared_ptr<Shimmer2> engine;
};

} // namespace tessaron
