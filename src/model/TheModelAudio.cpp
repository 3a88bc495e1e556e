// The model's audio side: the sub-block it renders for the processor, the sample rate it
// prepares for and the latency it reports; a change of sound is faded and its notes sorted by
// SoundSwitchAudio.
#include "model/TheModel.h"

#include "engine/TheVoice.h"
#include "foundation/text/StringUtils.h"

namespace tessaron
{

int TheModel::get_latency_samples()
{
    // Not the blocks that are fully on at this moment: a strip fading a block in or out, or not
    // yet holding a new state's blocks, would tell the host a passing value before the one its
    // sound settles at.
    return get_latency_samples_from_message_thread();
}

int TheModel::get_latency_samples_from_message_thread() const
{
    // The filters and the master section read their switches from the parameters themselves.
    return synth->get_latency_samples() + out->get_latency_samples() + strip_latency.load (std::memory_order_relaxed);
}

void TheModel::prepare (double rate, int)
{
    synth->set_sample_rate (rate);
    out->prepare (rate);
    if (fx_chain != nullptr)
    {
        fx_chain->prepare (rate);
        // The blocks know their latency at the rate now; nothing renders while the host prepares.
        strip_latency.store (fx_chain->get_settled_latency_samples(), std::memory_order_relaxed);
    }
    for (auto& chain : exp_chains)
        if (chain != nullptr)
            chain->prepare (rate);

    sample_rate = rate;
    loading_gain.prepare (rate);
    loading_gain.set_jump();
    sound_switch_audio.prepare (rate);

    recording.prepare (rate);
    sequencer->sample_rate = rate;
}

void TheModel::process (juce::MidiBuffer& midi, int n)
{
    // All Sound Off (controller 120) silences the voices and the effects' tails at once: the
    // switch's few milliseconds of fade, then the engine cleared, as for a change of sound.
    for (const auto event : midi)
        if (event.numBytes == 3 && (event.data[0] & 0xF0) == 0xB0 && event.data[1] == 120)
        {
            request_engine_reset();
            break;
        }

    const auto switching = sound_switch_audio.begin_block (engine_reset_requested.load(), synth->get_active_voice_count() == 0,
                                                           n);
    if (switching.clear_engine)
        reset_engine (midi, n);

    const bool is_loading_now = is_loading();
    loading_gain.set_target (is_loading_now ? 0.0f : 1.0f);

    sound_switch_audio.sort_note_events (midi, switching, is_loading_now, n);

    insert_preview_note_events (midi);
    recording.scan_midi (midi);
    synth->expression.process (midi, n);
    sequencer->process (midi, n);

    auto io = StereoBuffer::view (output_left.data(), output_right.data(), n);

    // Any event, a change of sound or a voice wakes the instance before this sub-block renders.
    const auto catch_up = [this] (juce::int64 samples) noexcept { catch_up_clocks (samples); };
    if (rest.is_resting() && ! may_rest_now (midi))
        rest.wake (catch_up);

    if (rest.is_resting())
    {
        rest.rest_through (n, catch_up);
        synth->advance_at_rest (n);
        io.clear (n);
        recording.process (io, n);
        apply_loading_gain (n); // a load's ramp runs on
        midi.clear();
        return;
    }

    update_scale();
    scale.process (midi);
    const bool had_events = ! midi.isEmpty();
    // The sub-block lies within one cell of the grid; the render moves the grid on.
    const int grid_phase = synth->shared.grid_phase;

    if (n > 0)
    {
        const ScopedBreadcrumb section ("audio: voices and effects");
        synth->render (io, midi, n); // clears the buffers first; runs the effect strip inside
    }

    {
        const ScopedBreadcrumb section ("audio: master output");
        out->process (io, n, grid_phase);
    }

    follow_quiet (n, had_events);
    recording.process (io, n);
    apply_loading_gain (n);
    sound_switch_audio.apply (output_left.data(), output_right.data(), n);
    midi.clear();
}

void TheModel::catch_up_clocks (juce::int64 samples) noexcept
{
    // The effects' own clocks (LFOs, gates, glides) and the master section's counters move on by
    // the samples rested through, as rendering them would have moved them.
    synth->wake_after_rest (samples);
    out->skip (samples);
}

bool TheModel::may_rest_now (const juce::MidiBuffer& midi) const noexcept
{
    return midi.isEmpty() && sound_switch.is_open() && ! engine_reset_requested.load() && synth->get_active_voice_count() == 0
        && synth->get_held_notes() == 0;
}

void TheModel::follow_quiet (int n, bool had_events)
{
    // The strip counts only while it is on.
    auto strip_holds_sound = [this] {
        const bool strip_on = fx_chain != nullptr
                           && (fx_chain->on_param == nullptr || fx_chain->on_param->get_value01() > 0.5f
                               || fx_chain->on_fade.is_ramping());
        return strip_on && fx_chain->holds_sound();
    };
    const bool busy = had_events || synth->get_active_voice_count() > 0 || synth->get_held_notes() > 0;
    rest.follow_quiet (output_left.data(), output_right.data(), n, busy, sample_rate.load(), strip_holds_sound);
}

void TheModel::begin_sound_switch()
{
    // A change that comes while the last one's table is still being built keeps the switch held.
    if (table_build != nullptr)
        table_build->hold_for_new_change();
    sound_switch_gate.begin ([this] { request_engine_reset(); });
}

void TheModel::end_sound_switch()
{
    // The new state's latency is told as its load ends, before its first block sounds: a host
    // that reads it at once compensates what the sound will have. (Off the message thread the
    // frame keeps it for its next report.)
    strip_latency.store (fx_chain != nullptr ? fx_chain->get_settled_latency_samples() : 0, std::memory_order_relaxed);
    host.set_latency_samples (get_latency_samples_from_message_thread());

    // While the new table is being built, its hand-over releases the switch.
    if (table_build == nullptr || ! table_build->close_when_built())
        sound_switch_gate.end ([this] { request_engine_reset(); });
}

void TheModel::reset_engine (juce::MidiBuffer&, int)
{
    rest.reset();
    synth->reset_voices();
    // The new sound comes in under the switch's own fade: every effect starts where it will
    // stand rather than fading or gliding in from silence.
    if (fx_chain != nullptr)
        fx_chain->settle_blocks();
    out->reset();
    recording.reset();
    preview_note_request = -1;
    preview_note = -1;
    sequencer->reset();
    scale.reset();
    engine_reset_requested.exchange (false);
}

void TheModel::insert_preview_note_events (juce::MidiBuffer& midi)
{
    const auto request = preview_note_request.exchange (-1);
    if ((request & 0xFF) == 0xFF)
        return;

    const int channel = juce::jlimit (0, 15, preview_channel.load() - 1);
    const int note = request & 0x7F;
    const int high = (request >> 8) & 0xFF;

    if (high != 0xFF)
    {
        if (const int sounding = preview_note.load(); sounding >= 0)
        {
            const juce::uint8 off[] = { (juce::uint8) (0x80 + channel), (juce::uint8) (sounding & 0x7F), 0 };
            midi.addEvent (off, 3, 0);
        }

        preview_note = request & 0xFF;
        const juce::uint8 on[] = { (juce::uint8) (0x90 + channel), (juce::uint8) note, (juce::uint8) (high >= 128 ? 127 : high) };
        midi.addEvent (on, 3, 0);
        return;
    }

    // Requests coalesce: a press, a move to another key and its release between two blocks
    // leave only that release. Any release therefore ends the note that sounds.
    if (const int sounding = preview_note.load(); sounding >= 0)
    {
        const juce::uint8 off[] = { (juce::uint8) (0x80 + channel), (juce::uint8) (sounding & 0x7F), 0 };
        midi.addEvent (off, 3, 0);
        preview_note = -1;
    }
}

void TheModel::play_preview_note (int note, int velocity) noexcept
{
    preview_note_request = (juce::int16) (((velocity & 0xFF) << 8) | (note & 0xFF));
}

void TheModel::stop_preview_note (int note) noexcept
{
    preview_note_request = (juce::int16) ((note & 0xFF) - 256);
}

void TheModel::update_scale()
{
    int mask = 0;
    for (int k = 0; k < scale_params.size(); ++k)
        if (auto* p = scale_params.getUnchecked (k).get(); p != nullptr && p->get_value01() > 0.5f)
            mask |= 1 << k;

    scale.set_scale (mask != 0, mask);
}

void TheModel::apply_loading_gain (int n)
{
    if (! is_loading() && ! loading_gain.is_smoothing())
        return;

    for (int i = 0; i < n; ++i)
    {
        const float g = loading_gain.next();
        output_left[(size_t) i] *= g;
        output_right[(size_t) i] *= g;
    }
}

} // namespace tessaron
