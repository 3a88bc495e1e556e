/*
 * Builds a complete modulation system for one test: host parameters, source kinds, source
 * provider, modulation registry, updater and strip, joined through one shared hub. Tests add
 * sources whose values they set by hand, create modulations between a source id and a parameter
 * id, then advance the parameters and read the resulting offsets. The hub holds plain pointers to
 * parts of the fixture, so the order of construction and destruction matters.
 */
#pragma once

#include "support/ParamTestProcessor.h"
#include "support/StateTestSupport.h"

#include "foundation/threads/ReleasePool.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/ModSrcRegistry.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "modulation/ModulationUpdater.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

/** A source with values the test sets, read from any thread. */
struct SettableSource final : IModSrc
{
    SettableSource (juce::String id, juce::String type = "UNI")
        : IModSrc (std::move (id)),
          type_name (std::move (type))
    {
    }

    // The index is clamped to the 24 slots: voice 30 reads slot 23 and voice -1 reads slot 0.
    float get_voice_value (int voice) override { return voice_values[(size_t) juce::jlimit (0, 23, voice)].load(); }
    float get_value() override { return mono.load(); }
    juce::String get_type_name() const override { return type_name; }
    juce::StringArray get_param_ids() override { return own_params; }

    // Stores value by value, so a reader on another thread may meet a mix of old and new values
    // during the call.
    void set_all (float v)
    {
        mono = v;
        for (auto& value : voice_values)
            value = v;
    }

    juce::String type_name;
    juce::StringArray own_params;
    std::atomic<float> mono { 0.0f };
    std::array<std::atomic<float>, 24> voice_values {};
};

/** The modulation system of one instance, wired as the model wires it, over the real host
    parameters. */
class ModulationFixture : public ::testing::Test
{
protected:
    static constexpr int num_voices = 24;

    // Runs before the first test object of a suite is constructed, since the processor member
    // builds its parameter layout during construction. A program running several suites repeats
    // the call.
    static void SetUpTestSuite() { define_all_params(); }

    ModulationFixture()
    {
        // The entries are null: they give the hub a list of the right length without any Voice
        // objects.
        for (int i = 0; i < num_voices; ++i)
            voices.add (nullptr);
        hub->voices = &voices;

        params = std::make_unique<ParamRegistry> (*processor.state, &undo, num_voices, hub);
        kinds = std::make_unique<ModSrcRegistry> (hub);
        provider = std::make_unique<ModSrcProvider> (hub);
        state = std::make_unique<TheState> (0, lock, *processor.state, &undo);
        mods = std::make_unique<ModulationRegistry> (lock, &undo, hub);
        updater = std::make_unique<ModulationUpdater> (hub);
        strip = std::make_unique<ModStripState> ("mod_strip", lock, &undo, hub);

        // Connected last, when the parameters, the strip and the modulations all exist.
        state->add_listener (params.get());
        state->add_part (strip.get());
        state->add_part (mods.get());
    }

    ~ModulationFixture() override
    {
        // Takes the system down in the reverse of its construction. Resetting a pointer that a
        // test has already emptied does nothing, so tests may end a part early.
        strip.reset();
        updater.reset();
        mods.reset();
        state.reset();
        provider.reset();
        kinds.reset();
        params.reset();
    }

    // The value is set before the provider gets the source, so no reader finds the default first.
    // The caller shares the object and can change its values later.
    std::shared_ptr<SettableSource> add_source (const juce::String& id, float value = 0.0f)
    {
        auto source = std::make_shared<SettableSource> (id);
        source->set_all (value);
        provider->add_mod_src (source);
        return source;
    }

    std::shared_ptr<PluginParam> param (const juce::String& id) const { return params->get_param (id); }

    // Declared first and so destroyed last, which keeps the pool available while the other members
    // go.
    juce::SharedResourcePointer<ReleasePool> pool;
    LogCapture log;
    std::shared_ptr<LockWithCounter> lock = std::make_shared<LockWithCounter>();
    VoskUndoManager undo { 0, 30000, 500 };
    ParamTestProcessor processor { build_parameter_layout (nullptr) };
    juce::Array<Voice*> voices;
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::unique_ptr<ParamRegistry> params;
    std::unique_ptr<ModSrcRegistry> kinds;
    std::unique_ptr<ModSrcProvider> provider;
    std::unique_ptr<TheState> state;
    std::unique_ptr<ModulationRegistry> mods;
    std::unique_ptr<ModulationUpdater> updater;
    std::unique_ptr<ModStripState> strip;
};

} // namespace tessaron::test
