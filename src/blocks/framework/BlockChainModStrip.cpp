/*
 * Passes a modulation source's calls on to a shared BlockChain. Without a chain the calls do
 * nothing and modulate returns its input unchanged, so a source needs no check of its own.
 */
#include "blocks/framework/BlockChainModStrip.h"

#include "blocks/framework/BlockStripState.h"

namespace tessaron
{

BlockChainModStrip::BlockChainModStrip (std::shared_ptr<BlockChain> chain_)
    : chain (std::move (chain_))
{
}

void BlockChainModStrip::set_bipolar (bool bipolar)
{
    if (chain != nullptr)
        chain->set_bipolar (bipolar);
}

void BlockChainModStrip::remove_all_modules()
{
    // Goes through the strip's state rather than the chain's own clear; a chain without a strip is
    // left alone.
    if (chain != nullptr && chain->strip != nullptr)
        chain->strip->remove_all_modules();
}

void BlockChainModStrip::start_voice (int voice)
{
    if (chain != nullptr)
        chain->start_voice (voice);
}

void BlockChainModStrip::release_voice (int voice)
{
    if (chain != nullptr)
        chain->release_voice (voice);
}

void BlockChainModStrip::begin_sub_block()
{
    if (chain != nullptr)
        chain->begin_sub_block();
}

float BlockChainModStrip::modulate (int voice, float x)
{
    return chain != nullptr ? chain->modulate (voice, x) : x;
}

} // namespace tessaron
