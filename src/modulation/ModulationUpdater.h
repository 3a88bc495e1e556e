#pragma once

#include "foundation/signals/Signal.h"
#include "params/IModSys.h"

#include <memory>

namespace tessaron
{

/** Gives a parameter a fresh offset computer whenever one of its modulations is added or
    removed, and keeps the parameter registry's list of modulated parameters in step.
    Message thread only. */
class ModulationUpdater : public Receiver
{
public:
    /** Connects to the hub's modulation registry, which must exist. */
    explicit ModulationUpdater (std::shared_ptr<IModSys> hub);
    ~ModulationUpdater() override;

    void on_modulation_added (const juce::String& src, const juce::String& dst);
    void on_modulation_removed (const juce::String& src, const juce::String& dst);

    std::shared_ptr<IModSys> hub;
};

} // namespace tessaron
