/*
 * Registers the parameters of the filter section: inharmonicity, two drives, a highpass or notch
 * stage, two main filters with routing and link, a modal resonator and the chainsaw effect. Each
 * spec is built by continuous, choice or off_on, extended by chained calls, and handed to
 * register_param in the order written. Short labels such as CUTOFF, TYPE, RESO and ON/OFF recur,
 * so a parameter is told apart by its id and name, not by its label.
 */
#include "params/ParamDef.h"
#include "params/ParamIds.h"
#include "params/ParamTables.h"

namespace tessaron
{

using namespace param_tables;

void define_filter_params()
{
    // One list serves both drive types, so a given index means the same saturation for Drive and
    // Drive 2. Entries count from 0, and inserting one before DIGITAL shifts those behind it.
    const juce::StringArray drive_types { "SUBTLE", "WARM", "SOFT", "STRONG", "DIGITAL" };

    register_param (
        off_on (param_ids::fil_on, "Filter on", "FIL ON", 0).with_description ("Enable or disable the FILTER section."));
    // The range is lopsided: on a straight scale 0 would lie 7 / 55, about 0.13, of the way up,
    // and the middle would be 20.5. The spec pairs 0 with 0.5 and is marked centered, so a plain
    // linear conversion would not put 0 in the middle.
    register_param (continuous (param_ids::fil_inharm, "Inharm", "INHARM", -7, 48, 0, 0.5f)
                        .centered()
                        .with_group ("FIL")
                        .with_description ("Makes the sound inharmonic by modifying the partial structure."));
    register_param (continuous (param_ids::fil_inharm_fine, "Inharm Fine", "FINE", -1, 1, 0, 0.5f)
                        .centered()
                        .with_group ("FIL")
                        .with_description ("Fine adjustment of INHARM."));
    register_param (off_on (param_ids::fil_inharm_on, "Inharm On", "ON/OFF", 1)
                        .with_group ("FIL")
                        .with_description ("Toggle INHARM on or off."));
    register_param (continuous (param_ids::fil_drive, "Drive", "DRIVE", 0.1f, 100, 10, 0.3f)
                        .with_group ("FIL")
                        .with_description ("Higher values lead to higher drive."));
    register_param (
        off_on (param_ids::fil_drive_on, "Drive On", "ON/OFF", 1).with_group ("FIL").with_description ("Toggle DRIVE on or off."));
    register_param (choice (param_ids::fil_drive_type, "Drive Type", "TYPE", drive_types, 0)
                        .with_group ("FIL")
                        .with_description ("The type of saturation."));
    register_param (
        off_on (param_ids::fil_hpf_on, "Fil CUT On", "ON/OFF", 0).with_group ("FIL").with_description ("Toggle HPF on or off."));
    register_param (off_on (param_ids::fil_hpf_tracking, "Fil CUT Tracking", "TRACKING", 0)
                        .with_group ("FIL")
                        .with_description ("Toggle on to track frequency with note."));
    // HPF and notch have separate cutoffs under one label, so setting one leaves the other's value
    // alone. Their ranges are equal; the last argument differs, 0 here and 0.5 for the notch.
    register_param (continuous (param_ids::fil_hpf_cutoff, "Fil HPF Cutoff", "CUTOFF", 20, 20000, 1000, 0)
                        .with_group ("FIL")
                        .with_description ("Cutoff at which lower frequencies will be attenuated."));
    register_param (continuous (param_ids::fil_notch_cutoff, "Fil Notch Cutoff", "CUTOFF", 20, 20000, 1000, 0.5f)
                        .with_group ("FIL")
                        .with_description ("Frequency of the notch filter"));
    register_param (choice (param_ids::fil_cut_mode, "Fil CUT Mode", "MODE", { "HPF", "NOTCH" }, 0)
                        .with_group ("FIL")
                        .with_description ("Choose between HPF and Notch filter modes."));
    // 22000 is just below 22050, the Nyquist limit at 44.1 kHz; at a lower rate such as 32 kHz the
    // top of the range lies above Nyquist, so the range alone is no bound there. The last argument
    // is 1 against the HPF's 0: a lowpass lets most through at its top, a highpass at its bottom.
    register_param (continuous (param_ids::fil_cutoff_a, "Fil A Cutoff", "CUTOFF", 20, 22000, 1000, 1)
                        .with_group ("FIL")
                        .with_description ("The CUTOFF frequency of the lowpass in Hz."));
    register_param (off_on (param_ids::fil_first_fil_on, "Fil A On", "ON/OFF", 1)
                        .with_group ("FIL")
                        .with_description ("Toggle filter one on or off."));
    register_param (continuous (param_ids::fil_resonance_a, "Fil A Reso", "RESO", 0, 1, 0.8f, 0)
                        .with_group ("FIL")
                        .with_description ("The resonance."));
    register_param (choice (param_ids::fil_type_a, "Fil A Type", "TYPE", { "SMOOTH", "DIRTY", "ACID", "CREAM", "LADDER" }, 0)
                        .with_group ("FIL")
                        .with_description ("The filter circuit type."));
    register_param (off_on (param_ids::fil_tracking, "Tracking", "TRACKING", 0)
                        .with_group ("FIL")
                        .with_description ("Toggle on to track frequency with note."));
    register_param (continuous (param_ids::fil_cutoff_b, "Fil B Cutoff", "CUTOFF", 25, 20500, 1000, 1)
                        .with_decimals (0)
                        .with_group ("FIL")
                        .with_description ("The cutoff frequency of the multi-mode filter."));
    // Ends at 0.96 where filter A's resonance reaches 1, so equal fractions of the two ranges are
    // not equal values: half is 0.48 here and 0.5 there.
    register_param (continuous (param_ids::fil_resonance_b, "Fil B Reso", "RESO", 0, 0.96f, 0.5f, 0)
                        .with_group ("FIL")
                        .with_description ("The amount of resonance of the multi-mode filter."));
    register_param (off_on (param_ids::fil_second_fil_on, "Fil B On", "ENABLED", 0)
                        .with_group ("FIL")
                        .with_description ("Enable or Disable second filter."));
    // Parallel is index 0 and therefore false when the choice is read as a flag, which agrees with
    // the id.
    register_param (choice (param_ids::fil_is_serial, "Fil B Serial", "SERIAL", { "Parallel", "Single" }, 0)
                        .with_group ("FIL")
                        .with_description ("The routing of the two filters."));
    // The two cutoffs have different ranges, 20 to 22000 for A and 25 to 20500 for B, so a
    // frequency such as 21000 exists only in A.
    register_param (off_on (param_ids::fil_is_linked, "Link", "LINK", 0)
                        .with_group ("FIL")
                        .with_description ("Toggle on to link cutoff frequencies"));
    register_param (continuous (param_ids::fil_res_amount, "Res Amount", "AMT", 0, 1, 0.5f, 0.5f)
                        .with_group ("FIL")
                        .with_description ("The Dry/Wet blend of the resonator."));
    register_param (continuous (param_ids::fil_res_reso, "Reso", "RESO", 0, 1, 0.2f, 0.5f)
                        .with_group ("FIL")
                        .with_description ("The resonance of the modal filter bank."));
    // Here 0 is the true middle of -24 to 24, so unlike INHARM it sits halfway even on a straight
    // scale.
    register_param (continuous (param_ids::fil_res_trans, "Res Trans", "TRANS", -24, 24, 0, 0.5f, 1)
                        .centered()
                        .with_decimals (0)
                        .with_group ("FIL")
                        .with_description ("The transposition of the filter bank, relative to the played note."));
    register_param (
        off_on (param_ids::fil_res_on, "Res On", "ON/OFF", 0).with_group ("FIL").with_description ("Toggle On/Off MODAL."));
    register_param (continuous (param_ids::fil_res_gain, "Res Gain", "GAIN", -40, 40, 0, 0.5f)
                        .centered()
                        .with_group ("FIL")
                        .with_description ("Gain stage pre-MODAL"));
    register_param (choice (param_ids::fil_chainsaw_mode, "Chainsaw Mode", "MODE", { "SAW A", "SAW B" }, 0)
                        .with_group ("FIL")
                        .with_description ("Select CHAINSAW mode."));
    register_param (continuous (param_ids::fil_chainsaw, "Chainsaw", "CHAINSAW", 0, 1, 0.5f, 0)
                        .with_group ("FIL")
                        .with_description ("Control chainsaw intensity."));
    register_param (off_on (param_ids::fil_chainsaw_on, "Chainsaw On", "ON/OFF", 1)
                        .with_group ("FIL")
                        .with_description ("Toggle CHAINSAW on or off."));
    // Label, range and description equal those of the first drive; the id and the name set the
    // second apart. A range edited in one place only would make the two drives differ.
    register_param (continuous (param_ids::fil_drive_two, "Drive 2", "DRIVE", 0.1f, 100, 10, 0.3f)
                        .with_group ("FIL")
                        .with_description ("Higher values lead to higher drive."));
    register_param (off_on (param_ids::fil_drive_on_two, "Drive 2 On", "ON/OFF", 1)
                        .with_group ("FIL")
                        .with_description ("Toggle DRIVE on or off."));
    register_param (choice (param_ids::fil_drive_type_two, "Drive 2 Type", "TYPE", drive_types, 0)
                        .with_group ("FIL")
                        .with_description ("The type of saturation."));
}

} // namespace tessaron
