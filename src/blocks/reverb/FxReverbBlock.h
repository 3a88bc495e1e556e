/*
 * Declares a reverb block that supplies its own parameter rows, catalogue entry and engine, and
 * inherits the processing, reset and release of that engine from its base class.
 */
#pragma once

#include "blocks/reverb/FxHolderReverbBlock.h"

namespace tessaron
{

/** REVERB: the framework's room reverb. */
class FxReverbBlock final : public FxHolderReverbBlock
{
public:
    explicit FxReverbBlock (const BlockTypeEntry::Args& args)
        : FxHolderReverbBlock (args)
    {
    }

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "GenericFxBlockWidget3"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    void create_engine() override;
};

} // namespace tessaron
