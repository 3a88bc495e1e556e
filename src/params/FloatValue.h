#pragma once

#include "foundation/signals/Signal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

namespace tessaron
{

/** A normalised (0..1) adjustable value with its range, texts, gestures and two signals: the
    one interface through which controls reach host parameters, tree parameters and modulation
    depths.

    _on_value01_changed is emitted on the message thread by set_value01, and on the calling
    thread by set_value01_now and the listeners of the underlying storage. */
class FloatValue
{
public:
    FloatValue();
    virtual ~FloatValue() = default;

    FloatValue (const FloatValue&) = delete;
    FloatValue& operator= (const FloatValue&) = delete;

    /** The normalised value, recomputed only when the plain value changed; any thread. */
    virtual float get_value01();

    /** get_value01's work for a plain value just read (a subclass that knows its own get_value
        can read without a virtual call). */
    float value01_of_plain (float plain)
    {
        const float cached = plain_cache.load();
        if (plain != cached || std::isnan (plain) || std::isnan (cached))
            refresh_value01 (plain);
        return value01.load();
    }
    virtual float get_value() = 0;
    virtual float get_default_value01() = 0;
    virtual void set_value01 (float value01) = 0;
    virtual void begin_gesture() = 0;
    virtual void end_gesture() = 0;
    virtual void set_value01_now (float value01) = 0;
    virtual const juce::NormalisableRange<float>& get_range() = 0;

    /** The number of stores of the value so far (it wraps), for pollers that skip a value not
        stored since their last look: read the count first, then the value. False when this kind
        of value keeps no count; the poller then reads the value itself. Any thread. */
    virtual bool read_change_count (uint32_t& count) const
    {
        juce::ignoreUnused (count);
        return false;
    }

    void set_decimals (int n);
    float plain_to_value01 (float plain);
    float value01_to_plain (float value01);

    /** Back to the default in one gesture, unless it is there already (within 1e-6). */
    void reset_to_default();

    std::function<juce::String (float)> value_to_text;
    std::function<float (const juce::String&)> text_to_value;
    std::atomic<float> plain_cache { -6666666.0f };
    std::atomic<float> value01 { -6666666.0f };
    Signal<float> _on_value01_changed { "FloatValue::_on_value01_changed" };
    Signal<bool> _on_gesture_changed { "FloatValue::_on_gesture_changed" };
    juce::String undo_text;
    juce::String type_id;
    juce::String object_id;

protected:
    void refresh_value01 (float plain);

    /** At once on the message thread; from any other thread posted there, without waiting. */
    void emit_value01_on_message_thread (float v);
};

} // namespace tessaron
