/*
 * Builds parameter definitions by value: a step copies the record, changes some fields and returns
 * the copy, so one spec can serve as the template for several others. Steps run in the order they
 * are chained and a later one overwrites what an earlier one set, which matters most for centre
 * and default01.
 */
#include "params/ParamSpec.h"

#include "foundation/text/StringUtils.h"

namespace tessaron
{

ParamSpec::ParamSpec (juce::String id_, juce::String short_name_, juce::String name_)
    : id (std::move (id_)),
      short_name (std::move (short_name_)),
      name (std::move (name_))
{
}

ParamSpec ParamSpec::with_id (const juce::String& text) const
{
    auto s = *this;
    s.id = text;
    return s;
}
ParamSpec ParamSpec::with_unit (const juce::String& text) const
{
    auto s = *this;
    s.unit = text;
    return s;
}
ParamSpec ParamSpec::with_description (const juce::String& text) const
{
    auto s = *this;
    s.description = text;
    return s;
}
ParamSpec ParamSpec::with_group (const juce::String& text) const
{
    auto s = *this;
    s.group = text;
    return s;
}
ParamSpec ParamSpec::with_extra_text (const juce::String& text) const
{
    auto s = *this;
    s.extra_text = text;
    return s;
}
ParamSpec ParamSpec::with_decimals (int32_t n) const
{
    auto s = *this;
    s.decimals = n;
    return s;
}
ParamSpec ParamSpec::with_default (float value01) const
{
    auto s = *this;
    s.default01 = value01;
    return s;
}
ParamSpec ParamSpec::with_centre (float value) const
{
    auto s = *this;
    s.centre = value;
    return s;
}
ParamSpec ParamSpec::not_automatable() const
{
    auto s = *this;
    s.automatable = false;
    return s;
}
ParamSpec ParamSpec::not_modulatable() const
{
    auto s = *this;
    s.modulatable = false;
    return s;
}

// Call with_centre after this step, since the midpoint written here replaces an earlier centre.
// default01 is normalised and stays, so it lands on another plain value in the new range.
ParamSpec ParamSpec::with_range (float new_min, float new_max, float new_interval) const
{
    auto s = *this;
    s.min = new_min;
    s.max = new_max;
    s.interval = new_interval;
    s.centre = (new_min + new_max) * 0.5f;
    return s;
}

ParamSpec ParamSpec::with_choices (const juce::StringArray& list, int index) const
{
    auto s = *this;
    s.choices = list;
    s.modulatable = false;
    s.automatable = false;

    // A list of one text has no span to spread over; registration refuses such a spec.
    if (const int n = list.size(); n > 1)
    {
        // Choice values are indices from 0, so min must still be 0. Three texts with index 1 give
        // max 2, centre 1 and default01 1 / 2 = 0.5.
        s.max = (float) (n - 1);
        s.centre = (float) (n - 1) * 0.5f;
        s.default01 = (float) index / (float) (n - 1);
    }

    return s;
}

ParamSpec ParamSpec::centered() const
{
    auto s = *this;
    s.bipolar = true;
    s.default01 = 0.5f;
    return s;
}

ParamSpec ParamSpec::make_bipolar() const
{
    auto s = with_range (-1.0f, 1.0f, 0.0f).centered();
    s.default01 = 0.5f;
    return s;
}

ParamSpec ParamSpec::decibels() const
{
    auto s = with_range (-120.0f, 24.0f, 0.0f);
    s.decimals = 1;
    // with_range has just put the centre at (-120 + 24) / 2 = -48, so the 0 has to be written
    // after it.
    s.centre = 0.0f;
    s.default01 = 0.5f;
    return s;
}

ParamSpec ParamSpec::for_instance (int number, int width) const
{
    auto s = *this;
    s.id = replace_instance_marker (id, number, width);
    s.short_name = replace_instance_marker (short_name, number, width);
    s.name = replace_instance_marker (name, number, width);
    s.group = replace_instance_marker (group, number, width);
    return s;
}

juce::String replace_instance_marker (const juce::String& text, int number, int width)
{
    // With width 0 and number 2, "OSC$ Pan" becomes "OSC2 Pan". A text without "$" comes back
    // unchanged.
    return text.replace ("$", width > 0 ? with_trailing_zeroes (number, width) : juce::String (number));
}

} // namespace tessaron
