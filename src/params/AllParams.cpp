/*
 * Describes the modulation, sequencer, output and FX parameters as ParamSpec values and hands them
 * to register_param, singly or as numbered instances. define_all_params is the entry point and
 * calls the define functions one after another, including those for voice, oscillator, filter,
 * scan and envelope parameters. A spec is built by a helper such as continuous, choice or off_on,
 * extended by chained calls and registered last. Specs with a $ in id and name stand for several
 * instances, whereas the macros and pause switches get each id individually.
 */
#include "params/ParamDef.h"
#include "params/ParamIds.h"
#include "params/ParamTables.h"

namespace tessaron
{

using namespace param_tables;

namespace
{
// Position i holds 16 - i, so index 0 is "16" and index 15 is "1"; code that turns a choice index
// into a length has to subtract it from 16. The list is built on the first call and lives until
// the program ends, so the returned reference stays valid.
const juce::StringArray& step_counts()
{
    static const juce::StringArray counts {
        "16", "15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"
    };
    return counts;
}

// Sets a unit and a description but no group, so a caller that needs one chains it onto the
// returned spec. RND, FUN and MIDI use it with five instances each, so a change here reaches
// fifteen parameters.
ParamSpec rise (const char* id, const char* name)
{
    return continuous (id, name, "RISE", 0, 5000, 100, 0).with_unit ("ms").with_description ("Higher values lead to slow attack.");
}

ParamSpec fall (const char* id, const char* name)
{
    return continuous (id, name, "FALL", 0, 5000, 100, 0).with_unit ("ms").with_description ("Higher values lead to slow decay.");
}

// Fixes the count of five for the LFO, RND, FUN, MIDI and UNI specs. The envelopes take their own
// 5 in define_all_params and the pause table has one fixed row per UNI, so a new count has to be
// made in all three places.
void five (const ParamSpec& spec)
{
    register_param_instances (5, 0, spec);
}

void define_macro_params()
{
    // Counts from 1, giving mac1, mac2 and mac3. The ParamSpec constructor takes the short label
    // before the name, the reverse of continuous, choice and off_on.
    for (int i = 1; i <= 3; ++i)
        register_param (ParamSpec ("mac" + juce::String (i), "MACRO", "Macro " + juce::String (i))
                            .with_range (0, 1, 0)
                            .with_group ("MOD")
                            .with_description ("The value of the macro modulation source."));
}

void define_lfo_params()
{
    // The lambda returns by value, so the result does not depend on its parameter spec, which ends
    // with the call.
    const auto mod = [] (ParamSpec spec, const char* text) { return spec.with_group ("MOD").with_description (text); };

    // 210 is the midpoint of 20 and 400. 0.263158 is 100 / 380, the fraction of that range at
    // which 120 lies: 20 + 0.263158 x 380 = 120.
    five (mod (continuous ("cfo$_BPM", "LFO $ BPM", "BPM", 20, 400, 210, 0.263158f), "The tempo of the modulation source."));
    five (mod (continuous ("cfo$_RATE", "LFO $ Rate", "RATE", 0.015625f, 48, 1, 0.5f).centered(),
               "The rate of the modulation source. Right-click to set it to an exact division."));
    five (mod (continuous ("cfo$_SYNC", "LFO $ Sync", "SYNC", 0, 1, 0.5f, 0), "If active the tempo is synced to the host."));
    five (mod (continuous ("cfo$_POLY", "LFO $ Poly", "POLY", 0, 1, 0.5f, 0),
               "If active each note played has its own independent modulation source. Otherwise there is one shared source for "
               "all voices."));
    five (mod (continuous ("cfo$_RETRIG", "LFO $ Retrig", "TRIG", 0, 1, 0.5f, 1),
               "If active the LFO restarts when a new note is played."));
    five (mod (continuous ("cfo$_LOOPS", "LFO $ Loop", "LOOP", 0, 1, 0.5f, 1), "If active the LFO loops."));
    five (mod (continuous ("cfo$_BIPOLAR", "LFO $ Bipolar", "BIP", 0, 1, 0.5f, 1),
               "If active the modulation source generates a bi-polar signal."));
}

void define_random_params()
{
    // 0 is the middle of -1 to 1 and so the centre position the description speaks of; moving one
    // bound alone would part the two.
    five (continuous ("rnd$_INPUT", "RND $ Input", "INPUT", -1, 1, 0, 0.5f)
              .centered()
              .with_group ("MOD")
              .with_description ("Triggers when crossing center position."));
    five (choice ("rnd$_TRIGGER", "RND $ Trigger", "TRIGGER", { "CLOCK", "NOTE-ON", "NOTE-OFF", "LEGATO", "THRESH" }, 0)
              .with_group ("MOD")
              .with_description ("Choose what triggers a new random value."));
    five (rise ("rnd$_RISE", "RND $ Rise"));
    five (fall ("rnd$_FALL", "RND $ Fall"));
}

void define_function_params()
{
    five (continuous ("fun$_INPUT", "FUN $ Input", "INPUT", 0, 1, 0.5f, 1)
              .with_description ("The input value for the modulation source. Can be modulated itself."));
    five (rise ("fun$_RISE", "FUN $ Rise"));
    five (fall ("fun$_FALL", "FUN $ Fall"));
}

void define_midi_params()
{
    five (rise ("midi$_RISE", "MIDI $ Rise"));
    five (fall ("midi$_FALL", "MIDI $ Fall"));
}

void define_universal_params()
{
    // LFO, RND, MIDI and FUN each have five instances above, the same count as uni$, so every UNI
    // number has a counterpart of these kinds.
    five (choice ("uni$_type", "UNI $ Type", "TYPE", { "LFO", "ENV", "RND", "MIDI", "KBD", "FUN" }, 0)
              .with_group ("MOD")
              .with_description ("The type of the modulation source."));
    five (continuous ("uni$_amt", "LFO $ Amt", "AMT", 0, 1, 0.5f, 1)
              .with_group ("MOD")
              .with_description ("The amount of the modulation signal."));
}

void define_pause_params()
{
    // The array keeps only pointers, so each id and name must live as long as the array does; the
    // literals do, and param_ids::z11_MAIN_ADSR_pause has to as well. Three macro rows match mac1
    // to mac3 and five UNI rows match the uni$ instances; neither set follows by itself when those
    // counts change.
    static const std::pair<const char*, const char*> switches[] = {
        { "z11_EXP_1_pause", "Exp 1 Pause" },
        { "z11_EXP_2_pause", "Exp 2 Pause" },
        { "z11_EXP_3_pause", "Exp 3 Pause" },
        { "z11_MAC_1_pause", "Macro 1 Pause" },
        { "z11_MAC_2_pause", "Macro 2 Pause" },
        { "z11_MAC_3_pause", "Macro 3 Pause" },
        { param_ids::z11_MAIN_ADSR_pause, "ADSR Pause" },
        { "z11_UNI_1_pause", "Uni 1 Pause" },
        { "z11_UNI_2_pause", "Uni 2 Pause" },
        { "z11_UNI_3_pause", "Uni 3 Pause" },
        { "z11_UNI_4_pause", "Uni 4 Pause" },
        { "z11_UNI_5_pause", "Uni 5 Pause" },
    };

    for (const auto& [id, name] : switches)
        register_param (ParamSpec (id, "PAUSE", name)
                            .with_range (0, 1, 0)
                            .with_group ("MOD")
                            .with_description ("If paused, the modulation source is inactive."));
}
} // namespace

void define_sequencer_params()
{
    register_param (
        off_on (param_ids::seq_on, "Seq on", "SEQ_ON", 0).with_description ("You can switch the SEQUENCER on and off."));

    const auto seq = [] (ParamSpec spec, const char* text) { return spec.with_group ("SEQ").with_description (text); };

    register_param (seq (choice (param_ids::seq_retrig_mode, "Retrig", "RETRIG", { "KEY", "LEG", "DAW", "HOLD" }, 0),
                         "Click to choose sequencer retrigger mode: KEY, LEGATO, TRANSPORT, HOLD"));
    register_param (
        seq (off_on (param_ids::seq_sync_bpm, "Seq Sync tempo", "SYNC", 1), "If active the tempo is synced to the host."));
    register_param (
        seq (continuous (param_ids::seq_bpm, "Seq BPM", "BPM", 20, 400, 210, 0.263158f), "The tempo of the sequencer."));
    register_param (seq (choice (param_ids::seq_tuplet_type, "Seq Tuplet Type", "TUPLET", { "STRAIGHT", "DOTTED", "TRIPLET" }, 0),
                         "Click to choose tuplet."));
    // Index 4 is "1/16", since 1, 1/2, 1/4 and 1/8 take 0 to 3.
    register_param (
        seq (choice (param_ids::seq_step_dur, "Seq Step Duration", "STEP DUR", { "1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 4),
             "Click to choose step duration."));
    register_param (seq (choice (param_ids::seq_direction, "Seq Direction", "DIRECTION", { "FWD", "BWD", "FWD-BWD", "RND" }, 0),
                         "Click to choose sequencer direction."));

    // Every lane registers its sixteen steps before the next lane begins.
    register_param_instances (16, 0,
                              seq (continuous ("seq_trans$", "Seq Trans $", "TRANS$", 0, 12, 6, 0, 1)
                                       .not_automatable()
                                       .not_modulatable(),
                                   "Transpose for the step."));
    // Unlike the transpose lane, this lane and the three after it are not marked not_automatable
    // or not_modulatable here.
    register_param_instances (16, 0,
                              seq (continuous ("seq_dura$", "Seq Dura $", "DURA$", 0, 1, 0.5f, 0.5f),
                                   "Gate length for this step."));
    register_param_instances (16, 0,
                              seq (continuous ("seq_prob$", "Seq Prob $", "PROB$", 0, 1, 0.5f, 1), "Probability for the step."));
    register_param_instances (16, 0, seq (off_on ("seq_on$", "Seq Step $", "ON$", 1), "You can switch the STEP on and off."));
    register_param_instances (16, 0,
                              seq (continuous ("seq_velo$", "Seq Velo $", "VELO$", 0, 1, 0.5f, 0.75f), "Velocity for the step."));

    // The size lists go up to 16, the number of instances each lane registered above; a longer
    // entry would name steps that have no parameters. Transpose, duration, probability and
    // velocity each have a size of their own, while seq_on$ has none here.
    register_param (seq (choice (param_ids::seq_seq_size_step, "Seq Size Steps", "SZ_STEP", step_counts(), 0),
                         "Number of sequencer steps. Drag up/down to increase or decrease."));
    register_param (seq (choice (param_ids::seq_mod_size_transpose, "Seq Mod Size Transpose", "SZ_TRANS", step_counts(), 0),
                         "Number of transpose steps. Drag up/down to increase or decrease."));
    register_param (seq (choice (param_ids::seq_mod_size_duration, "Seq Mod Size Duration", "SZ_DURA", step_counts(), 0),
                         "Number of gate length steps. Drag up/down to increase or decrease."));
    register_param (seq (choice (param_ids::seq_mod_size_probability, "Seq Mod Size Probability", "SZ_PROB", step_counts(), 0),
                         "Number of probability steps. Drag up/down to increase or decrease."));
    register_param (seq (choice (param_ids::seq_mod_size_velocity, "Seq Mod Size Velocity", "SZ_VELO", step_counts(), 0),
                         "Number of velocity steps. Drag up/down to increase or decrease."));
}

void define_output_params()
{
    register_param (continuous (param_ids::master_gain, "Out Gain", "OUT", -80, 48, 6, 0.5f)
                        .with_decimals (1)
                        .with_group ("PRESET")
                        .with_description ("The master gain."));
    register_param (continuous (param_ids::minus_6db, "Minus 6dB", "-6dB", 0, 1, 0.5f, 0)
                        .with_group ("PRESET")
                        .with_description ("If active the output is reduced by 6 dB."));
    register_param (
        continuous (param_ids::limiter_on, "Limiter On", "ON", 0, 1, 0.5f, 1)
            .with_group ("PRESET")
            .with_description ("This enables an analog, coloring limiter. You can also use this to drive the output hot."));
    // The range is symmetric, so 0 sits halfway between upward compression on the left and
    // downward compression on the right.
    register_param (
        continuous (param_ids::out_ott, "Out OTT", "OTT", -0.9f, 0.9f, 0, 0.5f)
            .centered()
            .with_description ("Adds OTT to the output. Left for upward compression, right for downward compression."));
    register_param (continuous (param_ids::out_comp, "Out Compression", "COMP", 0, 1, 0.5f, 0)
                        .with_description ("Adds compression to the output."));
}

void define_fx_params()
{
    register_param (continuous (param_ids::fx_wet, "FX wet", "WET", 0, 1, 0.5f, 1)
                        .with_group ("FX")
                        .with_description ("The dry/wet for the output of the FX chain."));
}

// Fixes the order in which the specs reach register_param, since each function finishes before the
// next is called. A new define function has to be added here to take part.
void define_all_params()
{
    define_voice_params();
    define_osc_params();
    define_filter_params();
    define_scan_params();
    define_fx_params();
    define_output_params();
    define_main_adsr_params();
    define_adsr_params (5);
    define_macro_params();
    define_lfo_params();
    define_random_params();
    define_function_params();
    define_midi_params();
    define_universal_params();
    define_sequencer_params();
    define_pause_params();
}

} // namespace tessaron
