#pragma once

#include "params/HostParameterLayout.h"
#include "support/SilentProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tessaron::test
{

/** A silent processor that owns a parameter state built from a layout, and counts the change
    gestures the host would see. */
class ParamTestProcessor final : public SilentProcessor, private juce::AudioProcessorListener
{
public:
    explicit ParamTestProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    {
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "qx4_Plugin", std::move (layout));
        addListener (this);
    }

    ~ParamTestProcessor() override { removeListener (this); }

    HostFloatParameter& parameter (const juce::String& id)
    {
        auto* p = dynamic_cast<HostFloatParameter*> (state->getParameter (id));
        jassert (p != nullptr);
        return *p;
    }

    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    std::atomic<int> gestures_begun { 0 }, gestures_ended { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures_begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures_ended; }
};

/** A layout of the given definitions (registered or not), in the order given. */
inline juce::AudioProcessorValueTreeState::ParameterLayout layout_of (const std::vector<ParamDef>& defs)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& def : defs)
        layout.add (create_host_parameter (def, nullptr));
    return layout;
}

} // namespace tessaron::test
