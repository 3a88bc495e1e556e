#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The builder record of a parameter definition. Every step returns a changed copy, so steps
    chain: ParamSpec ("x", "X", "Ex").with_range (0, 10, 0).with_default (0.5). A "$" in id,
    short_name, name or group stands for the instance number (see for_instance). */
struct ParamSpec
{
    ParamSpec (juce::String id, juce::String short_name, juce::String name);

    juce::String id;
    juce::String short_name;
    juce::String name;
    juce::String unit;
    juce::String description;
    juce::String group;
    juce::String owner;
    juce::String extra_text; // kept in this record only; registration drops it
    int32_t decimals = 2;
    bool modulatable = true;
    bool is_host_param = true;
    bool automatable = true;
    bool bipolar = false;
    juce::StringArray choices;
    float min = 0.0f;
    float max = 1.0f;
    float interval = 0.0f;
    int32_t host_index = -666;
    float default01 = 0.0f;
    float centre = 0.5f;
    float mod_scale = 1.0f;

    ParamSpec with_id (const juce::String& text) const;
    ParamSpec with_unit (const juce::String& text) const;
    ParamSpec with_description (const juce::String& text) const;
    ParamSpec with_group (const juce::String& text) const;
    ParamSpec with_extra_text (const juce::String& text) const;
    ParamSpec with_decimals (int32_t n) const;
    ParamSpec with_default (float value01) const;
    ParamSpec with_centre (float value) const;

    /** Sets the plain range; the centre moves to the midpoint (a linear control). */
    ParamSpec with_range (float new_min, float new_max, float new_interval) const;

    /** Makes a choice parameter of the list with the given default index; choices are neither
        automatable nor modulatable. */
    ParamSpec with_choices (const juce::StringArray& list, int index) const;

    ParamSpec not_automatable() const;
    ParamSpec not_modulatable() const;

    /** Drawn from the middle, defaulting to the middle. */
    ParamSpec centered() const;

    /** -1 .. 1 drawn from 0, defaulting to 0. (The field of the same meaning is `bipolar`.) */
    ParamSpec make_bipolar() const;

    /** -120 .. 24 dB with one decimal, 0 dB at the middle and as the default. */
    ParamSpec decibels() const;

    /** A copy with every "$" of id, short_name, name and group replaced by the number. */
    ParamSpec for_instance (int number, int width) const;
};

/** The text with every "$" replaced by the number, padded with leading "0"s up to width digits
    when width > 0 (a longer number is not cut). */
juce::String replace_instance_marker (const juce::String& text, int number, int width);

} // namespace tessaron
