#include "engine/seq/SequencerBase.h"

#include <cmath>

namespace tessaron
{

SequencerBase::SequencerBase (std::shared_ptr<Playhead> playhead_)
    : playhead (std::move (playhead_))
{
    held.ordered = true;
    random.setSeedRandomly();
    output.ensureSize (output_reserve_bytes);
}

double SequencerBase::get_current_bpm()
{
    return is_synced() && playhead != nullptr ? playhead->bpm.load() : get_bpm();
}

double SequencerBase::samples_per_step()
{
    const double bpm = get_current_bpm();

    // Without a rate or a tempo there is no clock: only restarts fire steps.
    if (! (bpm > 0.0) || ! (sample_rate > 0.0))
        return 0.0;

    return get_step_length() * (sample_rate * 240.0 / bpm);
}

void SequencerBase::reset()
{
    held.clear();
    queue.clear();
    filter.reset();
    starting = true;
    step_counter = 0;
    now = 0.0;
    last_step_time = 0.0;
}

void SequencerBase::process (juce::MidiBuffer& midi, int n)
{
    if (n <= 0)
        return;

    steps_by_block_start = steps_taken.load (std::memory_order_relaxed);

    if (counter_reset_requested.exchange (false, std::memory_order_acq_rel))
        step_counter = 0;

    const bool on = is_on();
    if (starting)
    {
        was_on = on;
        starting = false;
    }

    // The output trades storage with the caller's buffer every block; once both hold the
    // reserve, nothing grows again.
    output.ensureSize (output_reserve_bytes);

    if (on && was_on)
    {
        output.clear();
        advance (midi, n);
        queue.flush_due (output, n);
        filter.process (output);
        midi.swapWith (output);
    }
    else if (on)
    {
        // The notes that sounded are ended; the block's own events still reach the synthesiser,
        // and the filter counts them so that their note-offs can pass later and switching off
        // ends them too.
        output.clear();
        queue.clear();
        filter.all_notes_off (output);
        filter.process (midi);
        output.addEvents (midi, 0, -1, 0);
        midi.swapWith (output);
        was_on = true;
    }
    else if (was_on)
    {
        held.clear();
        queue.flush_all (midi);
        queue.clear();
        filter.all_notes_off (midi);
        was_on = false;
    }
    else
    {
        filter.process (midi);
    }
}

void SequencerBase::advance (const juce::MidiBuffer& midi, int n)
{
    const double sps = samples_per_step();
    const bool timed = sps > 0.0 && std::isfinite (sps);
    double next = ! timed ? HUGE_VAL : (last_step_time == -1.0 ? now : last_step_time + sps);
    const int mode = get_retrig_mode();

    // Once per start of the transport, in the first sub-block of the host's block that starts it.
    if (playhead != nullptr && playhead->start_count != starts_seen)
    {
        starts_seen = playhead->start_count;
        if (mode == retrig_daw)
            emit_retrigger();
    }

    auto event = midi.cbegin();
    const auto end = midi.cend();

    for (int p = 0; p < n; ++p)
    {
        InputAnswer asked;

        // Events outside the block are handled at its nearest end.
        for (; event != end && juce::jlimit (0, n - 1, (*event).samplePosition) == p; ++event)
        {
            const auto answer = handle_input_event (*event, p, mode);
            asked.restart = asked.restart || answer.restart;
            asked.retrigger = asked.retrigger || answer.retrigger;
        }

        if (asked.restart || (now >= next && mode != retrig_hold))
        {
            if (asked.retrigger)
                emit_retrigger();

            fire_step (p);
            last_step_time = now;
            ++step_counter;
            steps_taken.fetch_add (1, std::memory_order_relaxed);
            next = timed ? now + sps : HUGE_VAL;
        }

        if (p == 0)
            steps_by_block_start = steps_taken.load (std::memory_order_relaxed);
        now += 1.0;
    }
}

SequencerBase::InputAnswer SequencerBase::handle_input_event (const juce::MidiMessageMetadata& event, int p, int mode)
{
    const auto message = event.getMessage();

    if (message.isNoteOn())
    {
        held.add (NoteKey::from_message (message));

        switch (mode)
        {
            case retrig_key: step_counter = 0; return { true, true };
            case retrig_legato:
                if (held.count() == 1)
                {
                    step_counter = 0;
                    return { true, true };
                }
                return {};
            case retrig_daw: return { true, false };
            case retrig_hold: return { true, true };
            default: return {};
        }
    }

    if (message.isNoteOff())
    {
        const auto key = NoteKey::from_message (message);

        // A key that was not held here sounded directly (it came in the block that switched the
        // sequencer on); its note-off goes on, and the filter passes it only for a note it counts.
        if (held.notes.contains (key))
            held.remove (key);
        else
            output.addEvent (event.data, event.numBytes, p);

        return {};
    }

    output.addEvent (event.data, event.numBytes, p);
    return {};
}

void SequencerBase::fire_step (int p)
{
    const auto* key = held.most_recent();

    if (key == nullptr || ! is_step_enabled (step_counter))
        return;

    const int channel = key->channel;
    SeqNote note { key->note, 1.0f, 1.0f, true };
    apply_step_modifiers (note, step_counter);

    if (note.on)
    {
        float scaled = std::nearbyint (note.velocity * 127.0f); // ties to even

        if (! (scaled >= 0.0f))
            scaled = 0.0f;

        const int velocity = juce::jlimit (1, 127, (int) juce::jmin (scaled, 127.0f));
        add_note_event (channel, note.note, velocity, note.duration, p);
    }

    post_signal (step_counter);
}

void SequencerBase::emit_retrigger()
{
    retrigger_count.fetch_add (1, std::memory_order_acq_rel);
    post_signal (retrigger_mark);
}

void SequencerBase::post_signal (int value) noexcept
{
    const auto scope = signal_fifo.write (1);
    if (scope.blockSize1 > 0)
        signal_ring[(size_t) scope.startIndex1] = value;
    else if (scope.blockSize2 > 0)
        signal_ring[(size_t) scope.startIndex2] = value;
}

void SequencerBase::dispatch_signals()
{
    // Read one at a time: a subscriber may take its time, and the ring frees up as it goes.
    for (;;)
    {
        int value = 0;
        {
            const auto scope = signal_fifo.read (1);
            if (scope.blockSize1 > 0)
                value = signal_ring[(size_t) scope.startIndex1];
            else if (scope.blockSize2 > 0)
                value = signal_ring[(size_t) scope.startIndex2];
            else
                return;
        }

        if (value == retrigger_mark)
            deliver_retrigger();
        else
            on_step.emit (value);
    }
}

void SequencerBase::add_note_event (int channel, int note, int velocity, float duration, int p)
{
    const int status_channel = juce::jlimit (0, 15, channel - 1);
    const int data1 = note & 0x7F;
    const int data2 = (velocity & 0x80) != 0 ? 127 : velocity;

    output.addEvent (juce::MidiMessage (0x90 | status_channel, data1, data2), p);

    double delay = samples_per_step() * (double) duration + (double) p;

    if (! std::isfinite (delay) || delay < 0.0)
        delay = (double) p;

    queue.push ((juce::int64) delay, juce::MidiMessage (0x80 | status_channel, data1, data2));
}

void SequencerBase::sync_to_host()
{
    if (get_retrig_mode() != retrig_daw || playhead == nullptr)
        return;

    const double sps = samples_per_step();
    now = playhead->time_in_samples;

    const double x = playhead->ppq_position * 4.0;
    const double whole = std::trunc (x);
    step_counter = (int) whole;
    last_step_time = now - sps * (x - whole);

    // On an exact sixteenth the step at `now` must still fire.
    if (last_step_time >= now)
        last_step_time -= sps;
}

} // namespace tessaron
