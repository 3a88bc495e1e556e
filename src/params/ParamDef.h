#pragma once

#include "params/ParamSpec.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace tessaron
{

/** A registered parameter definition; copied by value wherever it is used. The default object
    is what a lookup of an unknown id gives. */
struct ParamDef
{
    juce::String id { "*** INVALID ***" };
    juce::String short_name;
    juce::String name;
    juce::String unit;
    juce::String description;
    juce::String group;
    juce::String owner;
    int32_t decimals = -1;
    bool modulatable = false;
    bool is_host_param = false;
    bool automatable = false;
    bool bipolar = false;
    juce::StringArray choices;
    int32_t version_hint = 1;
    int32_t host_index = -666;
    float mod_scale = 1.0f;
    float default01 = 0.5f;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f, false };
    float min = 0.0f;
    float max = 1.0f;
    float interval = 0.0f;
    float centre = 0.5f;

    bool is_choice() const { return ! choices.isEmpty(); }
    int get_num_choices() const { return choices.size(); }
};

/** The skew that puts `centre` at the middle of the control's travel. A centre that is not
    strictly inside the range has no such skew: the range is linear then. */
float skew_for_centre (float min, float max, float centre);

/** The range of a definition: min .. max in steps of interval, centre at the middle. */
juce::NormalisableRange<float> make_param_range (float min, float max, float interval, float centre);

/** Every parameter definition of the process, by id. It is created on first use and never
    emptied; the first definition of an id stays, later ones are dropped. Hosts may construct
    instances on several threads at once, so every access is serialised. Iteration follows the
    order of registration. */
class ParamDefTable
{
public:
    static ParamDefTable& instance();

    /** Stores the definition unless its id is already present; returns whether it was stored. */
    bool add (const ParamDef& def);

    bool contains (const juce::String& id) const;
    ParamDef get (const juce::String& id) const;
    int size() const;

    /** A copy of every definition in order of registration. */
    std::vector<ParamDef> get_all() const;

private:
    ParamDefTable() = default;

    mutable std::mutex lock;
    std::vector<ParamDef> defs;
    juce::HashMap<juce::String, int> index_of_id;
};

/** Turns the record into a definition and stores it (see ParamDefTable::add). A record that cannot
    make a range (max not above min, or a list of a single choice) is refused: returns false and
    stores nothing. Returns false too when the id was already defined. */
bool register_param (const ParamSpec& spec);

/** Registers instances 1 .. count of a spec holding "$" (nothing when count < 1). */
void register_param_instances (int count, int width, const ParamSpec& spec);

/** The definitions made while the library loads (settings of envelopes that are not host
    parameters); stored under the same first-one-stays rule. */
bool register_static_param (const juce::String& id, const juce::String& short_name, const juce::String& name, bool automatable,
                            float min, float max, float default01, float centre, const juce::String& unit = {},
                            const juce::String& group = {}, const juce::String& owner = {});

/** A copy of the definition of the id, or the default ParamDef when it was never registered.
    The table is not changed. */
ParamDef get_param_def (const juce::String& id);

} // namespace tessaron
