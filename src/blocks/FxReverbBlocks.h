#pragma once

#include "blocks/BlockChainDef.h"
#include "blocks/TailPanel.h"
#include "blocks/VoiceBlock.h"
#include "fx/FxHolder.h"

#include <memory>

namespace tessaron
{

class Shimmer2;

/** The shared part of the three reverbs: an engine run by a holder that the chain builds once,
    when it adopts the block. Before that every operation leaves the audio as it is. */
class FxHolderReverbBlock : public VoiceBlock
{
public:
    explicit FxHolderReverbBlock (const BlockTypeEntry::Args& args);
    ~FxHolderReverbBlock() override;

    ExtraProperties get_extra_properties() const override { return {}; }
    double get_tail_seconds() const override { return 120.0; }
    bool holds_sound() const override { return holder != nullptr && holder->holds_sound(); }
    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    /** A fresh engine and holder in place of the prepared ones, sized at the next prepare. */
    void release_buffers() override;

    std::shared_ptr<FxHolder> holder;

protected:
    /** Binds the block's wet and on parameters, then the engine's fields in the given order. */
    void bind_holder (int wet_index, std::initializer_list<std::pair<int, float*>> fields);
};

/** SHIMMER: a reverb whose feedback loop shifts the pitch. */
class FxShimmerBlock final : public FxHolderReverbBlock
{
public:
    explicit FxShimmerBlock (const BlockTypeEntry::Args& args);
    ~FxShimmerBlock() override;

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

/** CLOUDS: a long, dense reverb of modulated feedback lines. */
class FxCloudsBlock final : public FxHolderReverbBlock
{
public:
    explicit FxCloudsBlock (const BlockTypeEntry::Args& args) : FxHolderReverbBlock (args) {}

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "GenericFxBlockWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    void create_engine() override;
    void build_panel (BlockPanel& panel) override { build_tail_panel (panel, *this, "CLOUDS"); }
    /** The panel's clear: the engine starts from silence at the next sub-block. */
    void request_clear() override { reset(); }
};

/** REVERB: the framework's room reverb. */
class FxReverbBlock final : public FxHolderReverbBlock
{
public:
    explicit FxReverbBlock (const BlockTypeEntry::Args& args) : FxHolderReverbBlock (args) {}

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "GenericFxBlockWidget3"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    void create_engine() override;
};

} // namespace tessaron
