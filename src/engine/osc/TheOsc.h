#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/LastResult.h"
#include "dsp/core/Smoother.h"
#include "engine/osc/Osc2Block.h"
#include "engine/osc/ScanGenerator.h"
#include "engine/osc/ScanDisplayFeed.h"
#include "engine/osc/ScanPhaseKernel.h"
#include "engine/VoiceSwitches.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/threads/LockedSharedPtr.h"
#include "params/ModValueOffsets.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace tessaron
{

class ParamRegistry;
class PluginParam;

using WavetableSlot = LockedSharedPtr<TessaronWaveTable>;

class OscSettingsShare;
class VoiceValueShare;

// The parameters a main oscillator block reads once per block.
struct OscBlockParams
{
    std::shared_ptr<PluginParam> osc_pan, osc_tune, fil_inharm, fil_inharm_fine, spread_tune, spread_pan, wt_blur, wt_contrast;

    // Looks them up; false when one is missing.
    bool bind (ParamRegistry& registry);
};

// One main oscillator block: reads the instrument's wavetable along its scanline, picks a
// band-limited level from the frequency, shapes the result and adds it, panned, into the voice.
class OscBlock
{
public:
    // The block's parameter values for one block; tune and pan include this block's spread.
    struct Settings
    {
        float pan = 0.0f, pan_centre = 0.0f; // with and without the spread
        float tune = 0.0f;                   // cents, with the spread
        bool fil_on = false, inharm_on = true;
        float inharm = 0.0f, inharm_fine = 0.0f;
        float blur = 2.0f, contrast = 1.0f;
        bool bit8 = false, sync_sine = false;
    };

    OscBlock (ParamRegistry* registry, int voiceIndex, float spreadFactor, WavetableSlot* slot);

    // The switches read from now on (the synthesiser's, held while it renders); they outlive
    // the block. Until then the block reads its own on every call.
    void set_switches (const VoiceSwitches* s) noexcept { switches = s; }
    // The synthesiser's reading of the values its voices share; none: the block reads alone.
    void set_share (OscSettingsShare* s) noexcept { share = s; }

    // The settings a block of this voice and spread factor reads with these switches. A spread
    // block converts its tune and pan through memos of its own (the parameter's one per voice
    // would swing between the two spread blocks' values).
    static void read_settings (const OscBlockParams& p, int voice, float spreadFactor, const VoiceSwitches::Values& on,
                               Settings& s, LastResult& tunePlain, LastResult& panPlain) noexcept;

    void prepare (double rate) noexcept;
    void set_pitch (float note) noexcept;
    // Keeps the note for a block that does not play now: its parameters are read and its
    // frequency computed when it plays or is asked for its frequency (the same values).
    void defer_pitch (float x) noexcept
    {
        deferred_note = x;
        pitch_deferred = true;
    }
    void start_note() noexcept;
    void forget_run_on() noexcept { scan.forget_run_on(); }
    // The next block plays at the same moment as the last: it keeps the settings that one read.
    void keep_settings() noexcept
    {
        settings_fresh = true;
        scan.keep_settings();
    }
    // Adds into io; the caller clears it. Returns whether the block played (it has a table). `from`,
    // when given, played this block just before: this block's scanline takes its settings.
    bool process (StereoBuffer& io, int n, const OscBlock* from = nullptr) noexcept;
    // process in two steps around the scanline's phase steps: begin reads the block's settings and
    // begins the scanline (false, and nothing more to do, without a table); take_phase_lane hands
    // over the phase steps when the scanline lets them run beside others' (null otherwise); end
    // adds the block into io.
    bool begin (int n, const OscBlock* from = nullptr) noexcept;
    ScanPhaseLane* take_phase_lane() noexcept;
    // After begin (and the phase steps): shapes the scanline's block up to its analytic pair and
    // hands over the pair's block, for the caller to run before end; false when the block did
    // not begin.
    bool take_pair_block (PipelinedHilbert::Block& pair) noexcept;
    // take_pair_block for a scanline whose pair runs warped (at a rate other than 48 kHz): after
    // take_pair_block returned false, hands over the warped pair's block (WarpedHilbert::process_blocks)
    // or returns false when there is none to run.
    bool take_warped_pair (WarpedHilbert::Block& pair) noexcept;
    void end (StereoBuffer& io, int n) noexcept;
    /** Where the next end starts in its 32-sample grid cell (the voice's piece); a block without
        it is a cell of its own. The contrast steps at the cell's first piece and holds for its
        later ones, however the host's blocks cut the cell. */
    void set_grid_phase (int phase) noexcept { piece_phase = phase; }
    // After the block played: its scanline runs on for n more samples with the settings the block
    // read, unheard (nothing is read from the table).
    void run_on (int n) noexcept;

    void read_parameters() noexcept;

    Settings settings;
    float reference = -1.0f;

    float get_frequency() noexcept
    {
        if (pitch_deferred)
            set_pitch (deferred_note);
        return frequency;
    }
    float get_level() const noexcept { return level_smoother.get_current(); }
    ScanGenerator& get_scan() noexcept { return scan; }
    // The scan points of the last block.
    const float* get_phases() const noexcept { return phases.data; }
    const float* get_frames() const noexcept { return frames.data; }

    // Octave folding below 0.4 x rate and the 2 Hz floor.
    static float fold (float frequency, double rate) noexcept;

private:
    using Params = OscBlockParams;

    int voice_index;
    float spread_factor;
    WavetableSlot* slot;
    VoiceSwitches own_switches;
    const VoiceSwitches* switches = &own_switches;
    OscSettingsShare* share = nullptr;
    std::shared_ptr<TessaronWaveTable> table;
    Params params;
    bool bound = false;
    double sample_rate = -1.0;
    ScanGenerator scan;
    Buffer phases { kSubBlockSize }, frames { kSubBlockSize };
    Smoother pan_smoother { 0.02f }, level_smoother { 0.002f }, contrast_smoother { 0.005f };
    // The next end's phase in its cell (-1: a cell of its own), where the last ended (-1: nowhere)
    // and the contrast its cell took.
    int piece_phase = -1, piece_end = -1;
    float cell_contrast = 0.0f;
    float note = -1.0f, frequency = -1.0f, deferred_note = -1.0f;
    LastResult note_ratio;            // 2^((note - 69) / 12), the note's frequency over the reference's
    LastResult boost_ratio;           // 2^boost, the scanline's multiplication of the partials
    LastResult tune_plain, pan_plain; // a spread block's tune and pan from their normalised values
    LastResult contrast_scale;        // the contrast curve's tanh scale, K (1 - D), from its gain
    // The clean level as last worked out, for the table and the highest pitch it was worked out
    // for (null: none).
    const TessaronWaveTable* clean_table = nullptr;
    float clean_hz = 0.0f, clean_value = 0.0f;
    // The clean level the piece's cell chose at its first piece.
    float cell_clean = 0.0f;
    static bool same_bits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof x);
        std::memcpy (&y, &b, sizeof y);
        return x == y;
    }
    bool settings_fresh = false, pitch_deferred = false;
    bool began = false, lane_waiting = false; // between begin and end
};

// The main blocks' parameter values of one sub-block, read once for all the voices of a
// synthesiser: while no value a block reads may differ between voices (none has voice offsets),
// the first block of each spread factor that reads in a sub-block reads them, and the blocks of the
// other voices copy that reading, which is what each would read. Otherwise every block reads alone.
class OscSettingsShare
{
public:
    explicit OscSettingsShare (ParamRegistry* registry);

    // A new sub-block: the values read before may have changed.
    void next_sub_block() noexcept { fresh = 0; }
    // The settings of a block of this spread factor (0, -1 or +1) with these switches; false
    // without the parameters or while a value may differ between voices (the block reads alone).
    bool read (float spreadFactor, const VoiceSwitches::Values& on, OscBlock::Settings& out) noexcept
    {
        // The usual call, inlined where it is made: this sub-block's reading of the spread factor
        // with the same switches, no first offset seen since.
        const int k = spreadFactor < 0.0f ? 0 : (spreadFactor > 0.0f ? 2 : 1);
        const auto& s = common[k];
        if (uniform && (fresh & (1u << k)) != 0 && ModValueOffsets::first_offsets_seen() == offsets_seen && s.fil_on == on.fil_on
            && s.inharm_on == on.inharm_on)
        {
            out = s;
            out.bit8 = on.bit8_on;
            out.sync_sine = on.sync_sine;
            return true;
        }
        return read_again (spreadFactor, on, out);
    }

private:
    [[gnu::noinline]] bool read_again (float spreadFactor, const VoiceSwitches::Values& on, OscBlock::Settings& out) noexcept;

    OscBlockParams params;
    bool bound = false;
    unsigned fresh = 0;   // bit k: common[k] is this sub-block's reading
    bool uniform = false; // as found at the sub-block's first reading
    uint32_t offsets_seen = 0;
    OscBlock::Settings common[3];
    LastResult tune_plain[3], pan_plain[3];
};

// The oscillator section of one voice: main blocks A (centre), B and C (spread apart) and the
// secondary oscillator.
class TheOsc
{
public:
    TheOsc (ParamRegistry* registry, int voiceIndex, WavetableSlot* slot);

    // The switches the blocks read from now on; they outlive this oscillator.
    void set_switches (const VoiceSwitches* s) noexcept;

    // Not on the audio thread: may build the band tables of a new rate.
    void prepare (double rate);
    void set_reference (float a4) noexcept;
    // Returns the main frequency of the note, before the inharmonic shift. Reads the unison
    // choice; the blocks it leaves silent only keep the note.
    float set_pitch (float note) noexcept;
    void start_note() noexcept;
    // What the scanlines carry from note to note starts again, as on a voice that never played.
    void forget_run_on() noexcept
    {
        for (auto* x : { &a, &b, &c })
            x->forget_run_on();
    }
    // The next block plays at the same moment as the last (the start's discarded pre-roll): the
    // unison choice, the blocks it plays and the secondary oscillator keep the settings the last
    // block read.
    void keep_settings() noexcept;
    // The main blocks the unison choice plays; adds into io (the caller clears it).
    void process (StereoBuffer& io, int n) noexcept;
    // After a block: the scanlines the block played run on for n (at most kSubBlockSize) more
    // samples, unheard, as they would in a block that went on.
    void run_on (int n) noexcept;
    // process in two steps: begin reads the blocks' settings and begins their scanlines, end adds
    // the blocks into io. Between them, step_phases_together may step the phases of several
    // begun oscillator sections' scanlines side by side.
    // `unison_read`: set_pitch has just read the unison choice for this block (nothing has
    // moved since), and begin takes it as it is.
    void begin (int n, bool unison_read = false) noexcept;
    void end (StereoBuffer& io, int n) noexcept;
    // The grid phase of the next end (OscBlock::set_grid_phase) for the three blocks.
    void set_grid_phase (int phase) noexcept
    {
        for (auto* block : { &a, &b, &c })
            block->set_grid_phase (phase);
    }
    // The phase steps of the begun sections' scanlines that let them run beside others', in
    // vector lanes (the others step alone in end).
    static void step_phases_together (TheOsc* const* oscs, int count, int n) noexcept;
    // After the phase steps: the begun sections' scanlines shaped up to their analytic pairs, and
    // the pairs run side by side (PipelinedHilbert::process_blocks); end goes on from there.
    static void run_pairs_together (TheOsc* const* oscs, int count, int n) noexcept;
    // The secondary oscillator, mixed into what the main blocks left in io.
    void process_osc2 (StereoBuffer& io, int n) noexcept { osc2.process (io, n); }

    void set_global_path (const float* x, const float* y) noexcept;
    // The published path the voices' own readers play, and the synth's block of global values.
    void set_path (PathSlot* slot, const float* global_x, const float* global_y) noexcept;
    // Playback of the path on the three blocks' readers (off while a path is recorded).
    void set_path_playback (bool on) noexcept;
    // The synthesiser's shared reading of the main blocks' values.
    void set_osc_share (OscSettingsShare* share) noexcept
    {
        for (auto* block : { &a, &b, &c })
            block->set_share (share);
    }
    // The synthesiser's shared reading of the unison choice; none: read alone.
    void set_value_share (VoiceValueShare* share) noexcept { value_share = share; }
    // The synthesiser's shared reading of the scan settings, for the three blocks' scanlines.
    void set_scan_share (ScanSettingsShare* share) noexcept
    {
        for (auto* block : { &a, &b, &c })
            block->get_scan().set_share (share);
    }

    // The scan display this voice feeds; none by default.
    void set_display (ScanVisuData* data) noexcept { display.set_data (data, voice_index); }
    // The voice gives up its display slot as it stops.
    void stop_display() noexcept { display.stop(); }

    // 0 "OFF", 1 "UNI 2", 2 "UNI 3"; read every block when bound.
    int unison = 0;

    OscBlock a, b, c;
    Osc2Block osc2;

private:
    std::shared_ptr<PluginParam> unison_param;
    VoiceValueShare* value_share = nullptr;
    // The unison choice as this voice reads it now (unison_param bound).
    int read_unison() const noexcept;
    ScanDisplayFeed display;
    int voice_index;
    bool unison_kept = false;
    float main_frequency = -1.0f;
    double sample_rate = -1.0;
};

} // namespace tessaron
