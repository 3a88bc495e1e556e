/*
 * Declares the parameters of the voice, the oscillators, the scale mask, path playback and the
 * scanline. Each row chains steps on a ParamSpec and hands the result to register_param. The
 * helpers continuous, choice and off_on take the long name before the short one, while the
 * ParamSpec constructor takes the short one first. A continuous row gives min, max, the plain
 * value at the middle of the control and the normalised default; choice and off_on rows take a
 * default index instead and come out neither automatable nor modulatable.
 */
#include "params/ParamDef.h"
#include "params/ParamIds.h"
#include "params/ParamTables.h"

namespace tessaron
{

using namespace param_tables;

void define_voice_params()
{
    // A switch made as a continuous row instead of with off_on, so it stays automatable and
    // modulatable. With interval 0 it can hold values in between; PluginParam::get_bool reads such
    // a value as on only above 0.5.
    register_param (continuous (param_ids::mono_mode, "Mono Mode", "MONO", 0, 1, 0.5f, 0)
                        .with_group ("PRESET")
                        .with_description ("If active it behaves like a monophonic synth."));
    register_param (continuous (param_ids::porta_mode, "Glissando", "GLISS", 0, 1, 0.5f, 0)
                        .with_group ("PRESET")
                        .with_description ("If active the pitch moves continuously between notes that are played legato."));
    // The middle of the control is 0.2 instead of the midpoint 5, so half the travel serves the
    // range 0 .. 0.2. The default 0.5 is normalised and therefore means a plain 0.2.
    register_param (continuous (param_ids::legato_time, "Legato Time", "TIME", 0, 10, 0.2f, 0.5f)
                        .with_group ("PRESET")
                        .with_description ("The time it takes for the pitch to move between two notes."));
}

void define_osc_params()
{
    // Index 1 of the two texts gives default01 1 / 1 = 1, so the oscillator starts switched on.
    // The "$" in the name is passed on as it stands.
    register_param (
        off_on ("osc_on", "OSC$ on", "ACTIVE", 1).with_group ("OSC").with_description ("You can switch the OSC on and off."));
    // Uses the constructor directly, so the short name comes first here. decibels() puts 0 dB at
    // the middle; centered() then sets the bipolar flag and writes the default 0.5 once more,
    // which keeps it at 0 dB.
    register_param (ParamSpec (param_ids::osc_gain, "VOICE GAIN", "Voice Gain")
                        .decibels()
                        .centered()
                        .with_group ("OSC")
                        .with_description ("The gain of the entire voice (after the filter)."));
    // centered() overwrites default01 with 0.5, whatever was passed to continuous. A row that
    // needs the bipolar flag with another default has to call with_default after it.
    register_param (continuous (param_ids::osc_pan, "OSC$ Pan", "PAN", -1, 1, 0, 0.5f)
                        .centered()
                        .with_group ("OSC")
                        .with_description ("The panning between left and right of the OSC."));
    // Interval 1 limits the value to whole semitones, hence no decimals. This row and the ones
    // down to o2_trans set no group, so their group text stays empty.
    register_param (continuous (param_ids::osc_trans, "Trans", "TRANS", -24, 24, 0, 0.5f, 1)
                        .centered()
                        .with_decimals (0)
                        .with_description ("The transposition in semi-tones."));
    // With interval 0 the detune can stop between whole cents. The centre 0 is also the midpoint,
    // so the control is linear: a normalised 0.75 is 50 cents.
    register_param (continuous (param_ids::osc_tune, "Tune", "TUNE", -100, 100, 0, 0.5f)
                        .centered()
                        .with_decimals (1)
                        .with_description ("The detune in cents."));
    // Seven positions from -3 to 3, a normalised step of 1 / 6: one octave up lies at 4 / 6, about
    // 0.667.
    register_param (continuous (param_ids::osc_oct, "Oct", "OCT", -3, 3, 0, 0.5f, 1)
                        .centered()
                        .with_decimals (0)
                        .with_description ("The transposition in octaves."));
    register_param (off_on (param_ids::osc_phi, "Rest phase", "PHI", 0)
                        .with_description ("When active the phase is reset at every note-onset."));
    // The plain value is the index into this list, so reordering the texts changes what an
    // existing value means. The length matters too: UNI 2 lies at a normalised 1 / 2 now and would
    // move to 1 / 3 with a fourth text.
    register_param (choice (param_ids::unison, "Unison", "UNISON", { "OFF", "UNI 2", "UNI 3" }, 0)
                        .with_description ("The amount of true unison-voices. You can spread the tuning and panning."));
    // The default is a share of the span, not a plain value: 0.05 of 0 .. 0.3 is 0.015. The centre
    // 0.15 is the midpoint, which keeps the control linear.
    register_param (continuous (param_ids::spread_tune, "Spread Tune", "S-tune", 0, 0.3f, 0.15f, 0.05f)
                        .with_description ("Spread the tuning across unison voices."));
    register_param (continuous (param_ids::spread_pan, "Spread Pan", "S-pan", 0, 1, 0.5f, 0.2f)
                        .with_description ("Spread the panning in the stereo field across unison voices."));
    register_param (continuous (param_ids::wt_blur, "WT Blur", "BLUR", 0, 10, 5, 0).with_description ("Blurs the wavetable."));
    // The range starts at 1, so the normalised default 0 means a contrast of 1. The centre is the
    // midpoint (1 + 10) / 2 = 5.5.
    register_param (continuous (param_ids::wt_contrast, "WT Contrast", "TESRON", 1, 10, 5.5f, 0)
                        .with_description ("Increases the contrast of the wavetable."));
    register_param (off_on (param_ids::vibe_on, "VibeMode", "VIBE", 0).with_description ("Enable or disable the VIBE mode."));
    register_param (choice (param_ids::vibe_mode, "VibeMode", "VIBE MODE", { "WARM", "MODERN", "CONSOLE", "DIGITAL" }, 0)
                        .with_description ("Choose the VIBE mode."));
    register_param (
        continuous (param_ids::vibe_amt, "Vibe", "VIBE", 0, 1, 0.5f, 0.2f).with_description ("The amount of the vibe."));
    register_param (off_on (param_ids::bite_on, "Bite on", "BITE", 0).with_description ("Try this if you are brave enough."));
    register_param (
        off_on (param_ids::phat_on, "Fat on", "FAT", 0).with_description ("Fattens the sound with nonlinear circuit emulation."));
    register_param (
        off_on (param_ids::bit8_on, "8bit on", "8BIT", 0).with_description ("Gives you sweet aliasing and Atari vibes."));
    register_param (off_on (param_ids::o2_on, "O2 on", "O2", 0).with_description ("Enable or disable the secondary OSC."));
    // The bipolar flag affects how the control is drawn, not its range: the plain value still runs
    // from 0 to 1 and starts at 0.5, an even position between both ends.
    register_param (continuous (param_ids::o2_mix, "O1/O2 Mix", "MIX", 0, 1, 0.5f, 0.5f)
                        .centered()
                        .with_description ("The mix between the main and the secondary OSC."));
    // A centre of 0.2 gives the lower half of the travel to small amounts. The default is
    // unaffected by that, since a normalised 0 is the low end with any centre.
    register_param (continuous (param_ids::o2_detune, "O2 Detune", "DETUNE", 0, 1, 0.2f, 0)
                        .with_description ("The amount of de-tuning of the unison voices."));
    register_param (continuous (param_ids::o2_spread, "O2 Spread", "SPREAD", 0, 1, 0.5f, 0)
                        .with_description ("The stereo-spread of the unison voices."));
    register_param (continuous (param_ids::o2_pwm, "O2 PM", "PM", 0, 1, 0.5f, 0)
                        .with_description ("The amount of (generalized) pulse-width modulation."));
    // Five texts spread over 0 .. 1 in steps of 1 / 4: SAW 0, SQUARE 0.25, SINE 0.5, TRI 0.75 and
    // NOISE 1.
    register_param (choice (param_ids::o2_wave, "O2 Waveform", "WAVE", { "SAW", "SQUARE", "SINE", "TRI", "NOISE" }, 0)
                        .with_description ("The waveform of the secondary OSC."));
    register_param (choice (param_ids::o2_unison, "O2 Unison", "UNISON", { "OFF", "UNI 2", "UNI 3", "UNI 4", "UNI 5" }, 0)
                        .with_description ("The amount of unison voices."));
    // Narrower than osc_oct: five positions, a normalised step of 1 / 4. One octave up is 0.75
    // here but about 0.667 there, so normalised values cannot be carried from one to the other.
    register_param (continuous (param_ids::o2_oct, "O2 Oct", "OCT", -2, 2, 0, 0.5f, 1)
                        .centered()
                        .with_decimals (0)
                        .with_description ("The transposition of the second osc vs the main osc in octaves."));
    register_param (continuous (param_ids::o2_tune, "O2 Tune", "TUNE", -100, 100, 0, 0.5f)
                        .centered()
                        .with_decimals (1)
                        .with_description ("The detune of the second osc vs the main osc in cents."));
    register_param (continuous (param_ids::o2_trans, "O2 Trans", "TRANS", -24, 24, 0, 0.5f, 1)
                        .centered()
                        .with_decimals (0)
                        .with_description ("The transposition in semi-tones, relativ to OSC 1."));

    // One switch per pitch class of the scale mask, C upwards, all in the scale by default.
    static const char* const note_names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };

    // The index is the pitch class and also ends the id, from "scale_0" for C to "scale_11" for B,
    // so reordering note_names would put a name on another note's id. The bound 12 has to match
    // the length of the array.
    for (int i = 0; i < 12; ++i)
    {
        const juce::String note (note_names[i]);
        // Built with with_range instead of off_on so that a note switch stays automatable and
        // modulatable. The default 1 is the top of the range, and the note text serves as both
        // short and long name.
        register_param (ParamSpec ("scale_" + juce::String (i), note, note)
                            .with_range (0, 1, 0)
                            .with_default (1)
                            .with_group ("Scale")
                            .with_description ("Choose whether note " + note + " should be included in the scale."));
    }

    // Index 1 of three texts gives default01 1 / 2 = 0.5, which is the plain value 1, LOOP.
    register_param (choice (param_ids::path_mode, "Path Mode", "MODE", { "ONE-SHOT", "LOOP", "PING-PONG" }, 1)
                        .with_group ("PATH")
                        .with_description ("Choose path playback mode."));
    // Rates are signed and linear around 0: a normalised 0.25 is -2, the default 0.5 is 0 and 0.75
    // is 2.
    register_param (continuous (param_ids::path_rate, "Path Rate", "RATE", -4, 4, 0, 0.5f)
                        .centered()
                        .with_group ("PATH")
                        .with_description ("Control speed of path playback."));
    // Index 1 of two texts gives default01 1, so each voice follows its own path unless this is
    // switched to GLOBAL.
    register_param (choice (param_ids::path_poly, "Path Poly", "POLY", { "GLOBAL", "POLY" }, 1)
                        .with_group ("PATH")
                        .with_description ("Polyphonic Playback. If on, each voice will follow it's own path. If off, each voice "
                                           "will follow one global path."));
    register_param (continuous (param_ids::path_scale, "Path Scale", "SCALE", -1, 1, 0, 0.5f)
                        .centered()
                        .with_group ("PATH")
                        .with_description ("Change the size of the path."));
    register_param (off_on (param_ids::path_on, "Path On", "ON/OFF", 0).with_description ("Turn path playback on or off."));
}

void define_scan_params()
{
    // The two position rows and smooth_x set no group, while the rows from wrap_y down belong to
    // "SCAN".
    register_param (continuous (param_ids::scan_x, "X", "X", -1, 1, 0, 0.5f)
                        .centered()
                        .with_description ("The horizontal position of the scanline."));
    register_param (off_on (param_ids::smooth_x, "Rest phase", "SMOOTH X", 1)
                        .with_description ("When active the horizontal position of the scanline is smoothed."));
    register_param (continuous (param_ids::scan_y, "Y", "Y", -1, 1, 0, 0.5f)
                        .centered()
                        .with_description ("The vertical position of the scanline."));
    register_param (off_on (param_ids::wrap_y, "Wrap Y", "WRAP Y", 0)
                        .with_group ("SCAN")
                        .with_description ("When active the vertical position of the scanline will be wrapped around."));
    // The lower limit 0.02 keeps the size above zero. The centre 1 lies below the midpoint 2.01,
    // so the lower half of the travel covers 0.02 .. 1 and the upper half 1 .. 4; the default 0.5
    // is therefore size 1.
    register_param (continuous (param_ids::scan_size, "Size", "SIZE", 0.02f, 4, 1, 0.5f)
                        .centered()
                        .with_group ("SCAN")
                        .with_description ("The size of the scanline."));
    register_param (continuous (param_ids::scan_circle, "Circle", "CIRCLE", 0, 1, 0.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("Bends the scanline to a circular shape."));
    register_param (off_on (param_ids::sync_sine, "Mask Phase Jumps", "MODE", 0)
                        .with_group ("SCAN")
                        .with_description ("Masks the phase jump with a sine curve for a smoother sound."));
    register_param (continuous (param_ids::scan_form, "Flat", "FLAT", -1, 1, 0, 0.5f)
                        .centered()
                        .with_group ("SCAN")
                        .with_description ("Flattens the scanline along horizontal or vertical axis."));
    register_param (
        continuous (param_ids::rot, "Rot", "ROT", 0, 1, 0.5f, 0).with_group ("SCAN").with_description ("Rotates the scanline."));
    // Starts switched on through index 1. As an off_on row it cannot be modulated, unlike the
    // rotation amount above.
    register_param (off_on (param_ids::rot_retrig, "Retrigger Rot", "RETRIG", 1)
                        .with_group ("SCAN")
                        .with_description ("When active the rotation is reset at every note on."));
    register_param (continuous (param_ids::scan_angle, "Angle", "ANGLE", -1, 1, 0, 0.5f)
                        .centered()
                        .with_group ("SCAN")
                        .with_description ("Adds a fixed rotation angle to the scanline."));
    register_param (continuous (param_ids::angle_brute, "Brute", "BRUTE", 0, 1, 0.2f, 0)
                        .with_group ("SCAN")
                        .with_description ("Adds chaos to the scanline which often adds a brutal sound."));
    // Strongly skewed: half the travel covers 0 .. 0.1 and the other half the rest up to 8, which
    // leaves fine control over small amounts. The default is no modulation.
    register_param (continuous (param_ids::scan_fm_amt, "FM Amt", "AMT", 0, 8, 0.1f, 0)
                        .with_group ("SCAN")
                        .with_description ("The amount of phase modulation of the scanline."));
    // Unlike osc_trans this row has interval 0, so values between whole steps can be reached, and
    // it keeps the two decimals a ParamSpec starts with. The default is 0, the middle of -48 ..
    // 48.
    register_param (continuous (param_ids::scan_fm_semi, "FM Ratio", "RATIO", -48, 48, 0, 0.5f)
                        .centered()
                        .with_group ("SCAN")
                        .with_description ("The ratio for the phase modulation of the scanline."));
    register_param (off_on (param_ids::fm_stabilize, "FM Stabelize", "FM_STABLE", 1)
                        .with_group ("SCAN")
                        .with_description ("When active the patterns are stabilized. Deactivate for smooth modulation."));
    // A normalised default of 0 means a plain 1 here, the low end of the range, not 0.
    register_param (continuous (param_ids::osc_sync, "Osc sync", "SYNC", 1, 10, 5.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("Similar ot hard-sync of analog oscillators."));
    // The range ends at 0.99, so a full 1 cannot be reached even with modulation, which is limited
    // to the normalised range. The centre 0.3 lies below the midpoint 0.495 and favours small
    // widths.
    register_param (continuous (param_ids::scan_pwm, "PWM", "PWM", 0, 0.99f, 0.3f, 0)
                        .with_group ("SCAN")
                        .with_description ("Similar to phase-width-modulation in analog oscillators."));
    register_param (continuous (param_ids::rose_amt, "Rose Amt", "AMT", 0, 1, 0.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("The amount of petals on the scanline."));
    // Runs from 1 / 16 to 16 with 2 at the middle, so the lower half of the travel covers 0.0625
    // .. 2 and the default 0.5 means 2 petals. The midpoint would have been about 8.
    register_param (continuous (param_ids::rose, "Rose Petals", "PETALS", 0.0625f, 16, 2, 0.5f)
                        .centered()
                        .with_group ("SCAN")
                        .with_description ("The number of petals on the scanline."));
    register_param (off_on (param_ids::rose_stabilize, "Rose Stabelize", "ROSE_STABLE", 1)
                        .with_group ("SCAN")
                        .with_description ("When active the patterns are stabilized. Deactivate for smooth modulation."));
    register_param (off_on (param_ids::rose_inharmonic, "Rose Inharmonic", "ROSE_INHARM", 1)
                        .with_group ("SCAN")
                        .with_description ("Activates the inharmonic rose curves mode."));
    // Linear, with the midpoint (1 + 20) / 2 = 10.5 as its centre; the default is the plain value
    // 1.
    register_param (continuous (param_ids::rose_sq, "Rose Shape", "SHAPE", 1, 20, 10.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("The shape of the petals on the scanline."));
    // The span is 2, so plain and normalised values differ: a normalised 0.5 is an amount of 1.
    register_param (continuous (param_ids::noise_amt, "Noise Amt", "AMT", 0, 2, 1, 0)
                        .with_group ("SCAN")
                        .with_description ("The amount of random shapes in the scanline."));
    register_param (continuous (param_ids::noise_frq, "Noise Freq", "FREQ", 0, 1, 0.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("The density of random shapes in the scanline."));
    register_param (continuous (param_ids::scan_bio, "BIO", "BIO", 0, 1, 0.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("Adds organic shape variation to the scanline. Try in combination with rotation!"));
    register_param (continuous (param_ids::scan_square, "SQ", "SQ", 0, 1, 0.5f, 0)
                        .with_group ("SCAN")
                        .with_description ("Pushes the scanline towards a rectangular shape."));
    // The centre sits almost at the top: the first half of the travel covers 0 .. 0.9995 and the
    // second half only the last 0.0005 up to 1. Small changes to this centre therefore shift the
    // upper half a lot.
    register_param (continuous (param_ids::reduce, "Crush", "CRUSH", 0, 1, 0.9995f, 0)
                        .with_group ("SCAN")
                        .with_description ("Rasterizes the scanline."));
    // Index 0 is OFF, so by the description below CRUSH starts in PHASE mode.
    register_param (
        off_on (param_ids::crush_grid_mode, "Crush Grid Mode", "CURSH_GRID", 0)
            .with_group ("SCAN")
            .with_description (
                "This activates the GRID mode of the CRUSH paramter. When inactive the CRUSH operates in PHASE mode."));
}

} // namespace tessaron
