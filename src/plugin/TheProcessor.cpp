#include "plugin/TheProcessor.h"

#include "foundation/threads/MessageThreadHold.h"
#include "platform/CrashHandler.h"
#include "params/ParamDef.h"
#include "params/ParamTables.h"
#include "model/TheModel.h"

namespace tessaron
{

TheProcessor::TheProcessor()
{
    log ("TheProcessor::ctor ... ");
    chain_defs = std::make_shared<BlockChainDefs>();
    log ("TheProcessor::add params ... ");
    define_all_params();
    log ("Defined " + juce::String (ParamDefTable::instance().size()) + " host parameters.");

    CrashHandler::install();

    // A host may build the instance away from the message thread, which then runs the timers and
    // deferred releases of the parts already made while later parts are still being built and the
    // start patch loads into the state. The message thread waits until the model is whole, as
    // the framework's client destroys an instance under the same lock.
    const MessageThreadHold hold_message_thread;
    model = std::make_shared<TheModel> (*this);
    report_latency_before_prepare (rate_before_prepare);
}

TheProcessor::~TheProcessor()
{
    Receiver::disconnect();
    if (model != nullptr)
        model->prepare_for_close();
    model.reset();
    CrashHandler::uninstall();
    log ("TheProcessor::dtor");
}

void TheProcessor::prepareToPlay (double sample_rate, int max_samples_per_block)
{
    PluginProcessor::prepareToPlay (sample_rate, max_samples_per_block);
}

juce::AudioProcessorEditor* TheProcessor::create_ui()
{
    auto& factory = editor_factory();
    return factory != nullptr ? factory (*this) : nullptr;
}

std::shared_ptr<Model> TheProcessor::get_model()
{
    return model;
}

} // namespace tessaron

// The entry point the framework's VST3 client calls to make an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tessaron::TheProcessor();
}
