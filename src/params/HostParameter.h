#pragma once

#include "params/FloatMemo.h"
#include "params/HostFloatParameter.h"
#include "params/FloatValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tessaron
{

/** A FloatValue over one host parameter of the model's parameter state (which owns it). Value
    reports from threads other than the message thread (a host's automation on its audio thread)
    emit nothing: the value stays in the parameter for the message thread's readers to poll. */
class HostParameter final : public FloatValue, private juce::AudioProcessorParameter::Listener
{
public:
    /** steps: the range the model reads the value in, with its steps; the parameter itself may
        hold a value between them (as the host set it). By default the parameter's own range. */
    HostParameter (HostFloatParameter& parameter, int decimals, bool automatable);
    HostParameter (HostFloatParameter& parameter, int decimals, bool automatable, const juce::NormalisableRange<float>& steps);
    ~HostParameter() override;

    float get_value() override { return read_plain(); }
    float get_default_value01() override;
    void set_value01 (float value01) override;
    void begin_gesture() override;
    void end_gesture() override;
    void set_value01_now (float value01) override;
    const juce::NormalisableRange<float>& get_range() override;
    /** The host parameter's count of stores; once detached the count it had then, for good. */
    bool read_change_count (uint32_t& count) const override
    {
        const auto* p = parameter;
        count = p != nullptr ? p->change_count() : detached_changes;
        return true;
    }

    /** Stops listening and forgets the parameter. The owner of the parameter state calls it
        before the state goes, since a published copy of this object may outlive the state
        (the release pool drops it up to a second later). Afterwards the value holds the last
        plain value it read and setting it does nothing. Message thread. */
    void detach();

    /** get_value01 without a virtual call (the audio thread's parameter reads), answered from
        raw01_memo while the host parameter's raw value holds. */
    float get_value01_direct()
    {
        const auto* p = parameter;
        if (p == nullptr)
            return value01_of_plain (last_plain);
        const float raw = p->get();
        const uint32_t in = FloatMemo::bits_of (raw);
        float v = 0.0f;
        return raw01_memo.find (in, v) ? v : raw01_memo.remember (in, value01_of_raw (raw));
    }

    /** The value the host parameter holds, before the steps; false once detached. */
    bool read_raw (float& raw) const noexcept
    {
        const auto* p = parameter;
        if (p == nullptr)
            return false;
        raw = p->get();
        return true;
    }
    /** What get_value01_direct answers while the parameter holds `raw`: the conversion itself,
        not the shared cache of the last plain value (which another thread may be refilling). */
    float value01_of_raw (float raw) const
    {
        return step_range.convertTo0to1 (step_range.interval > 0.0f ? step_range.snapToLegalValue (raw) : raw);
    }

    /** Lends the parameter's pointer to one owner that reads the parameter without coming here
        (a run-time parameter's audio-thread readings): the copy is written now and cleared by
        detach with the pointer, until the owner takes it back. False, and the copy left alone,
        while another owner holds it. Message thread. */
    bool lend_parameter (HostFloatParameter** copy);
    void take_back_parameter (HostFloatParameter** copy);

    HostFloatParameter* parameter;

private:
    // The raw value get_value01_direct last saw and its normalised value (any thread); beside
    // the parameter pointer, so that a reading loads one line of this object.
    FloatMemo raw01_memo;

public:
    bool automatable;

private:
    float read_plain() const
    {
        if (parameter == nullptr)
            return last_plain;
        const float plain = parameter->get();
        return step_range.interval > 0.0f ? step_range.snapToLegalValue (plain) : plain;
    }

    float last_plain = 0.0f;
    juce::NormalisableRange<float> step_range;
    float detached_default01 = 0.0f;
    uint32_t detached_changes = 0;
    HostFloatParameter** lent_copy = nullptr;

    void parameterValueChanged (int index, float new_value) override;
    void parameterGestureChanged (int index, bool starting) override;
};

} // namespace tessaron
