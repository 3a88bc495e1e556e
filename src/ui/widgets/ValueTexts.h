#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

class LabeledSlider;
class TextLabel;

/** decimals 0: the value rounded half away from zero, as a whole number; else the value with
    that many decimal places. */
juce::String format_number (float value, int decimals);

/** prefix, a "+" for a positive value of a bipolar parameter, the number unless it is "0", and
    suffix; the prefix alone for an unbound slider. */
juce::String signed_value_text (LabeledSlider& slider, const juce::String& prefix, const juce::String& suffix);

/** The bound parameter's value text with unit; one decimal place without a parameter. */
juce::String param_value_text (LabeledSlider& slider, float value);

/** The bound parameter's short name, "unsynced" without one. */
juce::String param_name_text (LabeledSlider& slider);

/** The tempo divisions: 27 rows from the fastest to the slowest, each with its cycles per bar
    and its menu position (id). */
struct BpmDivisionTable
{
    juce::StringArray names;
    juce::Array<double> cycles_per_bar;
    /** Entry i: the row of id i, or -1. */
    juce::Array<int> row_of_id;

    void add_row (double cycles, const juce::String& name, int id);

    /** The nearest row (the first of equally near ones); -1 when none is within 100000. */
    int nearest_row (float value) const;

    /** The nearest row's name, followed by " +" when the value is slower and " -" when faster
        by 0.1 % or more. */
    juce::String division_text (float value) const;
};

BpmDivisionTable make_bpm_division_table();

/** Shows the slider's plain value on the label as the upper-cased nearest division, when it
    differs from the cache, which then holds it. Nothing without the slider's parameter; a missing
    label only misses the text. */
void show_rate_division (const LabeledSlider* slider, TextLabel* label, float& cached);

/** A popup-menu item text carrying a tick box ("%" "§") that is active ("$"). */
juce::String mark_switch_item (const juce::String& text);
juce::String mark_switch_item (const juce::String& text, bool active);

} // namespace tessaron
