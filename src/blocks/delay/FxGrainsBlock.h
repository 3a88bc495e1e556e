#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/TailPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/FxHolder.h"
#include "fx/delay/GrainFx.h"

#include <memory>

namespace tessaron
{

/** GRAINS: the strip's signal replayed as a cloud of reversed, octave-jumping, detuned grains. */
class FxGrainsBlock final : public VoiceBlock
{
public:
    explicit FxGrainsBlock (const BlockTypeEntry::Args& args);
    ~FxGrainsBlock() override;

    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop; the engine binds by name. */
    enum Param { glitter = 0, detune, jit, calm, wet };

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "FxGrainsBlock"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    double get_tail_seconds() const override { return 120.0; }
    bool holds_sound() const override { return holder != nullptr && holder->holds_sound(); }

    void reset() override;
    void settle() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override
    {
        if (holder != nullptr)
            holder->skip (samples);
    }
    void create_engine() override;
    void request_clear() override;
    void build_panel (BlockPanel& panel) override { build_tail_panel (panel, *this, "GRAINS"); }
    /** A fresh, unprepared engine and holder in place of the sized ones. */
    void release_buffers() override;

    /** Glitter (-2 .. 2) as the engine's pitch in semitones and octave probability. */
    static void glitter_to_pitch (float glitter, float& pitch, float& probability) noexcept;

    std::shared_ptr<FxHolder> holder;
    std::shared_ptr<GrainFx> engine;
};

} // namespace tessaron
