#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace tessaron
{

/** An on/off host parameter (the processor's bypass) that, like HostFloatParameter, refuses a
    value that is not finite and keeps the one it holds; the framework's own switch would keep
    a NaN, which reads as neither on nor off. */
class HostBoolParameter final : public juce::RangedAudioParameter
{
public:
    HostBoolParameter (const juce::ParameterID& id, const juce::String& name, bool default_on)
        : juce::RangedAudioParameter (id, name),
          default01 (default_on ? 1.0f : 0.0f),
          value01 (default01)
    {
    }

    /** Whether it is on (any thread). */
    bool get() const noexcept { return value01.load (std::memory_order_relaxed) >= 0.5f; }

    float getValue() const override { return value01.load (std::memory_order_relaxed); }

    void setValue (float new_value01) override
    {
        if (! std::isfinite (new_value01))
        {
            refused.store (true, std::memory_order_relaxed);
            return;
        }
        value01.store (juce::jlimit (0.0f, 1.0f, new_value01), std::memory_order_relaxed);
    }

    /** Whether a value was refused since the last call (any thread), and clears the mark. */
    bool take_refused() noexcept { return refused.exchange (false, std::memory_order_relaxed); }

    float getDefaultValue() const override { return default01; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float v, int) const override { return v >= 0.5f ? "On" : "Off"; }
    float getValueForText (const juce::String& text) const override
    {
        const auto t = text.trim().toLowerCase();
        if (t == "on" || t == "yes" || t == "true")
            return 1.0f;
        if (t == "off" || t == "no" || t == "false")
            return 0.0f;
        return t.getFloatValue() >= 0.5f ? 1.0f : 0.0f;
    }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float default01;
    std::atomic<float> value01;
    std::atomic<bool> refused { false };
};

} // namespace tessaron
