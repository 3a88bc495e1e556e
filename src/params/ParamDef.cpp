/*
 * Turns parameter records into definitions and keeps them in one process-wide table, looked up by
 * id. Registration first refuses a record that cannot make a range, then fills a ParamDef with its
 * skewed range and hands it to the table, which drops an id it already holds. The envelope
 * settings at the end register themselves from a static object while the library loads, so the
 * table must be usable before other statics are built. Lookups hand out copies made under the
 * lock, so callers need no lock to read them.
 */
#include "params/ParamDef.h"

#include <cmath>

namespace tessaron
{

// Solves proportion ^ skew = 0.5 for the skew, proportion being how far the centre lies along the
// range. For 0 .. 100 with the centre at 25, the proportion is 0.25 and the skew log (0.5) / log
// (0.25) = 0.5, so 25 sits halfway along the travel.
float skew_for_centre (float min, float max, float centre)
{
    // Written as negated comparisons so that a NaN argument also falls back to the linear skew of
    // 1.
    if (! (max > min) || ! (centre > min) || ! (centre < max))
        return 1.0f;

    const float proportion = (centre - min) / (max - min);
    const float skew = std::log (0.5f) / std::log (proportion);
    // A centre very close to an end can round the proportion to 0 or 1, which makes the skew 0 or
    // infinite; both become linear here.
    return std::isfinite (skew) && skew > 0.0f ? skew : 1.0f;
}

juce::NormalisableRange<float> make_param_range (float min, float max, float interval, float centre)
{
    return { min, max, interval, skew_for_centre (min, max, centre), false };
}

//==============================================================================
ParamDefTable& ParamDefTable::instance()
{
    // A function-local static is built by the first caller, under the language's own guard against
    // concurrent construction, so static initialisers in any source file can register without
    // depending on initialisation order.
    static ParamDefTable table;
    return table;
}

bool ParamDefTable::add (const ParamDef& def)
{
    // One lock spans the check and the insertion; otherwise two threads adding the same id could
    // both find it absent.
    const std::lock_guard<std::mutex> guard (lock);

    if (index_of_id.contains (def.id))
        return false;

    // The size before push_back is the position the new definition will take. Nothing is erased or
    // reordered later, so stored positions stay valid.
    index_of_id.set (def.id, (int) defs.size());
    defs.push_back (def);
    return true;
}

bool ParamDefTable::contains (const juce::String& id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return index_of_id.contains (id);
}

ParamDef ParamDefTable::get (const juce::String& id) const
{
    const std::lock_guard<std::mutex> guard (lock);

    // The check is needed because looking up a missing key in the const map yields 0, which would
    // return the first definition for an unknown id.
    if (! index_of_id.contains (id))
        return {};

    return defs[(size_t) index_of_id[id]];
}

int ParamDefTable::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) defs.size();
}

std::vector<ParamDef> ParamDefTable::get_all() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return defs;
}

//==============================================================================
namespace
{
// Needs at least two choices, which register_param checks, because the default is divided by n -
// 1. The plain value of a choice parameter is its index, so the range runs from 0 to n - 1.
ParamDef make_choice_def (const ParamSpec& spec)
{
    ParamDef def;
    def.id = spec.id;
    def.short_name = spec.short_name;
    def.name = spec.name;
    def.description = spec.description;
    def.group = spec.group;
    def.owner = spec.owner;
    def.choices = spec.choices;
    def.is_host_param = spec.is_host_param;
    def.automatable = spec.automatable;
    def.host_index = spec.host_index;
    def.decimals = -1;
    def.modulatable = false;
    def.bipolar = false;
    def.mod_scale = 1.0f;

    const int n = spec.choices.size();
    def.min = 0.0f;
    def.max = (float) (n - 1);
    def.interval = 0.0f;
    // The midpoint as centre gives a proportion of 0.5 and therefore a skew of 1, which keeps the
    // choices evenly spaced.
    def.centre = (float) (n - 1) * 0.5f;

    // Truncated towards zero; the small allowance keeps index / (n - 1) * (n - 1) from
    // falling one short through float rounding.
    const auto index = (int) ((double) spec.default01 * (double) def.max + 1.0e-5);
    // The default is moved onto an exact choice: with 4 choices a default01 of 0.5 gives 1.5,
    // truncated to index 1, and is stored as 1 / 3.
    def.default01 = (float) index / (float) (n - 1);
    def.range = make_param_range (def.min, def.max, def.interval, def.centre);
    return def;
}

ParamDef make_float_def (const ParamSpec& spec)
{
    ParamDef def;
    def.id = spec.id;
    def.short_name = spec.short_name;
    def.name = spec.name;
    def.unit = spec.unit;
    def.description = spec.description;
    def.group = spec.group;
    def.owner = spec.owner;
    def.decimals = spec.decimals;
    def.modulatable = spec.modulatable;
    def.is_host_param = spec.is_host_param;
    def.automatable = spec.automatable;
    def.bipolar = spec.bipolar;
    def.min = spec.min;
    def.max = spec.max;
    def.interval = spec.interval;
    def.host_index = spec.host_index;
    def.default01 = spec.default01;
    def.centre = spec.centre;
    def.mod_scale = spec.mod_scale;
    def.range = make_param_range (def.min, def.max, def.interval, def.centre);
    return def;
}
} // namespace

bool register_param (const ParamSpec& spec)
{
    // A spec with choices takes this path whatever its min and max say; they are neither checked
    // nor used.
    if (! spec.choices.isEmpty())
    {
        if (spec.choices.size() < 2)
            return false;

        return ParamDefTable::instance().add (make_choice_def (spec));
    }

    // The negated form refuses a NaN limit as well as an empty or reversed range.
    if (! (spec.max > spec.min))
        return false;

    return ParamDefTable::instance().add (make_float_def (spec));
}

void register_param_instances (int count, int width, const ParamSpec& spec)
{
    // Numbering starts at 1, and the result of each registration is ignored: an id already present
    // keeps its earlier definition and the loop goes on.
    for (int number = 1; number <= count; ++number)
        register_param (spec.for_instance (number, width));
}

bool register_static_param (const juce::String& id, const juce::String& short_name, const juce::String& name, bool automatable,
                            float min, float max, float default01, float centre, const juce::String& unit,
                            const juce::String& group, const juce::String& owner)
{
    if (! (max > min))
        return false;

    // Fields not set below keep the defaults of ParamDef, so there are no choices and mod_scale is
    // 1. Since is_host_param is false, the ParamRegistry constructor creates no parameter from
    // these definitions.
    ParamDef def;
    def.id = id;
    def.short_name = short_name;
    def.name = name;
    def.unit = unit;
    def.group = group;
    def.owner = owner;
    def.decimals = -1;
    def.modulatable = true;
    def.is_host_param = false;
    def.automatable = automatable;
    def.bipolar = false;
    def.min = min;
    def.max = max;
    def.interval = 0.0f;
    def.default01 = default01;
    def.centre = centre;
    def.range = make_param_range (min, max, 0.0f, centre);
    return ParamDefTable::instance().add (def);
}

ParamDef get_param_def (const juce::String& id)
{
    return ParamDefTable::instance().get (id);
}

//==============================================================================
namespace
{
// Envelope settings that live in the state tree rather than among the host parameters;
// parameters made at run time find their definitions here by id.
struct StaticParamDefinitions
{
    // The last two numbers of each call are the default position and the plain value at
    // mid-travel. For the attack, 0 .. 10 with the centre at 0.8 gives a skew of about 0.27, so
    // half the travel covers the first 0.8.
    StaticParamDefinitions()
    {
        register_static_param ("amt", "AMT", "Amt", true, 0.0f, 1.0f, 1.0f, 0.5f);
        register_static_param ("A", "A", "Attack", false, 0.0f, 10.0f, 0.15f, 0.8f);
        register_static_param ("D", "D", "Decay", false, 0.001f, 10.0f, 0.2f, 1.0f);
        register_static_param ("S", "S", "Sustain", false, 0.0f, 1.0f, 0.8f, 0.5f);
        register_static_param ("R", "R", "Release", false, 0.01f, 20.0f, 0.4f, 1.0f);
        register_static_param ("ratio_a", "SHAPE A", "Slope A", false, 0.0001f, 100.0f, 0.0f, 1.0f);
        register_static_param ("ratio_dr", "SHAPE DR", "Slope DR", false, 0.001f, 100.0f, 1.0f, 1.0f);
        register_static_param ("adsr_amt", "AMT", "AMT", false, 0.0f, 1.0f, 1.0f, 0.5f);
    }
};

// Constructing this object is what performs the registrations; nothing else refers to it, yet
// removing it would leave these ids undefined.
const StaticParamDefinitions static_param_definitions;
} // namespace

} // namespace tessaron
