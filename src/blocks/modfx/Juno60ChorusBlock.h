#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/modfx/Juno60ChorusEngine.h"

namespace tessaron
{

/** J-60 CHORUS: the ensemble chorus with its three modes; the engine is a member and its amount
    is the mix. */
class Juno60ChorusBlock final : public VoiceBlock
{
public:
    explicit Juno60ChorusBlock (const BlockTypeEntry::Args& args);
    ~Juno60ChorusBlock() override;

    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop. */
    enum Param { wet = 0 };
    enum Switch { mode_switch = 0 };

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "Juno60ChorusWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override { engine.reset(); }
    void prepare (double rate) override { engine.prepare (rate); }
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override { engine.skip (samples); }
    void start_note (float /*value*/) override { reset(); }
    /** The three mode buttons (and their names) in place of the mode's choice, a lamp lit over
        the current mode, then the gear and the title. */
    void build_panel (BlockPanel& panel) override;
    /** Lights the lamp of the current mode alone. */
    void update_lamps (BlockPanel& panel);

    Juno60ChorusEngine engine;
};

} // namespace tessaron
