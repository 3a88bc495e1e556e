/*
 * Turns parameter values into the short texts that sliders and labels show. The text functions
 * that take a slider read its bound parameter and return a fallback without one, so they also work
 * before binding. The rate display is a chain: show_rate_division compares the value with the
 * caller's cache, builds the table and calls division_text, which takes the nearest row and marks
 * the side on which the value lies.
 */
#include "ui/widgets/ValueTexts.h"

#include "model/Model.h"
#include "params/HostParameterLayout.h"
#include "params/PluginParam.h"
#include "plugin/PluginProcessor.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"

#include <cmath>

namespace tessaron
{

// With decimals 0, 2.5 gives "3" and -2.5 gives "-3". -0.4 gives a plain "0" without a minus,
// because the integer conversion drops the sign of zero; signed_value_text relies on that.
juce::String format_number (float value, int decimals)
{
    if (decimals != 0)
        return juce::String (value, decimals);

    // A NaN would pass through jlimit unchanged, and converting it to an integer is undefined.
    if (! std::isfinite (value))
        return juce::String (value);

    // std::round takes halves away from zero; the limit keeps the conversion defined.
    return juce::String ((juce::int64) std::round (juce::jlimit (-9.0e18, 9.0e18, (double) value)));
}

juce::String signed_value_text (LabeledSlider& slider, const juce::String& prefix, const juce::String& suffix)
{
    const auto param = slider.param;
    if (param == nullptr)
        return prefix;

    const float v = param->value->get_value();
    auto number = format_number (v, param->def.decimals);
    // Looks at the rounded text too: 0.3 without decimals prints as "0" and must not become "+0".
    // Negative numbers bring their own minus.
    juce::String sign = v > 0.0f && number != "0" ? "+" : "";

    // With one decimal a zero reads "0.0" and stays visible; only the bare "0" is dropped.
    if (number == "0")
        number.clear();

    // Only bipolar parameters show a plus sign.
    if (param->value->get_range().start >= 0.0f)
        sign.clear();

    return prefix + sign + number + suffix;
}

juce::String param_value_text (LabeledSlider& slider, float value)
{
    const auto param = slider.param;
    if (param == nullptr)
        return juce::String (value, 1);

    Value2StringAccessor* model = nullptr;
    // Keeps the model alive during the call below, since the other pointer does not own it.
    // Without an editor, or with another kind of processor, that pointer stays null.
    std::shared_ptr<Model> keep;

    if (slider.editor != nullptr)
        if (auto* processor = dynamic_cast<PluginProcessor*> (&slider.editor->processor))
            keep = processor->get_model(), model = keep.get();

    return param_value_to_text_with_unit (param->def.id, model, value, param->def.decimals, param->def.unit);
}

juce::String param_name_text (LabeledSlider& slider)
{
    return slider.param != nullptr ? slider.param->def.short_name : juce::String ("unsynced");
}

// ------------------------------------------------------------------------------------------------

void BpmDivisionTable::add_row (double cycles, const juce::String& name, int id)
{
    cycles_per_bar.add (cycles);
    names.add (name);

    // Runs after the name was added, so the last index is the new row. An id outside the prepared
    // entries still gets its row, just no entry here.
    if (juce::isPositiveAndBelow (id, row_of_id.size()))
        row_of_id.set (id, names.size() - 1);
}

int BpmDivisionTable::nearest_row (float value) const
{
    float best = 100000.0f;
    int row = -1;

    for (int i = 0; i < cycles_per_bar.size(); ++i)
    {
        const auto distance = (float) std::abs ((double) value - cycles_per_bar[i]);

        // The strict comparison keeps the earlier row on a tie: 3.5 lies 0.5 from both 4 and 3 and
        // picks "1/4". A NaN never compares as smaller, so it ends with -1.
        if (distance < best)
        {
            best = distance;
            row = i;
        }
    }

    return row;
}

juce::String BpmDivisionTable::division_text (float value) const
{
    const int row = nearest_row (value);

    // Without a row there is nothing to divide by: the direction alone, as the ratio to a zero
    // row would give it.
    if (row < 0)
        return value < 0.0f ? " +" : " -";

    const auto& name = names[row];
    const double c = cycles_per_bar[row];
    // The deviation is relative to the row, so the tolerance suits fast and slow divisions alike.
    // 4.2 is nearest to 4, giving 0.05 and "1/4 -"; 3.9 gives -0.025 and "1/4 +"; 4.002 gives
    // 0.0005 and the bare name.
    const double r = ((double) value - c) / c;

    if (std::abs (r) < 0.001)
        return name;

    return r < 0.0 ? name + " +" : name + " -";
}

BpmDivisionTable make_bpm_division_table()
{
    BpmDivisionTable table;
    // Must come before the rows: add_row records only ids below the current size, so an empty
    // array would take none.
    table.row_of_id.insertMultiple (0, -1, 27);

    // Cycles per bar follow from the note length: a quarter has 4, its triplet 4 * 3/2 = 6, its
    // dotted form 4 * 2/3 = 8/3, and n bars have 1/n. Ids run in another order than rows: bars 0
    // to 11, straight notes 12 to 16, dotted 17 to 21, triplets 22 to 26.
    table.add_row (48.0, "1/32t", 26);
    table.add_row (32.0, "1/32", 16);
    table.add_row (24.0, "1/16t", 25);
    table.add_row (64.0 / 3.0, "1/32d", 21);
    table.add_row (16.0, "1/16", 15);
    table.add_row (12.0, "1/8t", 24);
    table.add_row (32.0 / 3.0, "1/16d", 20);
    table.add_row (8.0, "1/8", 14);
    table.add_row (6.0, "1/4t", 23);
    table.add_row (16.0 / 3.0, "1/8d", 19);
    table.add_row (4.0, "1/4", 13);
    table.add_row (3.0, "1/2t", 22);
    table.add_row (8.0 / 3.0, "1/4d", 18);
    table.add_row (2.0, "1/2", 12);
    table.add_row (4.0 / 3.0, "1/2d", 17);
    table.add_row (1.0, "1 bar", 0);
    table.add_row (2.0 / 3.0, "1.5 bars", 1);
    table.add_row (1.0 / 2.0, "2 bar", 2);
    table.add_row (1.0 / 3.0, "3 bars", 3);
    table.add_row (1.0 / 4.0, "4 bars", 4);
    table.add_row (1.0 / 6.0, "6 bars", 5);
    table.add_row (1.0 / 8.0, "8 bars", 6);
    table.add_row (1.0 / 12.0, "12 bars", 7);
    table.add_row (1.0 / 16.0, "16 bars", 8);
    table.add_row (1.0 / 24.0, "24 bars", 9);
    table.add_row (1.0 / 32.0, "32 bars", 10);
    table.add_row (1.0 / 64.0, "64 bars", 11);
    return table;
}

void show_rate_division (const LabeledSlider* slider, TextLabel* label, float& cached)
{
    if (slider == nullptr || slider->param == nullptr)
        return;

    const auto value = slider->param->value->get_value();
    // Exact comparison is enough, as the cache holds an unmodified copy of an earlier value. It
    // also spares building the table on unchanged calls.
    if (value == cached)
        return;

    cached = value;
    if (label != nullptr)
        label->set_text (make_bpm_division_table().division_text (value).toUpperCase());
}

juce::String mark_switch_item (const juce::String& text)
{
    return mark_switch_item (text, true);
}

juce::String mark_switch_item (const juce::String& text, bool active)
{
    // The two bytes are the UTF-8 form of the section sign, so they need the explicit UTF-8
    // pointer. An active "Sync" becomes "Sync%§$".
    auto marked = text + "%" + juce::String (juce::CharPointer_UTF8 ("\xc2\xa7"));
    return active ? marked + "$" : marked;
}

} // namespace tessaron
