#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

class ModSrcRegistry;
class ModulationRegistry;
class ModSrcProvider;
class ModStripState;
class ParamRegistry;
class ModulationUpdater;
class Voice;

/** The hub through which the parts of the modulation system find each other: a record of
    pointers that each component fills with itself when it is built. Made once per model with
    every member empty. */
struct IModSys
{
    ModSrcRegistry* mod_src_registry = nullptr;
    ModulationRegistry* modulation_registry = nullptr;
    ModSrcProvider* mod_src_provider = nullptr;
    ModStripState* mod_strip_state = nullptr;
    ParamRegistry* param_registry = nullptr;
    ModulationUpdater* modulation_updater = nullptr;

    /** The synthesiser's voices; a voice's position in the list is its index. */
    const juce::Array<Voice*>* voices = nullptr;
};

} // namespace tessaron
