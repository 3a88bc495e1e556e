#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "plugin/PluginProcessor.h"

namespace tessaron
{

class TheModel;

/** This product's processor: defines the host parameters, installs the crash handler and owns
    the model, which does all the sound work. */
class TheProcessor final : public PluginProcessor
{
public:
    TheProcessor();
    ~TheProcessor() override;

    void prepareToPlay (double sample_rate, int max_samples_per_block) override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass.get(); }

    juce::AudioProcessorEditor* create_ui() override;
    std::shared_ptr<Model> get_model() override;
    const BlockChainDefs* get_chain_defs() const override { return chain_defs.get(); }

    /** The four block-chain definitions; made before every other parameter definition. */
    std::shared_ptr<BlockChainDefs> chain_defs;
    std::shared_ptr<TheModel> model;
};

} // namespace tessaron
