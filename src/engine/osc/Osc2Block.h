#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/LastResult.h"
#include "dsp/core/Smoother.h"
#include "engine/VoiceSwitches.h"
#include "engine/wavetable/BandlimitedWaveLookupTables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

// One unison voice of the secondary oscillator: a classic wave read from the band-limited
// tables of its sample rate, rendered into one channel.
class Osc2Voice
{
public:
    enum Wave { saw = 0, square = 1, sine = 2, triangle = 3, noise = 4 };

    explicit Osc2Voice (bool pairFlag = false)
        : pair (pairFlag)
    {
    }

    // Not on the audio thread: may build the tables of a new rate.
    void prepare (double rate);
    void reset (float startPhase) noexcept;
    void render (float* out, int n) noexcept { run<true> (out, n); }
    // This voice into out and `right`, which stands where this voice does at the same frequency
    // and shape, into right_out, from one read of the table; right then follows this voice.
    // False, with nothing rendered, unless the shape is settled and the wave reads a table.
    bool render_pair (float* out, Osc2Voice& right, float* right_out, int n) noexcept;
    // Moves the voice on by n samples as render does (phase, smoothers), without reading or
    // writing a sample: for an oscillator that is switched off and faded out.
    void skip (int n) noexcept { run<false> (nullptr, n); }
    // Moves the phase on by n samples at the voice's frequency in one step, as skip would with a
    // settled shape (to within the rounding of the steps skip sums): for an oscillator that stayed
    // switched off for n samples and was not run at all.
    void catch_up (int64_t n) noexcept;
    // Whether skip would only move the phase on: no shape smoother ramps.
    bool is_settled() const noexcept { return ! (warp.is_smoothing() || width.is_smoothing() || stretch.is_smoothing()); }
    // Takes on where `other` stands (phase and shape smoothers): what skip leaves in a voice that
    // moved with it from the same start at the same frequency and shape.
    void follow (const Osc2Voice& other) noexcept
    {
        processed = true;
        phase = other.phase;
        warp = other.warp;
        width = other.width;
        stretch = other.stretch;
    }

    // The band whose every partial stays below half the rate at this frequency: the lowest band
    // tuned at or above it.
    static int safe_band (const BandlimitedWaveLookupTables& tables, float frequency) noexcept;

    int wave = sine;
    float phase = 0.0f;
    float frequency = -1.0f;
    float pulse = 0.5f;
    double sample_rate = -1.0;
    float gain = 1.0f;

private:
    template <bool Audible>
    void run (float* out, int n) noexcept;
    // The read of a settled table wave into out (and pair_out at pair_gain): false, with nothing
    // rendered, where run's sample-by-sample loop must play (a ramping shape, a warp, noise).
    bool read_settled (float* out, float* pair_out, float pair_gain, int n) noexcept;
    using Table = BandlimitedWaveLookupTables::Table;
    float next_normal() noexcept;
    void advance (float inc) noexcept { phase = stepped (phase, inc); }

    // One step of the phase. Negative frequencies (a wide unison around a very low note) run
    // backwards; either way the phase stays in 0..1 so the tables are never read outside their
    // range, even when the frequency is not a number.
    static float stepped (float p, float inc) noexcept
    {
        p += inc;
        // Written so that a phase or step that is not a number lands on 0 too.
        if (! (p < 1.0f && p >= 0.0f))
        {
            p -= std::floor (p);
            if (! (p < 1.0f && p >= 0.0f))
                p = 0.0f;
        }
        return p;
    }

    // n steps of advance, the phase before each step handed to read (phases, first sample, count)
    // a run at a time: the phases a sample-by-sample loop reads, for a read that takes many at once.
    template <typename Read>
    void read_ahead (float inc, int n, Read&& read) noexcept
    {
        constexpr int run_length = 64;
        float phases[run_length];
        for (int i = 0; i < n; i += run_length)
        {
            const int m = std::min (run_length, n - i);
            float p = phase;
            for (int k = 0; k < m; ++k)
            {
                phases[k] = p;
                p = stepped (p, inc);
            }
            phase = p;
            read (phases, i, m);
        }
    }

    // n steps of advance with a settled shape: the phase alone moves on, as it does in run.
    void move_on (float inc, int n) noexcept
    {
        float p = phase;
        // A forward step never lowers the phase, so when the last of eight plain steps stays below
        // 1 none of them wrapped: their sum is the phase, with one test for the eight. Steps that
        // reach 1 run again one by one (four of them) from where they began.
        const bool forward = inc >= 0.0f;
        int i = 0;
        while (i < n)
        {
            if (forward && p >= 0.0f)
                for (; i + 8 <= n; i += 8)
                {
                    float q = p;
                    for (int k = 0; k < 8; ++k)
                        q += inc;
                    if (! (q < 1.0f))
                        break;
                    p = q;
                }
            for (const int stop = std::min (n, i + 4); i < stop; ++i)
                p = stepped (p, inc);
        }
        phase = p;
    }

    // What a reset writes lies together beside the phase; the large noise generator comes last.
    bool pair;
    bool processed = false; // rendered, skipped or following since the last reset
    bool seed_pending = false;
    bool has_spare = false;
    uint32_t pending_seed = 0;
    float spare_normal = 0.0f;
    float hold_countdown = 0.0f;
    float held = 0.0f;
    Smoother warp { 0.02f }, width { 0.02f }, stretch { 0.02f };
    std::shared_ptr<const BandlimitedWaveLookupTables> tables;
    std::mt19937 generator { 5489u };
};

// Up to five detuned unison voices, each a left and a right voice.
class Osc2Unison
{
public:
    static constexpr int max_count = 5;

    Osc2Unison();

    // Without `audible` the voices only move on (see Osc2Voice::skip).
    void render (float* left, float* right, int n, bool audible = true) noexcept;
    // The voices the unison plays moved on by n samples at once (see Osc2Voice::catch_up), at the
    // frequencies render would give them now.
    void catch_up (int64_t n) noexcept;
    // Whether every voice the unison plays would only move its phase on.
    bool is_settled() const noexcept;

    Osc2Voice voices[2 * max_count];

private:
    // Sets each voice the unison plays to its frequency and gain, then calls play (voice index).
    template <typename Play>
    void tune_and_play (Play&& play) noexcept;

public:
    int count = 1;
    float detune = 0.0f;
    float spread = 0.0f;
    float base_frequency = -1.0f;
    int wave = -1;
};

// The secondary oscillator's parameter values of one sub-block, read once for all the voices of
// a synthesiser: the first voice that reads in a sub-block reads every parameter, the others copy
// that reading and read for themselves only the parameters that a voice's modulation may move (a
// parameter whose voice offsets are all zero gives every voice the same value).
class Osc2SettingsShare
{
public:
    enum Field { mix, spread, detune, pwm, wave, unison, oct, tune, trans, osc_tune, inharm, inharm_fine, field_count };

    explicit Osc2SettingsShare (ParamRegistry* registry);

    // A new sub-block: the values read before may have changed.
    void next_sub_block() noexcept { fresh = false; }
    // The voice's value of every field; false without the parameters, and the block reads them.
    bool read (int voice, float (&out)[field_count]) noexcept;

private:
    void read_common() noexcept;

    std::shared_ptr<PluginParam> params[field_count];
    bool bound = false, fresh = false;
    uint32_t offsets_seen = 0;
    uint32_t varying = 0; // bit i: params[i] may differ between voices
    float common[field_count] {};
};

// The voice's secondary oscillator: classic waves with octave, semitone and cent offsets,
// unison, and a mix that crossfades the voice's wavetable sound towards it.
class Osc2Block
{
public:
    // The block's parameter values, as read for the voice once per block (or set by the caller
    // when no registry is bound).
    struct Settings
    {
        bool on = false;
        float mix = 0.5f, detune = 0.2f, spread = 0.5f, pwm = 0.5f;
        int wave = Osc2Voice::saw;
        int unison = 0;
        float oct = 0.0f, tune = 0.0f, trans = 0.0f, osc_tune = 0.0f;
        bool phi = false;
        bool fil_on = false, inharm_on = true;
        float inharm = 0.0f, inharm_fine = 0.0f;
    };

    explicit Osc2Block (ParamRegistry* registry = nullptr, int voiceIndex = -1);

    // The switches read from now on (the synthesiser's, held while it renders); they outlive
    // the block. Until then the block reads its own on every call.
    void set_switches (const VoiceSwitches* s) noexcept { switches = s; }
    // The synthesiser's reading of the values its voices share; none: the block reads alone.
    void set_share (Osc2SettingsShare* s) noexcept { share = s; }

    void set_reference (float a4) noexcept { reference = a4; }
    // Returns the main frequency of the note (without the inharmonic shift).
    float set_pitch (float note) noexcept;
    // Not on the audio thread: may build the band tables of a new rate.
    void prepare (double rate);
    void start_note() noexcept;
    // The next block plays at the same moment as the last: it keeps the settings that one read.
    void keep_settings() noexcept { settings_fresh = true; }
    // Mixes the secondary oscillator into io (which holds the wavetable sound).
    void process (StereoBuffer& io, int n) noexcept;

    void read_parameters() noexcept;

    Settings settings;
    float reference = -1.0f, main_frequency = -1.0f, frequency = -1.0f;

    const Osc2Unison& get_unison() const noexcept { return unison; }
    // Switched off and faded out, its voices settled: the block runs nothing at all (no parameter
    // read, no phase step) until it is switched on, when its voices catch up on the samples
    // they missed.
    bool is_dormant() const noexcept { return dormant; }

    // u for the inharmonic shift shared with the main blocks: frequency x (2 - u).
    static float inharm_factor (float inharm, float fine) noexcept;

private:
    struct Params
    {
        std::shared_ptr<PluginParam> mix, detune, spread, pwm, wave, unison, oct, phi, inharm, inharm_fine, osc_tune, tune, trans;
    };

    int voice_index;
    Params params;
    VoiceSwitches own_switches;
    const VoiceSwitches* switches = &own_switches;
    Osc2SettingsShare* share = nullptr;
    bool bound = false;
    bool first_block_done = false;
    bool settings_fresh = false;
    bool dormant = false;
    int64_t dormant_samples = 0; // since the voices last moved
    int dormant_count = 1;       // the unison count the voices last moved with
    bool pitch_deferred = false; // set while dormant: the note the next block that runs takes
    float deferred_note = 0.0f;
    bool switched_on() const noexcept { return bound ? switches->get().o2_on : settings.on; }
    Osc2Unison unison;
    StereoBuffer work { kSubBlockSize };
    Smoother mix_smoother { 0.02f };
    LastResult note_ratio, offset_ratio; // the exp2 of the note and of the offsets in octaves
};

} // namespace tessaron
