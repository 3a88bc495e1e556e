// The modulated readings and the gesture-wrapped settings of a run-time parameter.

#include "params/PluginParam.h"

namespace tessaron
{

float PluginParam::to_value01 (float plain) const
{
    return def.range.convertTo0to1 (def.range.snapToLegalValue (plain));
}

// Clamps the position before converting and snaps after it, so a position of 1.2 reads as the end
// of the range and one between steps lands on a legal value.
float PluginParam::to_real (float v) const
{
    return def.range.snapToLegalValue (def.range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)));
}

float PluginParam::get_modulated_value01() const
{
    return modulated01 (offsets.mono.load (std::memory_order_relaxed));
}

float PluginParam::get_modulated_value() const
{
    return cached_to_real (get_modulated_value01(), 0);
}

// Brackets a single change with a begin and an end; the setters below all come through here, so
// none of them opens a gesture itself.
void PluginParam::set_in_gesture (float v)
{
    value->begin_gesture();
    value->set_value01_now (v);
    value->end_gesture();
}

void PluginParam::set_value (float plain)
{
    set_in_gesture (to_value01 (plain));
}

void PluginParam::set_value01 (float v)
{
    set_in_gesture (juce::jlimit (0.0f, 1.0f, v));
}

void PluginParam::set_choice_index (int index)
{
    // Indices spread evenly over 0 .. 1: with 5 choices, index 2 becomes 2 / 4 = 0.5. With fewer
    // than two choices nothing is set, since n - 1 would divide by zero.
    if (const int n = def.get_num_choices(); n > 1)
        set_in_gesture ((float) index / (float) (n - 1));
}

void PluginParam::select_next_choice()
{
    const int n = def.get_num_choices();

    if (n < 2)
        return;

    const int current = (int) value->get_value();
    // The remainder wraps the last choice to the first: with 4 choices, index 3 goes to 0 and
    // index 1 to 2 / 3.
    set_in_gesture ((float) ((current + 1) % n) / (float) (n - 1));
}

juce::String PluginParam::get_choice_text() const
{
    const int index = (int) value->get_value();
    return juce::isPositiveAndBelow (index, def.choices.size()) ? def.choices[index] : juce::String();
}

void PluginParam::randomize (float amount)
{
    randomize (amount, juce::Random::getSystemRandom());
}

void PluginParam::randomize (float amount, juce::Random& random)
{
    if (const int n = def.get_num_choices(); n > 0)
    {
        // A single choice has nowhere to go (and no step to divide by).
        if (n > 1)
            set_in_gesture ((float) random.nextInt (n) / (float) (n - 1));
        return;
    }

    if (amount >= 0.5f)
    {
        // nextFloat() stays below 1, so the slight stretch and the clamp let the draw reach
        // exactly 1.
        set_in_gesture (juce::jlimit (0.0f, 1.0f, random.nextFloat() * 1.001f));
        return;
    }

    const float step = random.nextFloat();
    const float sign = random.nextBool() ? 1.0f : -1.0f;
    // Moves at most `amount` either way and stops at the ends: 0.9 with a step of 0.5, a positive
    // sign and an amount of 0.4 gives 1.1, clamped to 1.
    set_in_gesture (juce::jlimit (0.0f, 1.0f, get_value01() + sign * step * amount));
}

} // namespace tessaron
