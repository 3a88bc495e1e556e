/*
 * Defines the main envelope's parameters once and a numbered set for each further envelope, with
 * the same eight settings in both. The description texts are shared constants, so the two sets
 * read alike. Specs pass through a local lambda that adds the MOD group and a text; the numbered
 * one also registers its spec, while the main one returns it for register_param.
 */
#include "params/ParamDef.h"
#include "params/ParamIds.h"
#include "params/ParamTables.h"

namespace tessaron
{

using namespace param_tables;

namespace
{
const char* const attack_text = "The ATTACK time of the envelope.";
const char* const decay_text = "The DECAY time of the envelope.";
const char* const sustain_text = "The SUSTAIN level of the envelope.";
const char* const release_text = "The RELEASE time of the envelope.";
const char* const slope_a_text = "The slope of the attack curve.";
const char* const slope_dr_text = "The slope of the decay and release curve.";
const char* const amount_text = "The AMOUNT of the envelope signal.";
const char* const slow_text = "Adjusts how fast or slow Attack, Decay and Release phases play out (normal=x1, SLOW=x10).";
} // namespace

void define_main_adsr_params()
{
    const auto mod = [] (ParamSpec spec, const char* text) { return spec.with_group ("MOD").with_description (text); };

    // Attack may be exactly 0, whereas D, R and both ratios start above 0, so code that divides by
    // A has to expect zero.
    register_param (mod (continuous ("z00_main_adsr_A", "Main Adsr Attack", "A", 0, 10, 2, 0.4f), attack_text));
    register_param (mod (continuous ("z00_main_adsr_D", "Main Adsr Decay", "D", 0.001f, 10, 3, 0.4f), decay_text));
    register_param (mod (continuous ("z00_main_adsr_S", "Main Adsr Sustain", "S", 0, 1, 0.2f, 0.5f), sustain_text));
    register_param (mod (continuous ("z00_main_adsr_R", "Main Adsr Release", "R", 0.01f, 20, 2, 0.4f), release_text));
    register_param (mod (continuous ("z00_main_adsr_ratio_a", "Main Adsr Crv A", "CRV A", 0.0001f, 100, 1, 0.4f), slope_a_text));
    register_param (mod (continuous ("z00_main_adsr_ratio_dr", "Main Adsr Crv DR", "CRV D", 0.0001f, 100, 1, 1), slope_dr_text));
    register_param (mod (continuous ("z00_main_adsr_amt", "Main Adsr AMT", "AMT", 0, 1, 0.5f, 1), amount_text));
    register_param (mod (off_on (param_ids::z00_main_adsr_slow_adr, "Main Adsr Slow ADR", "SLW ADR", 0), slow_text));
}

void define_adsr_params (int count)
{
    // One call registers all count instances of a setting before the next setting starts, so A of
    // every envelope comes first, then D of every envelope, and so on.
    const auto each = [count] (ParamSpec spec, const char* text) {
        register_param_instances (count, 2, spec.with_group ("MOD").with_description (text));
    };

    each (continuous ("z01_ADSR_$_A", "Adsr $ Attack", "A", 0, 10, 2, 0.4f), attack_text);
    each (continuous ("z01_ADSR_$_D", "Adsr $ Decay", "D", 0.001f, 10, 3, 0.4f), decay_text);
    // The numbers match the main envelope's except here, where 0.5 stands in place of its 0.2.
    each (continuous ("z01_ADSR_$_S", "Adsr $ Sustain", "S", 0, 1, 0.5f, 0.5f), sustain_text);
    each (continuous ("z01_ADSR_$_R", "Adsr $ Release", "R", 0.01f, 20, 2, 0.4f), release_text);
    each (continuous ("z01_ADSR_$_ratio_a", "Adsr $ Crv A", "CRV A", 0.0001f, 100, 1, 0.4f), slope_a_text);
    each (continuous ("z01_ADSR_$_ratio_dr", "Adsr $ Crv DR", "CRV D", 0.0001f, 100, 1, 1), slope_dr_text);
    each (continuous ("z01_ADSR_$_adsr_amt", "Adsr $ AMT", "AMT", 0, 1, 0.5f, 1), amount_text);
    each (off_on ("z01_ADSR_$_slow_adr", "Adsr $ Slow ADR", "SLW ADR", 0), slow_text);
}

} // namespace tessaron
