#include "engine/TheVoice.h"
#include "params/ParamIds.h"

#include "dsp/core/BusMixKernel.h"
#include "dsp/core/Decibels.h"
#include "engine/midi/MtsEsp.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaron
{

TheVoice::TheVoice (SynthShared& s, int voiceIndex)
    : Voice (s),
      osc (s.params, voiceIndex, s.wavetable != nullptr ? s.wavetable : &own_slot),
      filter (s.params, voiceIndex),
      stages (s.params),
      own_switches (s.params, s.fx1_on)
{
    index = voiceIndex;
    osc.set_display (s.scan_data);
    if (s.params != nullptr)
    {
        ParamLookup get (*s.params);
        params = { get (param_ids::osc_gain), get (param_ids::osc_trans), get (param_ids::osc_oct), get (param_ids::o2_mix) };
    }
    for (auto* m : { &main_left, &main_right, &fx_left, &fx_right })
        m->set_ramp_seconds (0.01f);
    gain.set_ramp_seconds (0.005f);
}

TheVoice::~TheVoice() = default;

float TheVoice::voice_value (const std::shared_ptr<PluginParam>& p, float fallback) const noexcept
{
    return p != nullptr ? p->get_voice_modulated_value (index) : fallback;
}

void TheVoice::use_switches (const VoiceSwitches* s) noexcept
{
    switches = s;
    osc.set_switches (s);
    stages.set_switches (s);
}

float TheVoice::own_gain_target() const noexcept
{
    return gain_of_db.get (voice_value (params.osc_gain, 0.0f), db_to_gain);
}

float TheVoice::own_transposition() const noexcept
{
    const auto whole = [] (float x) { return std::round (x); };
    const float o = octave_steps.get (voice_value (params.osc_oct, 0.0f), whole);
    const float t = semitone_steps.get (voice_value (params.osc_trans, 0.0f), whole);
    return 12.0f * o + t;
}

float TheVoice::pitch_to_frequency (float note) const noexcept
{
    const float a4 = shared.a4_frequency;
    std::uint32_t note_bits, a4_bits;
    std::memcpy (&note_bits, &note, sizeof note_bits);
    std::memcpy (&a4_bits, &a4, sizeof a4_bits);
    auto& m = frequency_memo;
    if (! m.valid || note_bits != m.note_bits || a4_bits != m.a4_bits)
    {
        m.frequency = std::exp2 ((note - 69.0f) / 12.0f) * a4;
        m.note_bits = note_bits;
        m.a4_bits = a4_bits;
        m.valid = true;
    }
    return m.frequency;
}

void TheVoice::set_reference_frequency() noexcept
{
    osc.set_reference (shared.a4_frequency);
}

void TheVoice::prepare (double rate)
{
    sample_rate = rate;
    envelope.sample_rate = rate;
    osc.prepare (rate);
    set_reference_frequency();
    stages.prepare (rate);
    filter.prepare (rate);
    for (auto* m : { &main_left, &main_right, &fx_left, &fx_right, &envelope_amount, &gain, &kill_fade })
    {
        m->prepare (rate);
        m->set_jump();
    }
    sends_aimed = -1;
    filter_fade.prepare (rate);
}

void TheVoice::kill()
{
    if (state.load() == free)
    {
        killed.exchange (true);
        reset();
        return;
    }
    // A sounding voice fades out over a few milliseconds rather than stopping on a click.
    if (! killed.exchange (true))
    {
        envelope.fast_release();
        kill_fade.current = kill_fade.target = 1.0f;
        kill_fade.steps_left = 0;
        kill_fade.jump = false;
        kill_fade.set_target (0.0f);
    }
}

void TheVoice::reset()
{
    clear_note();
    state.exchange (free);
    killed.exchange (false);
    stages.reset();
}

void TheVoice::release_display_slot()
{
    osc.stop_display();
}

void TheVoice::on_note_cleared()
{
    // A voice whose note ended while it faded out is free for the next note.
    killed.exchange (false);
}

void TheVoice::start_note()
{
    auto* tuning = shared.tuning;
    if (tuning != nullptr && tuning->is_active() && tuning->should_filter_note (getCurrentlyPlayingNote()))
    {
        mts_filtered = true;
        return;
    }
    mts_filtered = false;
    for (auto* m : { &main_left, &main_right, &fx_left, &fx_right, &envelope_amount, &filter_fade })
        m->set_jump();
    sends_aimed = -1;

    const float g = gain_target();
    gain.current = gain.target = g;
    gain.steps_left = 0;
    gain.jump = false;

    update_sends();
    on_pitch_changed();

    const float p = update_pitch (true);
    osc.start_note();

    if (mono != nullptr && ! mono->may_render (index))
        return;

    const float f = pitch_to_frequency (p);
    stages.start_note (f);
    filter.start_note (f);

    preroll_pending = true;
    if (! defer_preroll || mono_on())
        run_preroll();
}

// The pre-roll plays at one moment: its later blocks keep the oscillators' settings the first read.
void TheVoice::run_preroll() noexcept
{
    if (! preroll_pending)
        return;
    preroll_pending = false;
    for (int done = 0; done < preroll_length; done += kSubBlockSize)
    {
        if (done > 0)
            osc.keep_settings();
        preroll.clear (kSubBlockSize);
        render_sources (preroll, kSubBlockSize);
    }
}

void TheVoice::run_prerolls (TheVoice& a, TheVoice& b) noexcept
{
    if (! a.preroll_pending || ! b.preroll_pending || &a == &b)
    {
        a.run_preroll();
        b.run_preroll();
        return;
    }
    a.preroll_pending = b.preroll_pending = false;
    for (int done = 0; done < preroll_length; done += kSubBlockSize)
    {
        for (auto* v : { &a, &b })
        {
            if (done > 0)
                v->keep_preroll_settings();
            v->preroll.clear (kSubBlockSize);
        }
        const bool filterA = a.sources_before_filter (a.preroll, kSubBlockSize);
        const bool filterB = b.sources_before_filter (b.preroll, kSubBlockSize);
        if (filterA && filterB)
            a.filter.process_two (b.filter, a.filter_dry, b.filter_dry, kSubBlockSize);
        else if (filterA)
            a.filter.process (a.filter_dry, kSubBlockSize);
        else if (filterB)
            b.filter.process (b.filter_dry, kSubBlockSize);
        a.settle_after_filter (kSubBlockSize);
        b.settle_after_filter (kSubBlockSize);
    }
    a.filter.keep_settings (false);
    b.filter.keep_settings (false);
}

void TheVoice::run_prerolls (TheVoice* const* voices, int count) noexcept
{
    if (count <= 2)
    {
        if (count == 2)
            run_prerolls (*voices[0], *voices[1]);
        else if (count == 1)
            voices[0]->run_preroll();
        return;
    }
    constexpr int most = SynthShared::max_voices;
    for (; count > most; voices += most, count -= most) // never, with the synthesiser's own voices
        run_prerolls (voices, most);
    TheOsc* oscs[most];
    for (int k = 0; k < count; ++k)
    {
        jassert (voices[k]->preroll_pending);
        voices[k]->preroll_pending = false;
        oscs[k] = &voices[k]->osc;
    }
    for (int done = 0; done < preroll_length; done += kSubBlockSize)
    {
        // render_sources of every voice in the steps the synthesiser's blocks take.
        for (int k = 0; k < count; ++k)
        {
            auto& v = *voices[k];
            if (done > 0)
                v.keep_preroll_settings();
            v.preroll.clear (kSubBlockSize);
            v.osc.begin (kSubBlockSize);
        }
        TheOsc::step_phases_together (oscs, count, kSubBlockSize);
        TheOsc::run_pairs_together (oscs, count, kSubBlockSize);
        // The filter sections four at a time (what is left in pairs and alone), as the
        // synthesiser's blocks run them; a voice without one finishes at once.
        TheVoice* waiting[4];
        int waiting_count = 0;
        const auto filter_waiting = [&] {
            if (waiting_count == 4)
            {
                FilterSection* const sections[4] = { &waiting[0]->filter, &waiting[1]->filter, &waiting[2]->filter,
                                                     &waiting[3]->filter };
                StereoBuffer* const io[4] = { &waiting[0]->filter_dry, &waiting[1]->filter_dry, &waiting[2]->filter_dry,
                                              &waiting[3]->filter_dry };
                FilterSection::process_four (sections, io, kSubBlockSize);
            }
            else
            {
                int w = 0;
                for (; w + 2 <= waiting_count; w += 2)
                    waiting[w]->filter.process_two (waiting[w + 1]->filter, waiting[w]->filter_dry, waiting[w + 1]->filter_dry,
                                                    kSubBlockSize);
                if (w < waiting_count)
                    waiting[w]->filter.process (waiting[w]->filter_dry, kSubBlockSize);
            }
            for (int w = 0; w < waiting_count; ++w)
                waiting[w]->settle_after_filter (kSubBlockSize);
            waiting_count = 0;
        };
        for (int k = 0; k < count; ++k)
        {
            auto& v = *voices[k];
            v.osc.end (v.preroll, kSubBlockSize);
            if (! v.sources_after_oscs (v.preroll, kSubBlockSize))
            {
                v.settle_after_filter (kSubBlockSize);
                continue;
            }
            waiting[waiting_count++] = &v;
            if (waiting_count == 4)
                filter_waiting();
        }
        filter_waiting();
    }
    for (int k = 0; k < count; ++k)
        voices[k]->filter.keep_settings (false);
}

void TheVoice::keep_preroll_settings() noexcept
{
    osc.keep_settings();
    // A section that ran in the last chunk read what this one would read.
    if (block_filtered)
        filter.keep_settings();
}

int TheVoice::get_note_number (bool noteStart)
{
    // At a note start only the number is asked for: start_note sets the oscillators' and stages'
    // pitch once the note's modulation has started, over all that setting it here would leave.
    return (int) (noteStart ? note_pitch (true) : update_pitch (false));
}

float TheVoice::update_pitch (bool noteStart) noexcept
{
    const float q = note_pitch (noteStart);
    const float F = osc.set_pitch (q);
    stages.set_note_frequency (F);
    return q;
}

float TheVoice::note_pitch (bool noteStart) noexcept
{
    const auto& note = currentlyPlayingNote; // read in place: a note is some fifty bytes
    auto* tuning = shared.tuning;
    float b;
    if (noteStart)
    {
        b = tuning != nullptr && tuning->is_active() ? frequency_to_note (tuning->note_frequency (note), shared.a4_frequency)
                                                     : (float) note.initialNote;
        base_note = b;
    }
    else if (tuning != nullptr && tuning->is_continual())
        b = frequency_to_note (tuning->note_frequency (note), shared.a4_frequency);
    else
        b = base_note;

    float q = std::clamp (b + transposition(), 1.0f, 120.0f);

    q += shared.glide_range * get_note_bend();

    if (! noteStart && mono_on())
    {
        mono->set_note_value (index, (double) q);
        if (mono->is_sounding_voice (index))
            q = (float) mono->next_glide_value();
    }

    q += shared.pitch_bend_range * get_master_bend();
    return q;
}

void TheVoice::update_sends() noexcept
{
    const bool send = switches->get().fx1_on;
    // Aimed at this switch's values already: the same targets again would leave them as they are.
    if ((int) send == sends_aimed)
        return;
    const float x = send ? 1.0f : 0.0f;
    main_left.set_target (1.0f);
    main_right.set_target (1.0f);
    fx_left.set_target (x);
    fx_right.set_target (x);
    sends_aimed = (int) send;
}

void TheVoice::render_sources (StereoBuffer& buf, int n) noexcept
{
    if (sources_before_filter (buf, n))
        filter.process (filter_dry, n);
    sources_after_filter (buf, n);
}

bool TheVoice::sources_before_filter (StereoBuffer& buf, int n) noexcept
{
    osc.process (buf, n);
    return sources_after_oscs (buf, n);
}

bool TheVoice::sources_after_oscs (StereoBuffer& buf, int n) noexcept
{
    osc.process_osc2 (buf, n);

    stages.set_ends_cell (shared.grid_phase + n >= kSubBlockSize);
    stages.process (buf, n);

    const auto on = switches->get();
    if (on.bit8_on)
    {
        crush[0].process (buf.l, n);
        crush[1].process (buf.r, n);
    }

    const bool filterOn = on.fil_on;
    filter_fade.set_target (filterOn ? 1.0f : 0.0f);
    block_filtered = filterOn || filter_fade.is_smoothing();
    if (block_filtered)
    {
        Buffer::copy_from (filter_dry.l, buf.l, n);
        Buffer::copy_from (filter_dry.r, buf.r, n);
    }
    return block_filtered;
}

void TheVoice::sources_after_filter (StereoBuffer& buf, int n) noexcept
{
    if (block_filtered && ! filter_fade.is_smoothing())
    {
        // A settled fade is its target all block long: w dry + (1 - w) buf, in vector lanes.
        const float w = filter_fade.get_target();
        Buffer::mix (buf.l, filter_dry.l, buf.l, w, 1.0f - w, n);
        Buffer::mix (buf.r, filter_dry.r, buf.r, w, 1.0f - w, n);
    }
    else if (block_filtered)
    {
        for (int i = 0; i < n; ++i)
        {
            const float w = filter_fade.next();
            buf.l[i] = w * filter_dry.l[i] + (1.0f - w) * buf.l[i];
            buf.r[i] = w * filter_dry.r[i] + (1.0f - w) * buf.r[i];
        }
    }

    gain.set_target (gain_target());
    if (! gain.is_smoothing())
    {
        // A gain of exactly one leaves every sample as it is.
        if (gain.get_target() != 1.0f)
        {
            Buffer::apply_gain (buf.l, gain.get_target(), n);
            Buffer::apply_gain (buf.r, gain.get_target(), n);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float g = gain.next();
        buf.l[i] *= g;
        buf.r[i] *= g;
    }
}

void TheVoice::settle_after_filter (int n) noexcept
{
    // What sources_after_filter leaves besides its samples: the filter fade's and the gain's steps.
    if (block_filtered && filter_fade.is_smoothing())
        for (int i = 0; i < n; ++i)
            filter_fade.next();
    gain.set_target (gain_target());
    if (gain.is_smoothing())
        for (int i = 0; i < n; ++i)
            gain.next();
}

void TheVoice::render_block (StereoBuffer&, int n)
{
    const auto step = begin_block (n);
    if (step == BlockStep::done)
        return;
    if (step == BlockStep::filter_pending)
        filter.process (filter_dry, n);
    finish_block (n);
}

bool TheVoice::open_block (int n) noexcept
{
    envelope_taken = false;
    block_opened = true;
    block_open = false;
    const bool fading = killed.load();
    block_fading = fading;
    if (fading && (state.load() == free || ! kill_fade.is_smoothing()))
    {
        reset();
        buffer.clear (n);
        return false;
    }
    if (mts_filtered)
    {
        // Silent, but the envelope runs its course so the note ends and frees the voice.
        envelope.advance (n);
        return false;
    }

    const float p = update_pitch (false);
    filter.set_note_frequency (pitch_to_frequency (p));
    filter.set_grid_phase (shared.grid_phase);

    // A killed voice always plays its fade to the end and then frees itself, also when mono
    // play has no place for it.
    if (! fading && mono != nullptr && ! mono->may_render (index))
        return false;

    buffer.clear (n);
    // update_pitch read the unison choice above, and nothing since has moved it.
    osc.begin (n, true);
    osc.set_grid_phase (shared.grid_phase);
    block_open = true;
    return true;
}

TheVoice::BlockStep TheVoice::begin_block (int n) noexcept
{
    if (! block_opened)
        open_block (n);
    block_opened = false;
    if (! block_open)
        return BlockStep::done;
    block_open = false;
    osc.end (buffer, n);
    return sources_after_oscs (buffer, n) ? BlockStep::filter_pending : BlockStep::ready;
}

bool TheVoice::mixes_in_one_piece (int n) noexcept
{
    update_sends();
    envelope_amount.set_target (envelope.amount);
    const bool sendsSettled = ! (envelope_amount.is_smoothing() || main_left.is_smoothing() || main_right.is_smoothing()
                                 || fx_left.is_smoothing() || fx_right.is_smoothing());
    return ! block_fading && sendsSettled && n <= kSubBlockSize;
}

float* TheVoice::take_envelope_block (int n) noexcept
{
    envelope_taken = mixes_in_one_piece (n);
    return envelope_taken ? envelope_levels : nullptr;
}

void TheVoice::finish_block (int n) noexcept
{
    const bool fading = block_fading;
    sources_after_filter (buffer, n);
    const bool taken = envelope_taken;
    envelope_taken = false;
    auto& main = shared.main_bus;
    auto& fx = shared.fx_bus;
    if (taken || mixes_in_one_piece (n))
    {
        // The usual block: the envelope steps on its own (or stepped beside other voices'), the
        // mix into the buses runs in vector lanes with the settled amounts (the same products as
        // below).
        float own[kSubBlockSize];
        const float* e = envelope_levels;
        if (! taken)
        {
            envelope.next_block (own, n);
            e = own;
        }
        BusSends sends;
        sends.amount = envelope_amount.get_target();
        sends.scale = bus_scale;
        sends.main_left = main_left.get_target();
        sends.main_right = main_right.get_target();
        sends.fx_left = fx_left.get_target();
        sends.fx_right = fx_right.get_target();
        mix_into_buses (sends, e, buffer.l, buffer.r, { main.l, main.r, fx.l, fx.r }, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = envelope_amount.next();
            const float e = envelope.next();
            float g = e * a;
            if (fading)
                g *= kill_fade.next();
            const float L = g * buffer.l[i] * bus_scale;
            const float R = g * buffer.r[i] * bus_scale;
            main.l[i] += main_left.next() * L;
            main.r[i] += main_right.next() * R;
            fx.l[i] += fx_left.next() * L;
            fx.r[i] += fx_right.next() * R;
        }
    }

    // The envelope fell silent in this block, and the voice ends with it: its scanlines run on,
    // unheard, to the 32nd sample from the first silent one. What they carry into the voice's next
    // note (a rotation that is not restarted, the analytic pair's memory) is then the same
    // wherever the host's block made this block end.
    if (envelope.is_idle() && envelope.silent_samples > 0 && envelope.silent_samples < kSubBlockSize)
        osc.run_on (kSubBlockSize - envelope.silent_samples);

    float v = envelope.get_level() * envelope_amount.get_current() * gain.get_current();
    if (switches->get().o2_on)
        v *= 1.0f - voice_value (params.o2_mix, 0.5f);
    if (shared.scan_data != nullptr)
        shared.scan_data->set_level (index, std::clamp (v, 0.1f, 1.0f));
}

} // namespace tessaron
