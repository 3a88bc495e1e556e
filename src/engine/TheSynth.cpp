#include "engine/TheSynth.h"
#include "params/ParamIds.h"

#include "blocks/framework/BlockChain.h"
#include "engine/TheVoice.h"
#include "state/TheInstanceVals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

TheSynth::TheSynth (std::shared_ptr<Playhead> playhead_, std::shared_ptr<ModSrcProvider> mod_sources_,
                    std::shared_ptr<ParamRegistry> params_, std::shared_ptr<BlockChain> fx1_,
                    std::shared_ptr<const TheInstanceVals> instance_vals_)
    : Synth (max_voices, kSubBlockSize, std::move (mod_sources_), std::move (params_), std::move (playhead_)),
      fx1 (std::move (fx1_)),
      instance_vals (std::move (instance_vals_))
{
    // The model runs the channel-expression tracker itself, before the sequencer.
    track_channel_expression = false;

    if (params != nullptr)
    {
        ParamLookup get (*params);
        mono_mode = get (param_ids::mono_mode);
        porta_mode = get (param_ids::porta_mode);
        legato_time = get (param_ids::legato_time);
        fx_wet = get (param_ids::fx_wet);
        path_mode = get (param_ids::path_mode);
        path_rate = get (param_ids::path_rate);
        path_poly = get (param_ids::path_poly);
        params_found = get.all_found();
        // The strip's on switch belongs to the strip: without a strip there is none.
        fx1_on = params->get_param (param_ids::fx1_on);
    }

    shared.wavetable = &wavetable;
    shared.scan_data = scan_data.get();
    shared.fx1_on = fx1_on;
    the_voices.ensureStorageAllocated (max_voices);
    steal_candidates.ensureStorageAllocated (max_voices);
}

TheSynth::~TheSynth()
{
    Receiver::disconnect();
}

void TheSynth::add_voice (TheVoice* voice)
{
    Synth::add_voice (voice);
}

void TheSynth::on_voice_added (Voice* voice)
{
    // Every voice comes through add_voice (TheVoice*).
    auto* v = static_cast<TheVoice*> (voice);
    v->osc.set_path (&path_data, path_x, path_y);
    v->osc.set_path_playback (path_reader.is_enabled());
    v->osc.set_scan_share (&scan_share);
    v->osc.set_osc_share (&osc_share);
    v->osc.osc2.set_share (&osc2_share);
    v->filter.set_share (&filter_share);
    v->filter.set_silent_partners (silent_partners);
    v->use_switches (&switches);
    v->use_value_share (&voice_share);
    v->defer_preroll = true;
    the_voices.add (v);
    steal_candidates.ensureStorageAllocated (voice_list.size());
}

void TheSynth::run_pending_prerolls() noexcept
{
    const VoiceSwitches::Hold hold (switches);
    TheVoice* pending[max_voices];
    int count = 0;
    for (auto* v : the_voices)
        if (v->is_preroll_pending() && count < max_voices)
            pending[count++] = v;
    TheVoice::run_prerolls (pending, count);
    // Past max_voices (never, with the synthesiser's own voices), each alone.
    for (auto* v : the_voices)
        v->run_preroll();
}

void TheSynth::renderNextSubBlock (juce::AudioBuffer<float>& output, int start, int n)
{
    // The notes started since the last piece: their pre-rolls run before the piece's global
    // modulation moves on.
    run_pending_prerolls();
    Synth::renderNextSubBlock (output, start, n);
}

void TheSynth::render_voices (juce::AudioBuffer<float>& output, int start, int n)
{
    const VoiceSwitches::Hold hold (switches);
    if (mono_state.is_on())
    {
        Synth::render_voices (output, start, n);
        return;
    }

    // The active voices, in voice order.
    int active = 0;
    for (auto* v : the_voices)
        if (v->isActive())
            rendering[(size_t) active++] = v;

    // Every voice's block up to its scanlines' phase steps, in voice order; the steps of all the
    // voices side by side; then each voice's rest, in voice order. A voice's block reads and
    // changes only its own state up to the steps, and the rest writes what is shared (the buses,
    // the scan display) in the order of voices one at a time.
    TheVoice* opened[max_voices];
    TheOsc* oscs[max_voices];
    int count_opened = 0;
    for (int k = 0; k < active; ++k)
    {
        auto* v = rendering[(size_t) k];
        v->open_render (n);
        if (v->open_block (n))
        {
            opened[count_opened] = v;
            oscs[count_opened++] = &v->osc;
        }
    }
    TheOsc::step_phases_together (oscs, count_opened, n);
    TheOsc::run_pairs_together (oscs, count_opened, n);

    // The amplitude envelopes of the voices that mix with one level per sample, side by side.
    AnalogADSR* envelopes[max_voices];
    float* levels[max_voices];
    int stepped = 0;
    for (int k = 0; k < count_opened; ++k)
        if (float* block = opened[k]->take_envelope_block (n))
        {
            envelopes[stepped] = &opened[k]->envelope;
            levels[stepped++] = block;
        }
    AnalogADSR::next_blocks (envelopes, levels, stepped, n);

    finish_voices (active, n);
}

namespace
{
// Finishes begun voices in voice order, so the buses add them as one at a time would; a voice whose
// filter input waits runs its filter section together with the next such voices' (four at a
// time, or what is left in pairs and alone when a voice without one comes between).
struct FilterGroups
{
    int n;
    TheVoice* waiting[4] {};
    int count = 0;

    void finish (TheVoice& v) const noexcept
    {
        v.finish_block (n);
        v.close_render (n);
    }
    void finish_waiting() noexcept
    {
        if (count == 4)
        {
            FilterSection* const sections[4] = { &waiting[0]->filter, &waiting[1]->filter, &waiting[2]->filter,
                                                 &waiting[3]->filter };
            StereoBuffer* const io[4] = { &waiting[0]->get_filter_input(), &waiting[1]->get_filter_input(),
                                          &waiting[2]->get_filter_input(), &waiting[3]->get_filter_input() };
            FilterSection::process_four (sections, io, n);
        }
        else
        {
            int k = 0;
            for (; k + 2 <= count; k += 2)
                waiting[k]->filter.process_two (waiting[k + 1]->filter, waiting[k]->get_filter_input(),
                                                waiting[k + 1]->get_filter_input(), n);
            if (k < count)
                waiting[k]->filter.process (waiting[k]->get_filter_input(), n);
        }
        for (int k = 0; k < count; ++k)
            finish (*waiting[k]);
        count = 0;
    }
    void add (TheVoice& v, TheVoice::BlockStep step) noexcept
    {
        if (step == TheVoice::BlockStep::filter_pending)
        {
            waiting[count++] = &v;
            if (count == 4)
                finish_waiting();
            return;
        }
        finish_waiting();
        if (step == TheVoice::BlockStep::ready)
            v.finish_block (n);
        v.close_render (n);
    }
};
} // namespace

void TheSynth::finish_voices (int active, int n) noexcept
{
    FilterGroups groups { n };
    for (int k = 0; k < active; ++k)
    {
        auto* v = rendering[(size_t) k];
        groups.add (*v, v->begin_block (n));
    }
    groups.finish_waiting();
}

bool TheSynth::is_killed (int voice) const noexcept
{
    return the_voices[voice]->is_killed();
}

void TheSynth::prepare (double rate)
{
    mono_state.set_sample_rate (rate);
    push_tuning (shared.a4_frequency);

    // 0.02 s taken in single precision, as the wet control's other smoothers take it.
    wet.ramp_steps = (int) std::floor ((double) 0.02f * rate);
    wet.steps_left = 0;
    wet.current = wet.target;
    wet.sample_rate = rate;
    wet.set_jump();

    if (fx1 != nullptr)
        fx1->reset_blocks();

    path_reader.set_sample_rate (rate);
    path_rate_smoother.prepare (rate);
    path_rate_smoother.set_jump();
}

void TheSynth::set_path_data (std::shared_ptr<const PathData> path)
{
    path_data.store (std::make_shared<PathStreamData> (std::move (path)));
}

void TheSynth::set_path_playback (bool on)
{
    path_reader.set_enabled (on);
    for (auto* voice : the_voices)
        voice->osc.set_path_playback (on);
}

void TheSynth::render_global_path (int n) noexcept
{
    // "POLY": every voice reads the path itself.
    if (path_poly == nullptr || path_poly->get_value01() > 0.5f)
        return;

    path_rate_smoother.set_target (std::exp2 (path_rate != nullptr ? path_rate->get_modulated_value() : 0.0f));
    path_reader.speed = path_rate_smoother.next();
    path_rate_smoother.skip (n);
    path_reader.mode = path_mode != nullptr ? (int) path_mode->get_modulated_value() : PathReader::loop;

    // A finished one-shot starts again with the next phrase.
    const bool idle = shared.active_voices.load() == 0;
    path_reader.render_block (path_x, path_y, std::min (n, kSubBlockSize), idle);
}

void TheSynth::prepare_sub_block (StereoBuffer&, const juce::MidiBuffer&, int)
{
    scan_share.next_sub_block();
    osc_share.next_sub_block();
    voice_share.next_sub_block();
    osc2_share.next_sub_block();
    filter_share.next_sub_block();
    const bool mono = mono_mode != nullptr && mono_mode->get_value01() > 0.5f;

    // A change of mode never lets a phrase cross it: every voice goes first.
    if (mono != mono_state.is_on())
    {
        kill_all_voices();
        mono_state.set_on (mono);
    }

    // The glide time is taken with the cell's first piece, as a cell rendered whole takes it:
    // its modulation moves once per cell.
    if (legato_time != nullptr && shared.grid_phase == 0)
        mono_state.set_glide_time (legato_time->get_modulated_value());

    mono_state.set_glide_on (porta_mode != nullptr && porta_mode->get_value01() > 0.5f);
}

void TheSynth::clear_buses (StereoBuffer&, int n)
{
    if (n <= 0)
        return;

    shared.main_bus.clear (n);
    shared.fx_bus.clear (n);

    // Read here, once per rendered piece, so that the block of path values lines up with the
    // piece the voices render next.
    render_global_path (n);
}

void TheSynth::advance_piece_at_rest (int n)
{
    // The shared path runs on: a voice started after the rest reads it where it would be.
    render_global_path (n);
}

bool TheSynth::piece_at_rest_reads_modulation() noexcept
{
    // The global path reads its rate and mode with their modulation.
    if (path_poly == nullptr || path_poly->get_value01() > 0.5f)
        return false;
    for (auto* p : { path_rate.get(), path_mode.get() })
        if (p != nullptr)
            if (const auto* c = p->offsets.adopt_computer(); c != nullptr && c->has_sources())
                return true;
    return false;
}

void TheSynth::wake_after_rest (std::int64_t samples)
{
    catch_up_rested_sources();
    if (samples <= 0)
        return;

    if (fx1 != nullptr)
        fx1->skip_blocks (samples);

    const int steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());
    wet.skip (steps);
    mono_state.skip_glide (steps);
}

void TheSynth::process_fx_bus (StereoBuffer& out, int n)
{
    if (n <= 0)
        return;

    int latency = 0;

    if (fx1 != nullptr)
    {
        fx1->set_grid_phase (shared.grid_phase);
        fx1->process (shared.fx_bus, n, 1.0f);
        latency = juce::jlimit (0, dry_delay_size - 1, fx1->get_latency_samples());
    }

    if (latency != dry_delay_left.get_delay())
    {
        dry_delay_left.set_delay (latency);
        dry_delay_right.set_delay (latency);
    }

    const float strip_on = fx1 != nullptr && fx1_on != nullptr ? fx1_on->value->get_value() : 0.0f;
    const float wet_amount = fx_wet != nullptr ? fx_wet->get_modulated_value() : 1.0f;
    wet.set_target (wet_amount * strip_on);

    const auto& main = shared.main_bus;
    const auto& fx = shared.fx_bus;

    for (int i = 0; i < n; ++i)
    {
        const float w = wet.next();
        dry_delay_left.push (main.l[i]);
        dry_delay_right.push (main.r[i]);
        const float dry_l = dry_delay_left.pop();
        const float dry_r = dry_delay_right.pop();
        out.l[i] = dry_l * (1.0f - w) + w * fx.l[i];
        out.r[i] = dry_r * (1.0f - w) + w * fx.r[i];
    }

    mono_state.skip_glide (n, shared.grid_phase + n >= kSubBlockSize);
}

void TheSynth::reset_voices()
{
    kill_all_voices();
    // The next sound starts on voices as fresh as a new instance's: what a voice's scanlines
    // carry from note to note (a rotation that runs on) belonged to the sound before. A voice
    // still fading out keeps it until the next reset finds it free.
    for (auto* voice : the_voices)
        if (! voice->is_active())
            voice->osc.forget_run_on();
    mono_state.reset();
    shared.held_notes = 0;
    dry_delay_left.clear();
    dry_delay_right.clear();
    // The strip's wet amount is the next sound's at once: a glide from the last sound's (an
    // effect strip that was off) would let the unprocessed send through its first 20 ms.
    wet.set_jump();
}

void TheSynth::push_tuning (float)
{
    for (auto* voice : the_voices)
        voice->set_reference_frequency();
}

int TheSynth::get_voice_cap() const
{
    const int cap = instance_vals != nullptr ? instance_vals->get_poly_cap() : max_voices;
    return juce::jlimit (1, max_voices, cap);
}

bool TheSynth::is_voice_cap_reached()
{
    int leaving = 0;

    for (int i = 0; i < voice_list.size(); ++i)
    {
        const auto* voice = voice_list.getUnchecked (i);

        if (voice->is_active() && voice->envelope.is_releasing() && is_killed (i))
            ++leaving;
    }

    return get_voice_cap() < shared.active_voices.load() - leaving;
}

Voice* TheSynth::find_voice_to_steal (Voice* excluded)
{
    steal_candidates.clearQuick();

    for (int i = 0; i < voice_list.size(); ++i)
    {
        auto* voice = voice_list.getUnchecked (i);

        if (voice != excluded && voice->isActive() && ! is_killed (i))
            steal_candidates.add (voice);
    }

    if (steal_candidates.isEmpty())
        return nullptr;

    // The lowest and highest held notes are protected; on equal notes the earlier voice counts.
    Voice* low = nullptr;
    Voice* top = nullptr;

    for (auto* voice : steal_candidates)
    {
        if (voice->isPlayingButReleased())
            continue;

        const int note = voice->getCurrentlyPlayingNote().initialNote;

        if (low == nullptr || note < low->getCurrentlyPlayingNote().initialNote)
            low = voice;

        if (top == nullptr || note > top->getCurrentlyPlayingNote().initialNote)
            top = voice;
    }

    if (top == low)
        top = nullptr;

    // Oldest first; the voice index breaks ties so the order never depends on the sort.
    std::sort (steal_candidates.begin(), steal_candidates.end(), [] (const Voice* a, const Voice* b) {
        return a->noteOnTime != b->noteOnTime ? a->noteOnTime < b->noteOnTime : a->index < b->index;
    });

    const auto unprotected = [low, top] (const Voice* v) { return v != low && v != top; };

    for (auto* voice : steal_candidates)
        if (unprotected (voice) && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : steal_candidates)
    {
        const auto key = voice->getCurrentlyPlayingNote().keyState;

        if (unprotected (voice) && key != juce::MPENote::keyDown && key != juce::MPENote::keyDownAndSustained)
            return voice;
    }

    for (auto* voice : steal_candidates)
        if (unprotected (voice))
            return voice;

    return top != nullptr ? top : low;
}

TheVoice* TheSynth::get_first_voice() const
{
    return the_voices.isEmpty() ? nullptr : the_voices.getFirst();
}

int TheSynth::get_latency_samples() const
{
    const auto* voice = get_first_voice();
    return voice != nullptr ? voice->get_filter_latency() : 0;
}

void TheSynth::kill_all_voices()
{
    for (auto* voice : voice_list)
        voice->kill();
}

} // namespace tessaron
