#include "engine/osc/TheOsc.h"
#include "params/ParamIds.h"

#include "dsp/core/BlockLanes.h"
#include "engine/osc/OscReadKernel.h"
#include "engine/osc/OscShapeKernel.h"
#include "engine/VoiceValueShare.h"
#include "dsp/shaping/Waveshapers.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// The rate whose band the table's levels are chosen for at this rate and above.
constexpr double richest_band_rate = 48000.0;
} // namespace

OscBlock::OscBlock (ParamRegistry* registry, int voiceIndex, float spreadFactor, WavetableSlot* wavetableSlot)
    : voice_index (voiceIndex),
      spread_factor (spreadFactor),
      slot (wavetableSlot),
      own_switches (registry, nullptr),
      scan (registry, voiceIndex, spreadFactor)
{
    if (registry != nullptr)
    {
        bound = params.bind (*registry);
        jassert (bound);
        read_parameters();
    }
}

bool OscBlockParams::bind (ParamRegistry& registry)
{
    ParamLookup get (registry);
    osc_pan = get (param_ids::osc_pan), osc_tune = get (param_ids::osc_tune), fil_inharm = get (param_ids::fil_inharm);
    fil_inharm_fine = get (param_ids::fil_inharm_fine), spread_tune = get (param_ids::spread_tune);
    spread_pan = get (param_ids::spread_pan), wt_blur = get (param_ids::wt_blur), wt_contrast = get (param_ids::wt_contrast);
    return get.all_found();
}

void OscBlock::read_parameters() noexcept
{
    if (! bound)
        return;
    const auto on = switches->get();
    if (share != nullptr && voice_index >= 0 && share->read (spread_factor, on, settings))
        return;
    read_settings (params, voice_index, spread_factor, on, settings, tune_plain, pan_plain);
}

void OscBlock::read_settings (const OscBlockParams& p, int v, float spreadFactor, const VoiceSwitches::Values& on, Settings& s,
                              LastResult& tunePlain, LastResult& panPlain) noexcept
{
    auto voice = [v] (const std::shared_ptr<PluginParam>& x) { return x->get_voice_modulated_value (v); };

    // The spread moves this block's modulation offset, so it is scaled like any modulation; the
    // centre block's factor is zero, and it reads no spread.
    const bool spread = spreadFactor != 0.0f;
    if (spread && v >= 0)
    {
        auto spread_reading = [v] (const PluginParam& x, float extra, LastResult& memo) {
            return memo.get (x.get_voice_modulated_value01 (v, extra), [&x] (float v01) { return x.to_real (v01); });
        };
        s.tune = spread_reading (*p.osc_tune, voice (p.spread_tune) * spreadFactor, tunePlain);
        s.pan = spread_reading (*p.osc_pan, voice (p.spread_pan) * spreadFactor, panPlain);
    }
    else
    {
        s.tune = p.osc_tune->get_voice_modulated_value (v, spread ? voice (p.spread_tune) * spreadFactor : 0.0f);
        s.pan = p.osc_pan->get_voice_modulated_value (v, spread ? voice (p.spread_pan) * spreadFactor : 0.0f);
    }
    s.pan_centre = voice (p.osc_pan);
    s.fil_on = on.fil_on;
    s.inharm_on = on.inharm_on;
    // The inharmonic shift's amounts count only while both of its switches are on.
    if (s.fil_on && s.inharm_on)
    {
        s.inharm = voice (p.fil_inharm);
        s.inharm_fine = voice (p.fil_inharm_fine);
    }
    s.blur = voice (p.wt_blur);
    s.contrast = voice (p.wt_contrast);
    s.bit8 = on.bit8_on;
    s.sync_sine = on.sync_sine;
}

//==============================================================================
OscSettingsShare::OscSettingsShare (ParamRegistry* registry)
{
    if (registry != nullptr)
        bound = params.bind (*registry);
}

bool OscSettingsShare::read_again (float spreadFactor, const VoiceSwitches::Values& on, OscBlock::Settings& out) noexcept
{
    if (! bound)
        return false;
    // Taken before the parameters' flags: an offset that appears after this reading shows in the
    // count at the next block's reading, which then looks again.
    const uint32_t seen = ModValueOffsets::first_offsets_seen();
    if (fresh == 0 || seen != offsets_seen)
    {
        offsets_seen = seen;
        fresh = 0;
        uniform = true;
        for (const auto* p : { &params.osc_pan, &params.osc_tune, &params.fil_inharm, &params.fil_inharm_fine,
                               &params.spread_tune, &params.spread_pan, &params.wt_blur, &params.wt_contrast })
            uniform = uniform && ! (*p)->offsets.may_have_voice_offsets();
    }
    if (! uniform)
        return false;

    const int k = spreadFactor < 0.0f ? 0 : (spreadFactor > 0.0f ? 2 : 1);
    auto& s = common[k];
    // A reading with other switches than the sub-block's first would read other values.
    if ((fresh & (1u << k)) == 0 || s.fil_on != on.fil_on || s.inharm_on != on.inharm_on)
    {
        // With every voice's offset at zero any voice reads the same value; voice 0 stands for all.
        OscBlock::read_settings (params, 0, spreadFactor, on, s, tune_plain[k], pan_plain[k]);
        fresh |= 1u << k;
    }
    out = s;
    out.bit8 = on.bit8_on;
    out.sync_sine = on.sync_sine;
    return true;
}

float OscBlock::fold (float f, double rate) noexcept
{
    if (! std::isfinite (f))
        return 2.0f;
    if (rate > 0.0)
    {
        const float limit = (float) (0.4 * rate);
        while (f > limit)
            f *= 0.5f;
    }
    return f >= 2.0f ? f : 2.0f;
}

void OscBlock::prepare (double rate) noexcept
{
    sample_rate = rate;
    clean_table = nullptr;
    scan.prepare (rate);
    pan_smoother.prepare (rate);
    level_smoother.prepare (rate);
    contrast_smoother.prepare (rate);
    pan_smoother.set_jump();
    level_smoother.set_jump();
    contrast_smoother.set_jump();
}

void OscBlock::set_pitch (float x) noexcept
{
    pitch_deferred = false;
    read_parameters();
    settings_fresh = true;
    const auto& s = settings;
    note = x + s.tune * 0.01f;
    float f = note_ratio.get (note, [] (float x) { return std::exp2 ((x - 69.0f) / 12.0f); }) * reference;
    if (s.fil_on && s.inharm_on)
        f = std::abs (f * (2.0f - Osc2Block::inharm_factor (s.inharm, s.inharm_fine)));
    frequency = fold (f, sample_rate);
}

void OscBlock::start_note() noexcept
{
    // The start reads only the centre; the block's other settings are read with its pitch.
    const float centre = bound ? params.osc_pan->get_voice_modulated_value (voice_index) : settings.pan_centre;
    scan.start_note();
    // From the centre, so the spread blocks glide apart at the note start.
    pan_smoother.set_jump();
    pan_smoother.set_target (centre);
    level_smoother.set_jump();
    contrast_smoother.set_jump();
    piece_end = -1;
}

bool OscBlock::process (StereoBuffer& io, int n, const OscBlock* from) noexcept
{
    if (! begin (n, from))
        return false;
    end (io, n);
    return true;
}

bool OscBlock::begin (int n, const OscBlock* from) noexcept
{
    began = false;
    lane_waiting = false;
    if (slot != nullptr)
        slot->adopt (table);
    // Another table (or none) forgets the clean level at once: a later table could take the
    // address of one freed since.
    if (table.get() != clean_table)
        clean_table = nullptr;
    if (table == nullptr)
        return false;

    // The voice sets the pitch before every block, which reads the parameters of this block.
    if (pitch_deferred)
        set_pitch (deferred_note);
    if (! settings_fresh)
        read_parameters();
    settings_fresh = false;
    const auto& s = settings;

    const bool eight = s.bit8, mask = s.sync_sine;
    const bool fadeToSine = ! eight && frequency > 2500.0f;

    scan.set_frequency (frequency);
    scan.set_sine_needed (eight || mask || fadeToSine);
    lane_waiting = scan.begin_process (n, from != nullptr ? &from->scan : nullptr);
    began = true;
    return true;
}

ScanPhaseLane* OscBlock::take_phase_lane() noexcept
{
    if (! lane_waiting)
        return nullptr;
    lane_waiting = false;
    return scan.take_phase_lane();
}

bool OscBlock::take_pair_block (PipelinedHilbert::Block& pair) noexcept
{
    if (! began)
        return false;
    scan.shape_block();
    return scan.take_pair_block (pair);
}

bool OscBlock::take_warped_pair (WarpedHilbert::Block& pair) noexcept
{
    return began && scan.take_warped_pair (pair);
}

void OscBlock::end (StereoBuffer& io, int n) noexcept
{
    if (! began)
        return;
    began = false;
    lane_waiting = false;
    const auto& s = settings;
    const auto& wt = *table;

    const bool eight = s.bit8, mask = s.sync_sine;
    const float fade = std::clamp ((frequency - 2500.0f) / 2500.0f, 0.0f, 1.0f);
    const bool fadeToSine = ! eight && frequency > 2500.0f;

    ScanCoordinates coordinates;
    const float boost = scan.end_process (coordinates);
    const float* sine = scan.get_sine();

    pan_smoother.set_target (s.pan);

    // The richest level whose partials stay below Nyquist at the block's highest pitch (the
    // scanline's boost multiplies it); each step of blur reads one level duller. Above 48 kHz the
    // level is the one 48 kHz reads: partials above 24 kHz are heard by no one, and the drives,
    // sync folds and limiters after the oscillator would take them in and sound otherwise than at
    // 48 kHz (a drive's in-band level 20 dB down at 192 kHz).
    // Worked out again only when the table or the highest pitch changed (the rate changes only
    // with a prepare, which forgets it).
    // The level, like the contrast, is chosen once per grid cell, at its first piece, from the
    // boost the cell's end reads (the sync's ramp run on over the cell's later pieces): a cell the
    // host's blocks cut reads the level a whole cell reads.
    const bool continues_cell = piece_phase > 0 && piece_phase == piece_end;
    const int cell = piece_phase >= 0 ? kSubBlockSize - piece_phase : n;
    piece_end = piece_phase >= 0 ? (piece_phase + n) % kSubBlockSize : -1;
    piece_phase = -1;
    if (! continues_cell || clean_table != table.get())
    {
        const float cell_boost = n < cell ? scan.boost_ahead (cell - n) : boost;
        const float highest = frequency * boost_ratio.get (std::max (cell_boost, 0.0f), [] (float x) { return std::exp2 (x); });
        if (! (clean_table == table.get() && same_bits (highest, clean_hz)))
        {
            clean_value = wt.clean_level (highest, std::min (sample_rate, richest_band_rate));
            clean_table = table.get();
            clean_hz = highest;
        }
        cell_clean = clean_value;
        level_smoother.set_target (cell_clean + std::max (s.blur, 0.0f));
    }
    const float clean = cell_clean;

    // The contrast moves once per grid cell, over the whole cell at its first piece.
    contrast_smoother.set_target (s.contrast);
    if (! continues_cell)
        cell_contrast = contrast_smoother.next();
    const float g = cell_contrast;
    const int contrast_skip = continues_cell ? 0 : cell;
    const float D = std::max (0.0f, 2.0f - g);
    const float KE = contrast_scale.get (g, [] (float x) {
        const float tg = fast_tanh (x);
        const float K = tg != 0.0f ? 1.0f / tg : 0.0f;
        return K * (1.0f - std::max (0.0f, 2.0f - x));
    });

    n = std::min (n, kSubBlockSize);
    OscShape shape;
    shape.gain = g;
    shape.k = KE;
    shape.d = D;
    shape.eight = eight;
    shape.mask = mask;
    shape.fade_to_sine = fadeToSine;
    shape.fade = fade;

    // The usual block, its level and pan holding still: the coordinates, the read, the shape and
    // the add in one pass.
    const float* const data = wt.get_data();
    if (! level_smoother.is_smoothing() && ! pan_smoother.is_smoothing() && data != nullptr)
    {
        const WavetableLevelRead at { data, wt.get_frame_length(), wt.get_frames(), wt.get_levels(),
                                      std::max (level_smoother.get_target(), clean) };
        const float c = pan_smoother.get_target();
        read_shape_panned (coordinates, at, shape, sine, phases.data, frames.data, io.l, io.r, std::min (1.0f - c, 1.0f),
                           std::min (1.0f + c, 1.0f), n);
        contrast_smoother.skip (contrast_skip);
        return;
    }

    scan_coordinates (coordinates, phases.data, frames.data, n);
    float read[kSubBlockSize];
    if (level_smoother.is_smoothing())
    {
        // The glide's steps in a row, then the floor in vector lanes: the values of next() one by one.
        float levels[kSubBlockSize];
        level_smoother.next_block (levels, n);
        for (int i = 0; i < n; ++i)
            levels[i] = std::max (levels[i], clean); // a rising pitch never waits for the glide
        wt.get_samples_at (phases.data, frames.data, levels, read, n);
    }
    else
        wt.get_samples_at_level (phases.data, frames.data, std::max (level_smoother.get_target(), clean), read, n);

    if (pan_smoother.is_smoothing())
    {
        // The pan's steps in a row (the values of next() one by one), then the add in vector lanes.
        float y[kSubBlockSize], c[kSubBlockSize];
        shape_osc_block (shape, read, sine, y, n);
        pan_smoother.next_block (c, n);
        for (int i = 0; i < n; ++i)
        {
            io.l[i] += std::min (1.0f - c[i], 1.0f) * y[i];
            io.r[i] += std::min (1.0f + c[i], 1.0f) * y[i];
        }
    }
    else
    {
        const float c = pan_smoother.get_target();
        shape_osc_block_panned (shape, read, sine, io.l, io.r, std::min (1.0f - c, 1.0f), std::min (1.0f + c, 1.0f), n);
    }

    contrast_smoother.skip (contrast_skip);
}

void OscBlock::run_on (int n) noexcept
{
    if (table == nullptr || n <= 0)
        return;
    float phaseOut[kSubBlockSize], frameOut[kSubBlockSize];
    scan.keep_settings();
    scan.process (phaseOut, frameOut, std::min (n, kSubBlockSize));
}

//==============================================================================
TheOsc::TheOsc (ParamRegistry* registry, int voiceIndex, WavetableSlot* slot)
    : a (registry, voiceIndex, 0.0f, slot),
      b (registry, voiceIndex, -1.0f, slot),
      c (registry, voiceIndex, 1.0f, slot),
      osc2 (registry, voiceIndex),
      voice_index (voiceIndex)
{
    if (registry != nullptr)
        unison_param = registry->get_param (param_ids::unison);
}

void TheOsc::set_switches (const VoiceSwitches* s) noexcept
{
    for (auto* x : { &a, &b, &c })
        x->set_switches (s);
    osc2.set_switches (s);
}

void TheOsc::prepare (double rate)
{
    sample_rate = rate;
    for (auto* x : { &a, &b, &c })
        x->prepare (rate);
    osc2.prepare (rate);
    display.prepare (rate);
}

void TheOsc::set_reference (float a4) noexcept
{
    for (auto* x : { &a, &b, &c })
        x->reference = a4;
    osc2.set_reference (a4);
}

int TheOsc::read_unison() const noexcept
{
    float shared_choice = 0.0f;
    if (value_share != nullptr && voice_index >= 0 && value_share->read (VoiceValueShare::unison, shared_choice))
        return (int) shared_choice;
    return (int) unison_param->get_voice_modulated_value (voice_index);
}

float TheOsc::set_pitch (float note) noexcept
{
    if (unison_param != nullptr)
        unison = read_unison();
    // "UNI 2" plays B and C, "UNI 3" all three, "OFF" A alone.
    const bool playsA = unison != 1, playsOuter = unison == 1 || unison == 2;
    for (auto* x : { &b, &c })
        playsOuter ? x->set_pitch (note) : x->defer_pitch (note);
    playsA ? a.set_pitch (note) : a.defer_pitch (note);
    main_frequency = osc2.set_pitch (note);
    return main_frequency;
}

void TheOsc::keep_settings() noexcept
{
    unison_kept = true;
    const bool playsA = unison != 1, playsOuter = unison == 1 || unison == 2;
    if (playsA)
        a.keep_settings();
    if (playsOuter)
    {
        b.keep_settings();
        c.keep_settings();
    }
    osc2.keep_settings();
}

void TheOsc::start_note() noexcept
{
    for (auto* x : { &a, &b, &c })
        x->start_note();
    display.start_note();
    osc2.start_note();
}

void TheOsc::set_global_path (const float* x, const float* y) noexcept
{
    for (auto* block : { &a, &b, &c })
        block->get_scan().set_global_path (x, y);
}

void TheOsc::set_path (PathSlot* slot, const float* x, const float* y) noexcept
{
    for (auto* block : { &a, &b, &c })
    {
        block->get_scan().set_path_slot (slot);
        block->get_scan().set_global_path (x, y);
    }
}

void TheOsc::set_path_playback (bool on) noexcept
{
    for (auto* block : { &a, &b, &c })
        block->get_scan().path.set_enabled (on);
}

void TheOsc::process (StereoBuffer& io, int n) noexcept
{
    begin (n);
    end (io, n);
}

void TheOsc::run_on (int n) noexcept
{
    // The blocks the last block's unison choice played (its choice still stands).
    const bool playsA = unison != 1, playsOuter = unison == 1 || unison == 2;
    if (playsA)
        a.run_on (n);
    if (playsOuter)
    {
        b.run_on (n);
        c.run_on (n);
    }
}

void TheOsc::begin (int n, bool unison_read) noexcept
{
    if (unison_param != nullptr && ! unison_kept && ! unison_read)
        unison = read_unison();
    unison_kept = false;

    // The scanlines' settings do not depend on the block: the first block that plays reads them,
    // the others take them from it.
    switch (unison)
    {
        case 1:
        {
            const bool played = b.begin (n);
            c.begin (n, played ? &b : nullptr);
            break;
        }
        case 2:
        {
            const bool played = a.begin (n);
            b.begin (n, played ? &a : nullptr);
            c.begin (n, played ? &a : nullptr);
            break;
        }
        default: a.begin (n); break;
    }
}

void TheOsc::step_phases_together (TheOsc* const* oscs, int count, int n) noexcept
{
    ScanPhaseLane* group[scan_phase_group];
    int grouped = 0;
    for (int k = 0; k < count; ++k)
        for (auto* x : { &oscs[k]->a, &oscs[k]->b, &oscs[k]->c })
            if (auto* lane = x->take_phase_lane())
            {
                group[grouped++] = lane;
                if (grouped == scan_phase_group)
                {
                    step_scan_phases (group, grouped, n);
                    grouped = 0;
                }
            }
    if (grouped > 0)
        step_scan_phases (group, grouped, n);
}

void TheOsc::run_pairs_together (TheOsc* const* oscs, int count, int n) noexcept
{
    // A large chord goes in pieces of about three groups of eight (whole groups when every section
    // plays the same unison choice); a section adds three scanlines at most.
    constexpr int piece = 24;
    // At a rate other than 48 kHz the pairs run warped instead, four at a time in lanes.
    PipelinedHilbert::Block pairs[piece + 2];
    WarpedHilbert::Block warped[piece + 2];
    int taken = 0, warped_taken = 0;
    for (int k = 0; k < count; ++k)
    {
        for (auto* x : { &oscs[k]->a, &oscs[k]->b, &oscs[k]->c })
            if (x->take_pair_block (pairs[taken]))
                ++taken;
            else if (x->take_warped_pair (warped[warped_taken]))
                ++warped_taken;
        if (taken >= piece)
        {
            PipelinedHilbert::process_blocks (pairs, taken, n);
            taken = 0;
        }
        if (warped_taken >= piece)
        {
            WarpedHilbert::process_blocks (warped, warped_taken, n);
            warped_taken = 0;
        }
    }
    PipelinedHilbert::process_blocks (pairs, taken, n);
    WarpedHilbert::process_blocks (warped, warped_taken, n);
}

void TheOsc::end (StereoBuffer& io, int n) noexcept
{
    switch (unison)
    {
        case 1:
            b.end (io, n);
            display.feed (b.get_phases(), b.get_frames(), n);
            c.end (io, n);
            break;
        case 2:
            a.end (io, n);
            display.feed (a.get_phases(), a.get_frames(), n);
            b.end (io, n);
            c.end (io, n);
            Buffer::apply_gain (io.l, 0.707f, n);
            Buffer::apply_gain (io.r, 0.707f, n);
            break;
        default:
            a.end (io, n);
            display.feed (a.get_phases(), a.get_frames(), n);
            break;
    }
}

} // namespace tessaron
