#pragma once

#include "params/ParamSpec.h"

namespace tessaron
{

/** The instrument's own host parameters, declared into ParamDefTable. Each function only adds
    definitions; running it again (a second processor) changes nothing. */
void define_all_params();

void define_voice_params();
void define_osc_params();
void define_filter_params();
void define_scan_params();
void define_fx_params();
void define_output_params();
void define_main_adsr_params();
void define_adsr_params (int count);
void define_sequencer_params();

namespace param_tables
{
/** A continuous row: plain range min .. max (step interval), centre at the middle of the
        control, default01 normalised. */
inline ParamSpec continuous (const char* id, const char* name, const char* short_name, float min, float max, float centre,
                             float default01, float interval = 0.0f)
{
    return ParamSpec (id, short_name, name).with_range (min, max, interval).with_centre (centre).with_default (default01);
}

inline ParamSpec choice (const char* id, const char* name, const char* short_name, const juce::StringArray& choices,
                         int default_index)
{
    return ParamSpec (id, short_name, name).with_choices (choices, default_index);
}

inline ParamSpec off_on (const char* id, const char* name, const char* short_name, int default_index)
{
    return choice (id, name, short_name, { "OFF", "ON" }, default_index);
}
} // namespace param_tables

} // namespace tessaron
