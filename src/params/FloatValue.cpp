/*
 * Converts between plain and normalised values through the range a subclass supplies, refreshes
 * the cached pair when value01_of_plain finds it stale, and resets by way of the subclass's own
 * gesture and setter.
 */
#include "params/FloatValue.h"

#include <cmath>

namespace tessaron
{

FloatValue::FloatValue()
{
    set_decimals (2);
}

float FloatValue::get_value01()
{
    return value01_of_plain (get_value());
}

void FloatValue::refresh_value01 (float plain)
{
    // value01 first: a reader who sees the new plain_cache also sees its normalised value.
    value01.store (get_range().convertTo0to1 (plain));
    plain_cache.store (plain);
}

void FloatValue::set_decimals (int n)
{
    value_to_text = [n] (float v) { return juce::String (v, n); };
    text_to_value = [] (const juce::String& text) { return (float) text.getDoubleValue(); };
}

float FloatValue::plain_to_value01 (float plain)
{
    const auto& range = get_range();
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}

float FloatValue::value01_to_plain (float v)
{
    const auto& range = get_range();
    // Clamped before the conversion and snapped after it: with a linear 0 to 10 range in steps of
    // 1, 0.33 becomes 3.3 and then 3, and 1.2 gives 10.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
}

void FloatValue::reset_to_default()
{
    const float target = get_default_value01();

    if (std::abs (target - get_value01()) <= 0.000001f)
        return;

    begin_gesture();
    set_value01_now (target);
    end_gesture();
}

void FloatValue::emit_value01_on_message_thread (float v)
{
    _on_value01_changed.emit_on_message_thread (v);
}

} // namespace tessaron
