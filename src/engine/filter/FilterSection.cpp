/*
 * Runs one voice's stereo sound through a fixed chain of switched stages, in place, one sub-block
 * at a time. A block first takes its place in the sample grid, then carries out any waiting note
 * start, reads its settings, and passes the audio through drive, cut filter, filter chain,
 * resonator, shift, chainsaw, second drive and DC blockers. Settings come from a reading that
 * several voices may share, and a voice reads again for itself only the values that may differ
 * between voices. The calls for two and four voices follow the same steps but share loops where
 * the stages concerned are fully on. A section must be prepared before it processes, and a grid
 * phase, where one is used, is set again before each call.
 */
#include "engine/filter/FilterSection.h"
#include "params/ParamIds.h"

#include "foundation/threads/ReleasePool.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// The inharm stage's shift in semitones over -12 (the exponent of two of its frequency ratio).
float inharm_exponent (float I, float F) noexcept
{
    return (-I - std::max (0.4f * I, 1.0f) * F) / 12.0f;
}

std::shared_ptr<ModalBank> publishable (std::shared_ptr<ModalBank> bank)
{
    // Replaced banks must die on the message thread, never where the audio side drops them.
    if (bank != nullptr)
        ReleasePool::add (bank);
    return bank;
}
} // namespace

// The stage callbacks below capture this, so the section must stay at one address for its whole
// life; the deleted copy operations keep it there.
FilterSection::FilterSection (ParamRegistry* registry, int voiceIndex)
    : voice_index (voiceIndex),
      own_reading (registry),
      inharm_switch (
          [this] (StereoBuffer& io, int n) { FrequencyShifter::process_pair (shifters[0], shifters[1], io.l, io.r, n); }),
      drive1_switch ([this] (StereoBuffer& io, int n) { drive1.process (io, n); }),
      cut_switch ([this] (StereoBuffer& io, int n) {
          const int mode = current_settings().cut_mode;
          // A mode outside 0 and 1 selects nothing here, and the selectors stay on the step they
          // had.
          if (mode >= 0 && mode <= 1)
              for (auto& s : cut_selectors)
                  s.select (mode);
          cut_selectors[0].process (io.l, n);
          cut_selectors[1].process (io.r, n);
      }),
      player (left_bank_slot, right_bank_slot),
      res_switch ([this] (StereoBuffer& io, int n) {
          // The gain comes before the player, so it drives the resonator's input and leaves the
          // dry copy alone. process_resonators_four repeats these steps without the switch; a
          // change here belongs there too.
          res_gain_smoother.set_target (current_settings().res_gain);
          apply_resonator_gain (res_gain_smoother, io.l, io.r, n, &res_gain_factor);
          player.process (io, n);
      }),
      chainsaw_switch ([this] (StereoBuffer& io, int n) { chainsaw_state.process (io, n); }),
      drive2_switch ([this] (StereoBuffer& io, int n) { drive2.process (io, n); })
{
    for (int c = 0; c < 2; ++c)
    {
        for (int mode = 0; mode < 2; ++mode)
        {
            // A pass-through biquad, allocated here so that cut_step can overwrite its five values
            // in place and never allocates while audio runs.
            cut_filters[c][mode].coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
            cut_filters[c][mode].reset();
            // Steps are added in mode order, so a step's index is the cut mode itself: 0 the
            // high-pass, 1 the notch.
            cut_selectors[c].add_step ([this, c, mode] (float* x, int n) { cut_step (c, mode, x, n); });
        }
    }

    left_bank_slot.publish_to_both (publishable (ModalBank::make_default()));
    right_bank_slot.publish_to_both (publishable (ModalBank::make_default()));

    if (registry != nullptr)
    {
        ParamLookup get (*registry);
        // The list is matched to the members of Params by position. They all have one type, so two
        // swapped entries would still compile and read each other's parameter.
        params = { get (param_ids::fil_on),          get (param_ids::fil_inharm_on),   get (param_ids::fil_drive_on),
                   get (param_ids::fil_cut_mode),    get (param_ids::fil_cutoff_a),    get (param_ids::fil_resonance_a),
                   get (param_ids::fil_type_a),      get (param_ids::fil_tracking),    get (param_ids::fil_cutoff_b),
                   get (param_ids::fil_resonance_b), get (param_ids::fil_chainsaw_on), get (param_ids::fil_drive_on_two),
                   get (param_ids::fil_first_fil_on) };

        // Every id is registered with the instrument's parameters; a registry without them
        // leaves the section on its settings.
        bound = get.all_found() && own_reading.read (voice_index, settings);
        jassert (bound);
    }
}

namespace
{
float voice_value (const std::shared_ptr<PluginParam>& p, int voice) noexcept
{
    return p->get_voice_modulated_value (voice);
}
int index_value (const std::shared_ptr<PluginParam>& p) noexcept
{
    // Rounded to the nearest, so a value that comes back as 1.9999 gives choice 2 where a plain
    // cast would give 1.
    return (int) std::lround (p->to_real (p->get_value01()));
}
} // namespace

// Reads straight from the parameters and not through the share, so a note start leaves the voices'
// shared reading as it was. The pointers are used unchecked: call it only when bound.
void FilterSection::read_reset_parameters() noexcept
{
    auto& p = params;
    auto& s = settings;
    const int v = voice_index;
    s.cut_mode = index_value (p.cut_mode);
    s.cutoff_a = voice_value (p.cutoff_a, v);
    s.resonance_a = voice_value (p.resonance_a, v);
    s.type_a = index_value (p.type_a);
    s.tracking = voice_value (p.tracking, v);
    s.cutoff_b = voice_value (p.cutoff_b, v);
    s.resonance_b = voice_value (p.resonance_b, v);
}

void FilterSection::read_parameters() noexcept
{
    if (! bound)
        return;
    // The section's own reading holds for one block only.
    if (share == &own_reading)
        own_reading.next_sub_block();
    // A shared reading is not renewed here. Its owner calls next_sub_block, and the first section
    // to read after that refreshes the values for the others.
    share->read (voice_index, settings);
}

void FilterSection::apply_resonator_gain (Smoother& gain, float* l, float* r, int n, LastResult* settled) noexcept
{
    // At -100 dB and below the factor is exactly zero, so the lowest setting is true silence and
    // not a factor of 0.00001. Above it, -20 dB gives 0.1 and 0 dB gives 1.
    auto factor_of = [] (float g) { return g <= -100.0f ? 0.0f : std::pow (10.0f, g / 20.0f); };
    if (! gain.is_smoothing())
    {
        // A settled gain needs one power per block, not one per sample (none while it holds).
        const float target = gain.get_target();
        const float factor = settled != nullptr ? settled->get (target, factor_of) : factor_of (target);
        Buffer::apply_gain (l, factor, n);
        Buffer::apply_gain (r, factor, n);
        return;
    }

    // A ramp that ends inside the block leaves the target's factor for the rest of it.
    for (int i = 0; i < n; ++i)
    {
        const float factor = factor_of (gain.next());
        l[i] *= factor;
        r[i] *= factor;
    }
}

float FilterSection::inharm_shift (float I, float F, float f0) noexcept
{
    // The shift in Hz that carries f0 to its new frequency: with I = 12 and F = 0 the exponent is
    // -1, so 440 Hz gives 440 * (0.5 - 1) = -220. set_inharm repeats this formula with a cached
    // power, so the two must change together.
    return f0 * (std::pow (2.0f, inharm_exponent (I, F)) - 1.0f);
}

void FilterSection::prepare (double rate)
{
    // A waiting start comes before the preparing, as it did.
    if (start_pending)
        finish_start();
    // Set only after the waiting start, whose reset limits filter A's cutoff by the rate the
    // section had until now.
    sample_rate = rate;
    for (auto& s : shifters)
        s.prepare (rate);
    for (auto* sw : { &inharm_switch, &drive1_switch, &cut_switch, &res_switch, &chainsaw_switch, &drive2_switch })
        sw->prepare (rate);
    drive1.prepare (rate);
    drive2.prepare (rate);
    // A set handed over earlier is kept; otherwise the section makes one. Either way it is
    // prepared again at the new rate, since run_drive uses it only where its rate equals the
    // section's.
    if (partners == nullptr)
        set_silent_partners (std::make_shared<SilentPartners>());
    partners->prepare (rate);
    for (auto& s : cut_selectors)
        s.prepare (rate);
    hpf_cutoff_smoother.prepare (rate);
    notch_cutoff_smoother.prepare (rate);
    chain.prepare (rate);
    player.prepare (rate);
    res_amount_smoother.prepare (rate);
    res_gain_smoother.prepare (rate);
    chainsaw_state.prepare (rate);
    for (auto& d : dc_blockers)
        d.prepare (rate);
    // Makes the next reset set the selectors again even if the cut mode is the one they had
    // before.
    cut_selectors_set = false;
    // Cleared here, so the first note's reset finds them clear.
    clear_memories();
}

// May come before or after prepare. Until a rate is known the set is only stored, and prepare
// readies it later. With a null set, run_drive sends the stage through its switch.
void FilterSection::set_silent_partners (std::shared_ptr<SilentPartners> set)
{
    partners = set;
    chain.set_silent_partners (std::move (set));
    if (partners != nullptr && sample_rate > 0.0)
        partners->prepare (sample_rate);
}

// Takes a snapshot and leaves the reset to finish_start. The new pitch holds at once, and a second
// start before the next block simply replaces the first. Without bound parameters the snapshot
// comes from settings as the caller left them.
void FilterSection::start_note (float noteHz) noexcept
{
    // The reset needs only its own settings: every block reads all of them before it uses any.
    if (bound)
        read_reset_parameters();
    set_note_frequency (noteHz);
    const auto& s = settings;
    // Keeps the new note's first piece from counting as a continuation of the old note's cell,
    // which would hold the old cutoffs.
    piece_end = -1;
    // Matched to PendingStart by position, pitch first and the two integers last; the floats in
    // between can be swapped without a compile error.
    pending = { noteHz, s.cutoff_a, s.resonance_a, s.tracking, s.cutoff_b, s.resonance_b, s.cut_mode, s.type_a };
    start_pending = true;
}

void FilterSection::finish_start() noexcept
{
    // A reset leaves a state made of its settings and the note alone, so carried out later it
    // leaves what it would have at the start; the settings and pitch set since are put back.
    start_pending = false;
    const float now = note_frequency;
    // The whole struct is saved, though only the eight pending values matter to the reset, so
    // whatever was set since the start comes back in one assignment.
    const Settings current = settings;
    auto& s = settings;
    s.cutoff_a = pending.cutoff_a;
    s.resonance_a = pending.resonance_a;
    s.tracking = pending.tracking;
    s.cutoff_b = pending.cutoff_b;
    s.resonance_b = pending.resonance_b;
    s.cut_mode = pending.cut_mode;
    s.type_a = pending.type_a;
    // The pitch goes in before the reset because reset_chain starts the filters from
    // note_frequency, and the player holds a copy of it too.
    set_note_frequency (pending.hz);
    reset_now();
    settings = current;
    set_note_frequency (now);
}

// The pitch lives in three places: here for the cut filter, the shift and the chainsaw, and in the
// chain and the player. Set it only through this method, or they drift apart.
void FilterSection::set_note_frequency (float hz) noexcept
{
    note_frequency = hz;
    chain.set_note_frequency (hz);
    player.set_note_frequency (hz);
}

void FilterSection::set_left_modal_bank (std::shared_ptr<ModalBank> bank)
{
    left_bank_slot.store (publishable (std::move (bank)));
}

void FilterSection::set_right_modal_bank (std::shared_ptr<ModalBank> bank)
{
    right_bank_slot.store (publishable (std::move (bank)));
}

float FilterSection::limited_cutoff_a() const noexcept
{
    // At 44.1 kHz half the rate is 22050 Hz, and the default cutoff of 22000 lies almost on it, so
    // it becomes 20000 there. At 48 kHz it stays 22000.
    return sample_rate <= 44100.0 ? std::min (settings.cutoff_a, 20000.0f) : settings.cutoff_a;
}

void FilterSection::reset_chain() noexcept
{
    const auto& s = settings;
    // Started where the first block takes it, so the note does not open on a ramp.
    chain.reset (note_frequency, s.tracking > 0.5f, limited_cutoff_a(), s.resonance_a, s.cutoff_b, s.resonance_b);
}

// Covers just the stages whose cleared state is the same for any settings. The filter chain and
// the player are left out because reset_now resets them each time.
void FilterSection::clear_memories() noexcept
{
    for (auto* sw : { &inharm_switch, &drive1_switch, &cut_switch, &res_switch, &chainsaw_switch, &drive2_switch })
        sw->set_jump();
    for (auto* sm : { &hpf_cutoff_smoother, &notch_cutoff_smoother, &res_amount_smoother, &res_gain_smoother })
        sm->set_jump();

    for (auto& s : shifters)
        s.reset();
    drive1.reset();
    drive2.reset();

    for (auto& channel : cut_filters)
        for (auto& f : channel)
            f.reset();

    std::fill (dry_left.data, dry_left.data + dry_left.size, 0.0f);
    std::fill (dry_right.data, dry_right.data + dry_right.size, 0.0f);
    chainsaw_state.reset();
    for (auto& d : dc_blockers)
        d.reset();
    // Records that the memories are clear, so a reset with no block in between can skip this work.
    // begin_block sets it again.
    processed = false;
}

// Works from settings as they stand and does not read the parameters, unlike start_note, which
// reads what it needs first.
void FilterSection::reset() noexcept
{
    // A reset now takes the place of one a start left waiting.
    start_pending = false;
    piece_end = -1;
    reset_now();
}

void FilterSection::reset_now() noexcept
{
    // Only processing changes these memories: unprocessed since their last clearing, they are
    // as clearing leaves them.
    const bool moved = processed;
    // The flag was copied beforehand because clear_memories sets processed to false, and the
    // selector test below still needs the old answer.
    if (moved)
        clear_memories();

    // Selectors that have not processed since they were last set to this mode are as setting
    // it again would leave them.
    if (moved || ! cut_selectors_set || settings.cut_mode != cut_selectors_mode)
    {
        for (auto& s : cut_selectors)
            s.set_now (settings.cut_mode);
        cut_selectors_mode = settings.cut_mode;
        cut_selectors_set = true;
    }

    // The model is chosen before reset_chain, so the chain is reset with the note's own model in
    // place.
    chain.set_model_index (settings.type_a);
    reset_chain();
    player.reset();
}

void FilterSection::cut_step (int channel, int mode, float* x, int n) noexcept
{
    auto& smoother = mode == 0 ? hpf_cutoff_smoother : notch_cutoff_smoother;
    // The cutoff is drawn at the first piece of a cell and kept per channel and mode. Later pieces
    // reuse it, so the coefficients do not depend on how the cell was cut, unless pitch or
    // tracking changes.
    if (! piece_continues)
        cut_cutoffs[channel][mode] = smoother.next();
    float c = cut_cutoffs[channel][mode];
    // The cutoff follows the pitch in proportion, with 260 Hz as the neutral point: at 520 Hz a
    // cutoff of 1000 becomes 2000.
    if (settings.hpf_tracking)
        c *= note_frequency / 260.0f;
    // Limited after the tracking, which can push it out of range: 15000 at a 520 Hz note would be
    // 30000. At 44.1 kHz the upper limit also keeps the tangent's argument below pi / 2, where it
    // has its pole.
    c = std::clamp (c, 20.0f, 20000.0f);

    // The bilinear transform's frequency warping: K is 1 when the cutoff is a quarter of the
    // sample rate and shrinks with lower cutoffs. Done in double, as K2 becomes very small near 20
    // Hz.
    const double K = std::tan (juce::MathConstants<double>::pi * c / sample_rate);
    const double K2 = K * K;
    // The array holds b0, b1, b2, a1, a2, already divided by a0. Writing into it changes the
    // response and leaves the filter's memory alone, so the sound runs on across a cutoff change.
    auto* coeffs = cut_filters[channel][mode].coefficients->getRawCoefficients();

    if (mode == 0)
    {
        // Second-order Butterworth high-pass. For K = 1, D is 3.414 and the values are 0.293,
        // -0.586, 0.293, 0 and 0.172. The three b values sum to zero, so a constant input is
        // removed.
        const double D = 1.0 + std::sqrt (2.0) * K + K2;
        coeffs[0] = (float) (1.0 / D);
        coeffs[1] = (float) (-2.0 / D);
        coeffs[2] = (float) (1.0 / D);
        coeffs[3] = (float) (2.0 * (K2 - 1.0) / D);
        coeffs[4] = (float) ((1.0 - std::sqrt (2.0) * K + K2) / D);
    }
    else
    {
        constexpr double Q = 0.7071067811865475;
        // b1 equals a1 and b0 equals b2 in this notch, so each pair is computed once. For K = 1, D
        // is 3.414 and the values are 0.586, 0, 0.586, 0 and 0.172, with unity gain at DC.
        const double D = K2 + K / Q + 1.0;
        coeffs[0] = coeffs[2] = (float) ((1.0 + K2) / D);
        coeffs[1] = coeffs[3] = (float) (2.0 * (K2 - 1.0) / D);
        coeffs[4] = (float) ((K2 - K / Q + 1.0) / D);
    }

    // The guard against denormals where the call ends its grid cell, wherever the host's blocks
    // cut the cell.
    auto& filter = cut_filters[channel][mode];
    // Run sample by sample because the filter's own block call would snap its state to zero at the
    // end of each call, and so at each cut.
    for (int i = 0; i < n; ++i)
        x[i] = filter.processSample (x[i]);
    if (piece_ends_cell)
        filter.snapToZero();
}

// With cells of 32, a call at phase 0 with n = 10 opens a cell of length 32 and ends at 10. A call
// at phase 10 with n = 22 then continues it and ends at 0, which closes the cell. A piece at phase
// 10 right after a note start opens a cell of the remaining 22. A piece must not reach past its
// cell's end.
void FilterSection::open_piece (int n) noexcept
{
    // Must be worked out before piece_end is overwritten, since it compares this call's phase with
    // the end of the last one.
    piece_continues = piece_phase > 0 && piece_phase == piece_end;
    piece_cell_length = piece_phase >= 0 ? kSubBlockSize - piece_phase : n;
    piece_end = piece_phase >= 0 ? (piece_phase + n) % kSubBlockSize : -1;
    // A call outside the grid counts as a cell of its own.
    const bool ends_cell = piece_end <= 0;
    piece_ends_cell = ends_cell;
    // The phase is good for one call. If the caller does not set it again, the next call is a cell
    // of its own.
    piece_phase = -1;
    chain.set_piece (piece_continues, piece_continues ? 0 : piece_cell_length, ends_cell);
    drive1.set_ends_cell (ends_cell);
    drive2.set_ends_cell (ends_cell);
    for (auto& shifter : shifters)
        shifter.set_ends_cell (ends_cell);
    chainsaw_state.set_ends_cell (ends_cell);
}

// n must not exceed kSubBlockSize, the length of the dry buffers. open_piece comes first because
// the stages need to know whether this call opens or ends a cell.
void FilterSection::process (StereoBuffer& io, int n) noexcept
{
    open_piece (n);
    begin_block();
    run_drive (drive1_switch, drive1, io, n);
    process_front (io, n);
    chain.process (io, n);
    process_back (io, n);
    run_drive (drive2_switch, drive2, io, n);
    DCBlocker::process_pair (dc_blockers[0], dc_blockers[1], io.l, io.r, n);
}

// other must be a different section, since the paired loops advance both sections' states side by
// side.
void FilterSection::process_two (FilterSection& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    open_piece (n);
    other.open_piece (n);
    begin_block();
    other.begin_block();
    run_drives (drive1_switch, drive1, other.drive1_switch, other.drive1, io, otherIo, n);
    process_front (io, n);
    other.process_front (otherIo, n);
    chain.process_two (other.chain, io, otherIo, n);
    process_back_two (other, io, otherIo, n);
    run_drives (drive2_switch, drive2, other.drive2_switch, other.drive2, io, otherIo, n);
    // Blockers and channels are matched by index: left and right of this voice, then left and
    // right of the other. Each blocker must keep its own channel, as its memory belongs to that
    // signal.
    DCBlocker* const blockers[4] = { &dc_blockers[0], &dc_blockers[1], &other.dc_blockers[0], &other.dc_blockers[1] };
    float* const channels[4] = { io.l, io.r, otherIo.l, otherIo.r };
    DCBlocker::process_four (blockers, channels, n);
}

void FilterSection::process_four (FilterSection* const (&sections)[4], StereoBuffer* const (&io)[4], int n) noexcept
{
    auto& a = *sections[0];
    auto& b = *sections[1];
    auto& c = *sections[2];
    auto& d = *sections[3];
    // Each section is opened and has its settings read before any audio runs, so the shared loops
    // below find all four voices' switches and drives set.
    for (auto* s : sections)
    {
        s->open_piece (n);
        s->begin_block();
    }
    run_drives (a.drive1_switch, a.drive1, b.drive1_switch, b.drive1, *io[0], *io[1], n);
    run_drives (c.drive1_switch, c.drive1, d.drive1_switch, d.drive1, *io[2], *io[3], n);
    for (int v = 0; v < 4; ++v)
        sections[v]->process_front (*io[v], n);
    FilterChain* const chains[4] = { &a.chain, &b.chain, &c.chain, &d.chain };
    FilterChain::process_four (chains, io, n);
    process_resonators_four (sections, io, n);
    // The remaining stages run in pairs, voices 0 and 1 and then 2 and 3, with four channels to a
    // pair.
    for (int v = 0; v < 4; v += 2)
    {
        auto& first = *sections[v];
        auto& second = *sections[v + 1];
        first.process_shifts_two (second, *io[v], *io[v + 1], n);
        run_drives (first.drive2_switch, first.drive2, second.drive2_switch, second.drive2, *io[v], *io[v + 1], n);
        DCBlocker* const blockers[4] = { &first.dc_blockers[0], &first.dc_blockers[1], &second.dc_blockers[0],
                                         &second.dc_blockers[1] };
        float* const channels[4] = { io[v]->l, io[v]->r, io[v + 1]->l, io[v + 1]->r };
        DCBlocker::process_four (blockers, channels, n);
    }
}

void FilterSection::run_drives (SwitchableStage& switchA, DriveStage& a, SwitchableStage& switchB, DriveStage& b,
                                StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    // Both fully on, the stages run alone (no crossfade), so their oversamplers can share a loop.
    if (switchA.is_fully_on() && switchB.is_fully_on())
    {
        a.process_two (b, io, otherIo, n);
        return;
    }
    // With either stage off or fading, both go through their switches.
    switchA.process (io, n);
    switchB.process (otherIo, n);
}

void FilterSection::run_drive (SwitchableStage& s, DriveStage& drive, StereoBuffer& io, int n) noexcept
{
    // The set may be shared with other voices and prepared by them, so its rate is checked before
    // use. If it differs, or there is no set, the stage runs through its switch without a partner.
    if (s.is_fully_on() && partners != nullptr && partners->get_sample_rate() == sample_rate)
        drive.process_beside (partners->drive, partners->io, io, n);
    else
        s.process (io, n);
}

void FilterSection::begin_block() noexcept
{
    // Comes before the settings are read: finish_start puts back the settings it found, which
    // would undo nothing here but must not mix with the new block's values.
    if (start_pending)
        finish_start();
    // Set only after the waiting start, whose reset uses this flag to learn whether earlier blocks
    // left anything to clear.
    processed = true;
    // The request to keep the settings is used up here, so it covers a single block.
    if (settings_kept)
        settings_kept = false;
    else
        read_parameters();
    const auto& s = settings;

    // 1. Drive 1, and drive 2's settings, which nothing before it changes
    drive1_switch.set_on (s.drive_on);
    drive1.type = s.drive_type;
    drive1.set_amount (s.drive);
    drive2_switch.set_on (s.drive_on_two);
    drive2.type = s.drive_type_two;
    drive2.set_amount (s.drive_two);
}

void FilterSection::process_front (StereoBuffer& io, int n) noexcept
{
    const auto& s = settings;

    // 2. Cut filter
    hpf_cutoff_smoother.set_target (s.hpf_cutoff);
    notch_cutoff_smoother.set_target (s.notch_cutoff);
    // The smoothers move on by a whole cell at its first piece, and cut_step then draws the value
    // that the cell holds. This must follow set_target and precede cut_switch. It happens with the
    // cut filter off as well, so the ramps keep time.
    if (! piece_continues)
    {
        hpf_cutoff_smoother.skip (piece_cell_length);
        notch_cutoff_smoother.skip (piece_cell_length);
    }
    cut_switch.set_on (s.hpf_on);
    cut_switch.process (io, n);

    // 3. Filters A and B
    chain.set_a_on (s.a_on);
    chain.set_cutoff_a (limited_cutoff_a());
    chain.set_resonance_a (s.resonance_a);
    chain.set_tracking (s.tracking != 0.0f);
    chain.set_model_index (s.type_a);
    chain.set_cutoff_b (s.cutoff_b);
    chain.set_resonance_b (s.resonance_b);
    chain.set_b_on (s.b_on);
    chain.set_serial (s.serial);
    chain.set_linked (s.linked);
}

void FilterSection::process_resonator (StereoBuffer& io, int n) noexcept
{
    open_resonator (io, n);
    res_switch.process (io, n);
    mix_resonator (io, n);
}

// Belongs after the chain, whose latency it publishes, and before the resonator, which overwrites
// io and would spoil the dry copy.
void FilterSection::open_resonator (StereoBuffer& io, int n) noexcept
{
    const auto& s = settings;
    // Atomic because get_latency_samples may ask from another thread. Relaxed order is enough, as
    // no other data is passed along with this number.
    chain_latency.store (chain.get_latency_samples(), std::memory_order_relaxed);

    // 4. Dry copy for the resonator's blend
    Buffer::copy_from (dry_left.data, io.l, n);
    Buffer::copy_from (dry_right.data, io.r, n);

    // 5. Resonator (run by the caller)
    res_amount_smoother.set_target (s.res_amount);
    player.transpose = s.res_trans;
    player.set_resonance (s.res_reso);
    res_switch.set_on (s.res_on);
}

void FilterSection::process_resonators_four (FilterSection* const (&sections)[4], StereoBuffer* const (&io)[4], int n) noexcept
{
    bool alone = true;
    for (int v = 0; v < 4; ++v)
    {
        sections[v]->open_resonator (*io[v], n);
        // Asked after open_resonator, which sets the switch. Opening stands on its own line so
        // that a voice already found not alone cannot cut it short for the next ones.
        alone = alone && sections[v]->res_switch.is_fully_on();
    }
    // All four fully on, each switch would run its step alone: the step's input gain voice by
    // voice, then the four players together.
    if (alone)
    {
        // The same two steps as the resonator switch's callback, taken apart so that the players
        // can run together.
        for (int v = 0; v < 4; ++v)
        {
            auto& s = *sections[v];
            s.res_gain_smoother.set_target (s.current_settings().res_gain);
            apply_resonator_gain (s.res_gain_smoother, io[v]->l, io[v]->r, n, &s.res_gain_factor);
        }
        ModalBankPlayer* const players[4] = { &sections[0]->player, &sections[1]->player, &sections[2]->player,
                                              &sections[3]->player };
        ModalBankPlayer::process_four (players, io, n);
    }
    else
        for (int v = 0; v < 4; ++v)
            sections[v]->res_switch.process (*io[v], n);
    for (int v = 0; v < 4; ++v)
        sections[v]->mix_resonator (*io[v], n);
}

void FilterSection::mix_resonator (StereoBuffer& io, int n) noexcept
{
    // 6. Resonator amount
    if (res_amount_smoother.is_smoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            // One step of the ramp serves both channels, so the stereo balance holds while the
            // amount moves. With a = 0.25, a dry sample of 1 and a wet one of 0.2 give 0.75 + 0.05
            // = 0.8.
            const float a = res_amount_smoother.next();
            io.l[i] = (1.0f - a) * dry_left.data[i] + a * io.l[i];
            io.r[i] = (1.0f - a) * dry_right.data[i] + a * io.r[i];
        }
    }
    else
    {
        // A settled amount is its target all block long: (1 - a) dry + a wet, in vector lanes.
        const float a = res_amount_smoother.get_target();
        Buffer::mix (io.l, dry_left.data, io.l, 1.0f - a, a, n);
        Buffer::mix (io.r, dry_right.data, io.r, 1.0f - a, a, n);
    }
}

void FilterSection::set_inharm() noexcept
{
    const auto& s = settings;
    // inharm_shift's arithmetic, its power found again only when its exponent changes.
    const float exponent = inharm_exponent (s.inharm, s.inharm_fine);
    // The pitch stays outside the cached power, so a gliding note costs one multiplication per
    // block and no new power.
    const float shift = note_frequency * (inharm_power.get (exponent, [] (float e) { return std::pow (2.0f, e); }) - 1.0f);
    for (auto& sh : shifters)
        sh.set (shift, 1.0f);
    inharm_switch.set_on (s.inharm_on);
}

// Runs every block whether or not the stage is on, so that when it is switched on it already has
// the current pitch and amount.
void FilterSection::set_chainsaw() noexcept
{
    const auto& s = settings;
    const bool sawB = s.chainsaw_mode == 1;
    chainsaw_state.set (s.chainsaw * 0.5f, sawB ? 0.93f : 0.0f, note_frequency, 0.0f, sawB ? 0.227f : 0.0f, s.chainsaw);
    chainsaw_switch.set_on (s.chainsaw_on);
}

// Used for a lone voice. process_shifts_two carries the same shift and chainsaw steps for pairs,
// so a change in their order has to be made in both.
void FilterSection::process_back (StereoBuffer& io, int n) noexcept
{
    process_resonator (io, n);
    // 7. Inharm
    set_inharm();
    inharm_switch.process (io, n);
    // 8. Chainsaw
    set_chainsaw();
    chainsaw_switch.process (io, n);
    // 9. Drive 2 and 10. the DC blockers follow (process, process_two)
}

void FilterSection::process_back_two (FilterSection& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    process_resonator (io, n);
    other.process_resonator (otherIo, n);
    process_shifts_two (other, io, otherIo, n);
}

void FilterSection::process_shifts_two (FilterSection& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    float* const channels[4] = { io.l, io.r, otherIo.l, otherIo.r };

    // Both stages fully on run alone (no crossfade), so the two voices can share their loops.
    set_inharm();
    other.set_inharm();
    // is_fully_on is asked after set_inharm, which gives the switch this block's state. If one
    // voice is off or fading, both go through their switches, and the chainsaw is decided
    // separately below.
    if (inharm_switch.is_fully_on() && other.inharm_switch.is_fully_on())
        FrequencyShifter::process_four ({ &shifters[0], &shifters[1], &other.shifters[0], &other.shifters[1] }, channels, n);
    else
    {
        inharm_switch.process (io, n);
        other.inharm_switch.process (otherIo, n);
    }

    set_chainsaw();
    other.set_chainsaw();
    if (chainsaw_switch.is_fully_on() && other.chainsaw_switch.is_fully_on())
        chainsaw_state.process_two (other.chainsaw_state, io, otherIo, n);
    else
    {
        chainsaw_switch.process (io, n);
        other.chainsaw_switch.process (otherIo, n);
    }
}

// The stages run one after another, so their delays add up. A stage counts as soon as its switch
// is on, even while it is still fading. Without bound parameters the chain's part is what the last
// block stored, and 0 before the first block.
int FilterSection::get_latency_samples() const noexcept
{
    // Bound sections read the switches from the parameters, which any thread may read.
    auto on = [this] (const std::shared_ptr<PluginParam>& p, bool fallback) { return bound ? p->get_bool() : fallback; };
    const auto& s = settings;

    // With the whole section off nothing is added, whatever the switches of its stages say.
    if (! on (params.on, s.on))
        return 0;

    // A bound section's model is the parameter's, so a host that asks right after a prepare or a
    // change reads what the next block plays, not what the last block played.
    int latency = bound ? chain.get_latency_samples_for (params.a_on->get_bool(), index_value (params.type_a))
                        : chain_latency.load (std::memory_order_relaxed);
    if (on (params.drive_on, s.drive_on))
        latency += drive1.get_latency_samples();
    if (on (params.inharm_on, s.inharm_on))
        latency += FrequencyShifter::latency_samples;
    if (on (params.chainsaw_on, s.chainsaw_on))
        latency += OrbModState::latency_samples;
    if (on (params.drive_on_two, s.drive_on_two))
        latency += drive2.get_latency_samples();
    return latency;
}

//==============================================================================
FilterSettingsShare::FilterSettingsShare (ParamRegistry* registry)
{
    // bound stays false, and read then returns false without touching the caller's settings.
    if (registry == nullptr)
        return;
    ParamLookup get (*registry);
    // A row's place in this table, with the indices counted on after it, is its bit number in
    // varying: inharm is bit 0, cutoff_a bit 5 and drive_type bit 15.
    const std::pair<const char*, float S::*> values[] {
        { param_ids::fil_inharm, &S::inharm },
        { param_ids::fil_inharm_fine, &S::inharm_fine },
        { param_ids::fil_drive, &S::drive },
        { param_ids::fil_hpf_cutoff, &S::hpf_cutoff },
        { param_ids::fil_notch_cutoff, &S::notch_cutoff },
        { param_ids::fil_cutoff_a, &S::cutoff_a },
        { param_ids::fil_resonance_a, &S::resonance_a },
        { param_ids::fil_tracking, &S::tracking },
        { param_ids::fil_cutoff_b, &S::cutoff_b },
        { param_ids::fil_resonance_b, &S::resonance_b },
        { param_ids::fil_res_trans, &S::res_trans },
        { param_ids::fil_res_reso, &S::res_reso },
        { param_ids::fil_res_amount, &S::res_amount },
        { param_ids::fil_chainsaw, &S::chainsaw },
        { param_ids::fil_drive_two, &S::drive_two },
    };
    const std::pair<const char*, int S::*> indices[] {
        { param_ids::fil_drive_type, &S::drive_type },
        { param_ids::fil_chainsaw_mode, &S::chainsaw_mode },
        { param_ids::fil_drive_type_two, &S::drive_type_two },
    };
    // 15 values and 3 indices fill all 18 slots, so a reading with all bits set meets no empty
    // field. The bits live in a uint32_t and the full mask is built with a shift by the count, so
    // the count must stay below 32.
    static_assert (std::size (values) + std::size (indices) == voice_field_count, "every voice field");
    int i = 0;
    // Each field gets one member pointer and a null for the other kind; read_voice_fields picks
    // the type by testing value.
    for (const auto& [id, member] : values)
        fields[i++] = { get (id), member, nullptr };
    for (const auto& [id, member] : indices)
        fields[i++] = { get (id), nullptr, member };

    // A row too many does not compile, but a row too few does and leaves null entries for the loop
    // below, so switch_count must follow the table.
    const std::pair<const char*, bool S::*> bools[switch_count] {
        { param_ids::fil_on, &S::on },
        { param_ids::fil_inharm_on, &S::inharm_on },
        { param_ids::fil_drive_on, &S::drive_on },
        { param_ids::fil_hpf_tracking, &S::hpf_tracking },
        { param_ids::fil_hpf_on, &S::hpf_on },
        { param_ids::fil_first_fil_on, &S::a_on },
        { param_ids::fil_second_fil_on, &S::b_on },
        { param_ids::fil_is_serial, &S::serial },
        { param_ids::fil_is_linked, &S::linked },
        { param_ids::fil_res_on, &S::res_on },
        { param_ids::fil_chainsaw_on, &S::chainsaw_on },
        { param_ids::fil_drive_on_two, &S::drive_on_two },
    };
    for (int k = 0; k < switch_count; ++k)
        switches[k] = { get (bools[k].first), bools[k].second };
    cut_mode = get (param_ids::fil_cut_mode);
    type_a = get (param_ids::fil_type_a);
    res_gain = get (param_ids::fil_res_gain);
    bound = get.all_found();
    // Taken from the first field and used as the voice limit for all of them.
    if (bound)
        voices = fields[0].param->offsets.get_num_voices();
}

void FilterSettingsShare::read_voice_fields (int voice, uint32_t which, S& out) const noexcept
{
    // Visits only the set bits, lowest first, clearing one each time: 1010 in binary reads field
    // 1, then field 3, then stops. The loop test also keeps zero away from __builtin_ctz, whose
    // result is undefined for it.
    for (; which != 0; which &= which - 1)
    {
        const auto& f = fields[__builtin_ctz (which)];
        const float v = f.param->get_voice_modulated_value (voice);
        // An index is cut toward zero, so a modulated 1.9 gives 1, unlike index_value, which
        // rounds.
        if (f.value != nullptr)
            out.*(f.value) = v;
        else
            out.*(f.index) = (int) v;
    }
}

void FilterSettingsShare::read_common() noexcept
{
    // Taken before the parameters' flags: an offset that appears after this reading shows in
    // the count at the next voice's reading, which then reads everything again.
    offsets_seen = ModValueOffsets::first_offsets_seen();
    // Rebuilt from nothing at each common reading. If cutoff_a alone may have offsets, varying
    // becomes 1 << 5 = 32, and each later voice reads one parameter in place of 18.
    varying = 0;
    for (int i = 0; i < voice_field_count; ++i)
        if (fields[i].param->offsets.may_have_voice_offsets())
            varying |= 1u << i;
    // With every voice's offset at zero any voice reads the same value; voice 0 stands for all.
    read_voice_fields (0, (1u << voice_field_count) - 1, common);
    for (const auto& s : switches)
        common.*(s.member) = s.param->get_bool();
    common.cut_mode = index_value (cut_mode);
    common.type_a = index_value (type_a);
    fresh = true;
}

// May rewrite the common values and takes no lock, so sections that share this object must read
// from one thread at a time.
bool FilterSettingsShare::read (int voice, S& out) noexcept
{
    if (! bound)
        return false;
    // Reads everything again after next_sub_block, or when the count of first offsets has moved,
    // as varying may then lack a parameter that now differs between voices.
    if (! fresh || offsets_seen != ModValueOffsets::first_offsets_seen())
        read_common();
    out = common;
    // The global modulation may move inside a sub-block (the pieces between note events).
    out.res_gain = res_gain->get_modulated_value();
    // The offsets cover voices 0 up to voices - 1. For any other number, such as -1, voice 0's
    // values cannot stand in, so the mask takes in all 18 fields.
    const bool own_offsets = voice >= 0 && voice < voices;
    read_voice_fields (voice, own_offsets ? varying : (1u << voice_field_count) - 1, out);
    return true;
}

juce::String get_modal_bank_name (const FilterSection& section)
{
    const auto bank = section.left_bank_slot.load();
    // An empty slot gives an empty name.
    return bank != nullptr ? ModalBank::from_var (bank->to_var())->get_name() : juce::String();
}

} // namespace tessaron
