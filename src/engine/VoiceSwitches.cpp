/*
 * Looks up the switch parameters once, at construction, and turns them into a plain set of
 * booleans on each read. The header's hold and get decide whether a caller receives a stored set
 * or a fresh one.
 */
#include "engine/VoiceSwitches.h"
#include "params/ParamIds.h"

#include "params/ParamRegistry.h"

namespace tessaron
{

VoiceSwitches::VoiceSwitches (ParamRegistry* registry, std::shared_ptr<PluginParam> fx1)
    : fx1_on (std::move (fx1))
{
    // `fx1_on` is already taken over by now, so it works even without a registry.
    if (registry == nullptr)
        return;
    fil_on = registry->get_param (param_ids::fil_on);
    inharm_on = registry->get_param (param_ids::fil_inharm_on);
    bit8_on = registry->get_param (param_ids::bit8_on);
    sync_sine = registry->get_param (param_ids::sync_sine);
    o2_on = registry->get_param (param_ids::o2_on);
    vibe_on = registry->get_param (param_ids::vibe_on);
    bite_on = registry->get_param (param_ids::bite_on);
    phat_on = registry->get_param (param_ids::phat_on);
}

VoiceSwitches::Values VoiceSwitches::read() const noexcept
{
    Values v;
    // The fallback passed in is the field's own default, so an absent parameter leaves it
    // unchanged: inharm_on stays true, the others false.
    const auto on = [] (const std::shared_ptr<PluginParam>& p, bool fallback) { return p != nullptr ? p->get_bool() : fallback; };
    v.fil_on = on (fil_on, v.fil_on);
    v.inharm_on = on (inharm_on, v.inharm_on);
    v.bit8_on = on (bit8_on, v.bit8_on);
    v.sync_sine = on (sync_sine, v.sync_sine);
    v.o2_on = on (o2_on, v.o2_on);
    v.fx1_on = on (fx1_on, v.fx1_on);
    v.vibe_on = on (vibe_on, v.vibe_on);
    v.bite_on = on (bite_on, v.bite_on);
    v.phat_on = on (phat_on, v.phat_on);
    return v;
}

} // namespace tessaron
