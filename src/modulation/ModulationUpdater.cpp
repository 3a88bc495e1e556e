/*
 * Follows the modulation registry's two signals and rebuilds the offset computer of the
 * destination parameter each time. An added modulation publishes the new computer and lists the
 * parameter as modulated; a removed one publishes the computer too, and unlists the parameter and
 * clears its offsets once no source is left. Registry and parameter registry are reached through
 * the hub and looked up again on each signal.
 */
#include "modulation/ModulationUpdater.h"

#include "modulation/ModulationRegistry.h"
#include "params/ParamRegistry.h"

namespace tessaron
{

ModulationUpdater::ModulationUpdater (std::shared_ptr<IModSys> hub_)
    : hub (std::move (hub_))
{
    jassert (hub != nullptr);
    hub->modulation_updater = this;

    if (auto* registry = hub->modulation_registry)
    {
        registry->_on_modulation_added.connect (this,
                                                [this] (juce::String src, juce::String dst) { on_modulation_added (src, dst); });
        registry->_on_modulation_removed.connect (this, [this] (juce::String src, juce::String dst) {
            on_modulation_removed (src, dst);
        });
    }
}

ModulationUpdater::~ModulationUpdater()
{
    // Disconnected first, so that no signal reaches a half-destroyed updater.
    Receiver::disconnect();

    // Cleared only while it still names this object; an updater registered later keeps its place.
    if (hub->modulation_updater == this)
        hub->modulation_updater = nullptr;
}

void ModulationUpdater::on_modulation_added (const juce::String&, const juce::String& dst)
{
    auto* registry = hub->modulation_registry;
    auto* params = hub->param_registry;

    if (registry == nullptr || params == nullptr)
        return;

    const auto param = params->get_param (dst);

    if (param == nullptr)
        return;

    // Published before the parameter joins the list, so the audio side finds it at once.
    param->offsets.publish (registry->create_mod_value_offset_computer (dst));
    params->add_modulated_param (param);
}

void ModulationUpdater::on_modulation_removed (const juce::String&, const juce::String& dst)
{
    auto* registry = hub->modulation_registry;
    auto* params = hub->param_registry;

    if (registry == nullptr || params == nullptr)
        return;

    const auto param = params->get_param (dst);

    if (param == nullptr)
        return;

    auto computer = registry->create_mod_value_offset_computer (dst);
    // Asked before the move below, which leaves the local pointer empty.
    const bool empty = ! computer->has_sources();
    param->offsets.publish (std::move (computer));

    if (! empty)
        return;

    params->on_modulation_removed (param);

    // Every voice the offsets hold, also those the engine has not listed yet.
    auto& offsets = param->offsets;
    // Zeroed by hand after the parameter has left the list, so that the last source's offset does
    // not linger.
    offsets.mono = 0.0f;
    offsets.display = 0.0f;

    for (int voice = 0; voice < offsets.get_num_voices(); ++voice)
        offsets.set_voice_offset (voice, 0.0f);
}

} // namespace tessaron
