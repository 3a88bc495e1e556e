#pragma once

#include "blocks/framework/BlockChain.h"
#include "modulation/sources/ModSrcOutput.h"

#include <memory>

namespace tessaron
{

/** A modulation-shaping chain ("exp1".."exp3") as the output stage of a source drives it. The
    chain belongs to the model, which prepares it with the rest of the engine; preparing it
    through a source would reset it while it may be running, so that request is left to the
    model. */
class BlockChainModStrip final : public IModStrip
{
public:
    explicit BlockChainModStrip (std::shared_ptr<BlockChain> chain);

    void set_bipolar (bool bipolar) override;
    void prepare (double) override {}
    void remove_all_modules() override;

    void start_voice (int voice) override;
    void release_voice (int voice) override;
    void begin_sub_block() override;
    float modulate (int voice, float x) override;

    const std::shared_ptr<BlockChain> chain;
};

} // namespace tessaron
