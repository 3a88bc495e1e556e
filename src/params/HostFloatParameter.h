#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace tessaron
{

/** A continuous host parameter that keeps the normalised value the host set, beside its plain
    value. The framework's float parameter keeps only the plain value as a float, and near the
    low end of a steeply skewed range (a rate or a cutoff) many normalised values share one
    float: the host would read back another value than it set, and a restored project would
    differ from the saved one. Here the host reads back exactly what it set. */
class HostFloatParameter final : public juce::RangedAudioParameter
{
public:
    HostFloatParameter (const juce::ParameterID& id, const juce::String& name, juce::NormalisableRange<float> range_,
                        float default_plain, const juce::AudioParameterFloatAttributes& attributes)
        : juce::RangedAudioParameter (id, name, attributes.getAudioProcessorParameterWithIDAttributes()),
          range (range_),
          default01 (range.convertTo0to1 (default_plain)),
          value01 (default01),
          plain (range.convertFrom0to1 (default01)),
          to_text (attributes.getStringFromValueFunction()),
          from_text (attributes.getValueFromStringFunction())
    {
        static_assert (std::atomic<float>::is_always_lock_free, "the audio thread reads the value");
        static_assert (std::atomic<uint32_t>::is_always_lock_free, "the audio thread counts its stores");
        if (to_text == nullptr)
            to_text = [] (float v, int length) {
                const juce::String text (v, 7);
                return length > 0 ? text.substring (0, length) : text;
            };
        if (from_text == nullptr)
            from_text = [] (const juce::String& text) { return text.getFloatValue(); };
    }

    /** The plain value (any thread). */
    float get() const noexcept { return plain.load (std::memory_order_relaxed); }

    float getValue() const override { return value01.load (std::memory_order_relaxed); }

    /** Every road a value takes into the instance ends here: the VST3 parameter changes, the
        controller's own, setValueNotifyingHost, a restored state. A value that is not a number
        or is infinite (a damaged project, a script's arithmetic) is refused: the parameter keeps
        the value it holds, and the message thread tells the host so (take_refused). */
    void setValue (float new_value01) override
    {
        if (! std::isfinite (new_value01))
        {
            refused.store (true, std::memory_order_relaxed);
            return;
        }
        const float v = juce::jlimit (0.0f, 1.0f, new_value01);
        // The plain value first: a reader that sees the new normalised value finds its plain value.
        plain.store (range.convertFrom0to1 (v), std::memory_order_relaxed);
        value01.store (v, std::memory_order_relaxed);
        // After the value: a reader that sees the new count reads the new value.
        changes.fetch_add (1, std::memory_order_release);
    }

    /** How many times the value was stored (any thread; wraps). A reader that finds the count
        it saw last need not read the value: it has not been stored since. */
    uint32_t change_count() const noexcept { return changes.load (std::memory_order_acquire); }

    /** Whether a value was refused since the last call (any thread), and clears the mark. */
    bool take_refused() noexcept { return refused.exchange (false, std::memory_order_relaxed); }

    float getDefaultValue() const override { return default01; }
    juce::String getText (float v, int length) const override { return to_text (range.convertFrom0to1 (v), length); }
    float getValueForText (const juce::String& text) const override { return range.convertTo0to1 (from_text (text)); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range;
    const float default01;
    std::atomic<float> value01;
    std::atomic<float> plain;
    std::atomic<uint32_t> changes { 0 };
    std::atomic<bool> refused { false };
    std::function<juce::String (float, int)> to_text;
    std::function<float (const juce::String&)> from_text;
};

} // namespace tessaron
