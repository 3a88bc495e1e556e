#pragma once

// What a sound designer checks of a preset without listening, measured through the built bundle
// as a host plays it: the preset's phrase for its TYPE and a handful of extra renders (soft and
// hard notes, the mod wheel down and up, rising pressure, high notes held, a chromatic run up to
// C8), each reduced to the figures the factory library is held to. Loudness and true peak come
// from libebur128 (EBU R128), not from a hand-made RMS.
//
// Used by tessaron-measure (one preset or a folder, a line of figures each) and by the factory
// library's check, which holds every preset to the same figures.

#include "host/HostedPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>
#include <vector>

namespace tessaron::measure
{

constexpr double rate = 48000.0;
constexpr int block = 256;

/** A note of a phrase: times in seconds from the start of its render. */
struct Note
{
    int number = 60;
    double on = 0.0, off = 1.0;
    int velocity = 100;
};

/** Notes and what else a render sends at its start (controllers, pressure ramps). */
struct Phrase
{
    std::vector<Note> notes;
    juce::MidiMessageSequence extra;
    double seconds = 0.0; // the render's length (the last note-off lies before it)

    double last_off() const;
    juce::MidiMessageSequence midi() const;
};

/** The phrase a preset of the TYPE is judged on: a bass line and a held C2; a legato lead line
    and a held G4; a chord held 8 s (PAD) or 2 s and a line over it (KEYS); eight hits (PERC); a
    chord held 4 s under the sequencer (ARP/SEQ); C2 held 16 s (DRONE); C4 held 4 s (FX). */
Phrase phrase_for (const juce::String& type, int velocity = 100);

/** The key a single-note render of the TYPE plays: C2 for BASS and DRONE, else C4. */
int home_note (const juce::String& type);

/** EBU R128 integrated loudness (LUFS; -70, the absolute gate, when every block is gated away)
    and the largest
    true peak of both channels (dBTP), over the whole buffer. */
struct Loudness
{
    double integrated = -70.0;
    double true_peak_db = -std::numeric_limits<double>::infinity();
};
Loudness loudness_of (const juce::AudioBuffer<float>& buffer, double sample_rate = rate);

/** What the master limiter took off at its loudest, in dB, from the sample peak it put out. Its
    curve (threshold 0 dB, a 12 dB soft knee, ratio 1000, no attack, -0.2 dB make-up) starts to
    reduce at -6 dBFS and its output rises strictly with its input up to its ceiling, so the peak
    it let through tells how far it reduced the loudest sample: 0 below -5.7 dBFS out, 6 dB or
    more once the output sits at the ceiling. `trim_db` is a fixed gain after the limiter (the
    section's -6 dB switch). */
double limiter_reduction_db (double output_peak, double trim_db = 0.0);

/** The largest |mean| of either channel over 0.5 s windows (hopped by 0.25 s). */
double largest_dc (const juce::AudioBuffer<float>& buffer, double sample_rate = rate);

/** Pearson correlation of left and right over the samples that sound (1 for mono, 0 for
    unrelated channels); 1 when silent. */
double stereo_correlation (const juce::AudioBuffer<float>& buffer);

/** Short-time analysis of the mid signal: per frame of 2048 samples hopped by 1024, its level
    (dBFS RMS), centroid (Hz) and third-octave band levels (dB, 50 Hz to 16 kHz). */
struct Frames
{
    static constexpr int size = 2048, hop = 1024, bands = 25;
    struct Frame
    {
        double level_db = -180.0, centroid = 0.0, low_share = 0.0, flatness = 0.0;
        std::array<double, bands> band_db {};
    };
    std::vector<Frame> frames;
    double sample_rate = rate;

    double time_of (size_t frame) const { return ((double) frame * hop + 0.5 * size) / sample_rate; }
    /** Power-weighted means over the frames within 40 dB of the loudest, from..to seconds. */
    double centroid (double from = 0.0, double to = 1.0e9) const;
    double low_share (double from = 0.0, double to = 1.0e9) const;
    double flatness (double from = 0.0, double to = 1.0e9) const;
    /** The loudest frame from..to seconds, dB. */
    double loudest (double from = 0.0, double to = 1.0e9) const;
};
Frames frames_of (const juce::AudioBuffer<float>& buffer, double sample_rate = rate);

/** How far two renders of the same notes sound apart from..to seconds: the mean absolute
    difference of their third-octave band levels, each averaged over the stretch (dB), over the
    bands within 60 dB of the loudest. Two renders of one setting lie a few tenths apart. */
double timbre_change_db (const Frames& a, const Frames& b, double from, double to);

/** How the 1 s windows of a held stretch (from..to seconds) lie apart, as mean absolute
    band-level differences: the two most alike of those at least 2 s apart, and the two farthest. */
struct WindowsApart
{
    double closest_db = 0.0, farthest_db = 0.0;
};
WindowsApart windows_apart (const Frames& f, double from, double to);

/** The partials of a steady stretch of a note of fundamental f0: how many spectral peaks lie
    within 40 dB of the strongest (no two closer than a quarter of f0), and the fundamental's level
    against the strongest peak (0 dB when it is the strongest). */
struct Partials
{
    int count = 0;
    double fundamental_db = -120.0;
};
Partials partials_of (const juce::AudioBuffer<float>& buffer, double from, double to, double f0, double sample_rate = rate);

/** Seconds from the loudest 5 ms of from..to until the level first lies 40 dB below it (the
    stretch's rest when it never does). */
double decay_seconds (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate = rate);

/** Seconds of a held stretch whose 20 ms level lies more than 30 dB below that stretch's
    loudest, and how many times the sound came back (within 20 dB of the loudest) after such a
    silence while still held. */
struct Silences
{
    double seconds = 0.0;
    int gaps = 0;
};
Silences held_silences (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate = rate);

/** The seconds from `from` until the level rises within 3 dB of its loudest in from..to. */
double rise_time (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate = rate);

/** Note onsets: rises of the 5 ms level by 9 dB or more within 15 ms, above -50 dBFS, at most one
    per 40 ms. Times in seconds. */
std::vector<double> onsets_of (const juce::AudioBuffer<float>& buffer, double sample_rate = rate);

/** Fold-back over a chromatic run: for each note at C6 or above, the energy on the lines where its
    harmonics past half the sample rate fold back to, against the energy on lines as far from the
    harmonics that no fold-back reaches (a noisy or inharmonic sound fills both alike). The result
    is the median over the notes of (fold-back lines - control lines), in dB: near 0 when nothing
    folds back, 10 dB or more where the lines are plain. `level_db` is the fold-back lines' median
    energy against the harmonics'. */
struct FoldBack
{
    double excess_db = 0.0;
    double level_db = -120.0;
};
FoldBack fold_back (const juce::AudioBuffer<float>& run, const std::vector<Note>& notes, double sample_rate = rate);

/** The chromatic run C4..C8 the fold-back is judged on. */
Phrase chromatic_run();

/** The largest fall of a held note's level within 50 ms (dB, positive for a fall), from its
    loudest moment to `to` seconds, of the 20 ms RMS level hopped by 5 ms. What lies more than
    60 dB below the loudest does not count: a decay that ends there may end as it will. A struck
    body that decays as its modes do falls a few dB in 50 ms; an envelope whose decay is left near
    linear ends in a cliff of 40 dB or more. */
double largest_held_fall_db (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate = rate);

/** The energy of the mid signal from..to seconds within the top of the band (above 0.45 of the
    sample rate: 21.6 to 24 kHz at 48 kHz), against all of its energy (dB). A partial that the
    band's edge holds (a mode clamped there) brings it near 0 dB; a bright band-limited sound's
    top harmonic keeps it 20 dB or more below. */
double band_edge_db (const juce::AudioBuffer<float>& buffer, double from, double to, double sample_rate = rate);

/** How long a legato step from `from_hz` to `to_hz` takes its pitch: seconds from `at` until the
    pitch, read by the normalised autocorrelation over lags between the two notes' periods (so
    that the octaves of either are out of reach), lies within half a semitone of `to_hz` and
    stays there for 30 ms. A jump reads under 20 ms, the frame's own smear; 1 s when the pitch
    never arrives within the stretch. */
double glide_seconds (const juce::AudioBuffer<float>& buffer, double at, double from_hz, double to_hz, double sample_rate = rate);

/** The 8-note chord (C2 to C5, velocity 100) whose peak the library holds below the ceiling. */
Phrase eight_note_chord();

/** Every figure of one preset. */
struct Figures
{
    juce::String name, type;
    juce::StringArray timbres;
    juce::String error; // set when the preset could not be measured

    double lufs = 0.0, true_peak_db = 0.0, sample_peak_db = 0.0;
    double limiter_db = 0.0;     // what the master limiter took off over the phrase
    double master_gain_db = 0.0; // the preset's master trim
    double dc = 0.0;             // over every render
    double correlation = 1.0;
    double centroid = 0.0, low_share = 0.0, flatness = 0.0;
    double velocity_db = 0.0;                           // loudness at velocity 110 less at 30 (LU)
    double velocity_centroid = 0.0;                     // octaves the centroid moved from 30 to 110
    double velocity_top_change_db = 0.0;                // how far velocity 127 lies from 110 (timbre_change_db: level and bands)
    double wheel_db = 0.0;                              // loudness with the wheel at 127 less at 0
    double wheel_change_db = 0.0;                       // how far the wheel moves the sound (timbre_change_db)
    double repeat_change_db = 0.0;                      // how far the same note rendered again lies (what varies by itself)
    Partials partials;                                  // of the home key's note, wheel down
    double decay_seconds = 0.0;                         // of the velocity 110 note, to 40 dB below its loudest
    double pressure_db = 0.0, pressure_change_db = 0.0; // rising pressure against none, while it is high
    double tail_seconds = 0.0;                          // from the last note-off to below -60 dBFS for good
    bool tail_cut = false;                              // still above -60 dBFS when the render stopped (45 s)
    Silences silences;                                  // while notes are held: the phrase, C6 and C7
    double rise_seconds = 0.0;                          // of the phrase's first notes to within 3 dB of their loudest
    WindowsApart windows;                               // over the held part of a PAD's, DRONE's or FX's phrase
    double held_fade_db = 0.0;                          // the held part's last second against its loudest
    FoldBack fold;
    int onsets = 0;                                              // of the sequencer's own pattern (the effect row off), ARP/SEQ
    double onsets_on_grid = 0.0;                                 // share of them within 8 ms of the host's 16th grid
    double held_fall_db = 0.0;                                   // the largest fall within 50 ms of the held velocity 100 note
    std::array<double, 3> macro_change_db { { 0.0, 0.0, 0.0 } }; // each macro turned over, on a note and its release
    bool mono = false, glides = false;                           // mono_mode and porta_mode on
    double glide_seconds = 0.0;                                  // of a legato step up a fifth, where the preset is mono
    double chord_true_peak_db = 0.0, chord_limiter_db = 0.0;     // the 8-note chord's
    std::array<double, 7> range_lufs {};                         // C1..C7 held alone (KEYS, LEAD and PAD)
    double range_spread_db = 0.0;                                // the farthest of them from their median
    double band_edge_db = -120.0;                                // C6 and C7 held: the most energy at the band's top
    double render_seconds = 0.0;                                 // audio rendered to measure it
};

/** The phrase rendered as a take of its own: nothing an earlier render left ringing (a release,
    a reverb's or a delay's tail) reaches it. `extra_seconds` run on after the phrase's length. */
juce::AudioBuffer<float> render_from_silence (host::HostedPlugin& plugin, const Phrase& phrase, double extra_seconds = 0.0);

/** Loads the preset into the instance (as a host loads a preset file) and measures it. `wav_folder`,
    when set, receives every render as "<name> <what>.wav". */
Figures measure_preset (host::HostedPlugin& plugin, const juce::File& preset, const juce::String& type,
                        const juce::File& wav_folder = {});

/** One line per preset, and the heading it goes under. */
juce::String heading_line();
juce::String figures_line (const Figures& f);

} // namespace tessaron::measure
