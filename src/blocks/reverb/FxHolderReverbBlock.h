#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/TailPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/FxHolder.h"

#include <memory>

namespace tessaron
{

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
    void settle() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override
    {
        if (holder != nullptr)
            holder->skip (samples);
    }
    /** A fresh engine and holder in place of the prepared ones, sized at the next prepare. */
    void release_buffers() override;

    std::shared_ptr<FxHolder> holder;

protected:
    /** Binds the block's wet and on parameters, then the engine's fields in the given order. */
    void bind_holder (std::initializer_list<std::pair<const char*, float*>> fields);
};

} // namespace tessaron
