#pragma once

#include "modulation/AnalogADSR.h"
#include "modulation/ISynth.h"
#include "modulation/MonoNoteState.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <vector>

namespace tessaron::test
{

/** The synthesiser as the modulation sources see it: voices with an active flag and an
    amplitude envelope each, the mono state, parameters from a registry. */
class FakeSynth : public ISynth
{
public:
    explicit FakeSynth (int voices = 24, ParamRegistry* registry = nullptr, ModSrcProvider* provider_ = nullptr)
        : envelopes ((size_t) voices), active ((size_t) voices, false), mono (voices), params (registry),
          provider (provider_)
    {
    }

    int get_voice_count() const override { return (int) envelopes.size(); }
    int get_active_voice_count() const override
    {
        return reported_active >= 0 ? reported_active : (int) std::count (active.begin(), active.end(), true);
    }
    bool is_voice_active (int v) const override { return v >= 0 && v < (int) active.size() && active[(size_t) v]; }
    double get_sample_rate() const override { return sample_rate; }
    MonoNoteState& get_mono_state() override { return mono; }

    AnalogADSR* get_voice_envelope (int v) override
    {
        return v >= 0 && v < (int) envelopes.size() ? &envelopes[(size_t) v] : nullptr;
    }

    std::shared_ptr<PluginParam> get_param (const juce::String& id) const override
    {
        return params != nullptr ? params->get_param (id) : nullptr;
    }

    ModSrcProvider* get_mod_src_provider() const override { return provider; }

    void set_active (std::initializer_list<int> voices)
    {
        std::fill (active.begin(), active.end(), false);
        for (int v : voices)
            active[(size_t) v] = true;
    }

    std::vector<AnalogADSR> envelopes;
    std::vector<bool> active;
    MonoNoteState mono;
    double sample_rate = -1.0;
    int reported_active = -1;   // when set, the count the synthesiser reports instead of the flags' count
    ParamRegistry* params;
    ModSrcProvider* provider;
};

} // namespace tessaron::test
