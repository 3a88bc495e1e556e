#include "engine/Voice.h"

#include "modulation/ModSrcProvider.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/ParamRegistry.h"

namespace tessaron
{

Voice::Voice (SynthShared& s)
    : shared (s),
      mono (s.mono)
{
}

Voice::~Voice() = default;

bool Voice::mono_on() const noexcept
{
    return mono != nullptr && mono->is_on();
}

void Voice::set_index (int i) noexcept
{
    index = i;
}

int Voice::get_note_number (bool)
{
    return getCurrentlyPlayingNote().initialNote;
}

void Voice::noteStarted()
{
    state.exchange (held);
    shared.note_started();
    channel = getCurrentlyPlayingNote().midiChannel;

    const int pitch = get_note_number (true);

    auto* sources = shared.sources;
    if (mono_on())
    {
        mono->note_started (index, (double) pitch);
        const int sounding = mono->get_sounding_voice();
        // A note that starts the line from silence sounds on its own voice and is started below:
        // retriggering that voice first would hold its attack at the length its last note had
        // (none at all on a voice that never played), whatever the sound's attack is now.
        if (sounding != -1 && sounding != index && shared.voices != nullptr && sounding < shared.voices->size())
        {
            auto* s = (*shared.voices)[sounding];
            const bool retrigger = ! mono->is_glide_on() || (s->envelope.is_releasing() && mono->held_count() == 1);
            if (retrigger)
            {
                s->envelope.retrigger();
                if (sources != nullptr)
                    sources->retrigger_voice (sounding);
            }
        }
    }

    if (sources != nullptr)
    {
        sources->start_voice (index);
        // Let the sources settle before the first audible block.
        sources->process_voice (index, 10);
        sources->post_process_voice (index, 10);
    }
    // Twice, so that sources that read parameters (macros, strips) read this note's offsets; the
    // second pass only when the first changed an offset that was read while it ran (without
    // such a reading it would store the same offsets again).
    if (shared.params != nullptr && ! shared.params->update_voice_offsets_settled (index))
        shared.params->update_voice_offsets (index);

    start_note();
}

void Voice::noteStopped (bool allowTailOff)
{
    if (state.load() == released)
        return;

    shared.note_released();
    if (allowTailOff)
        state.exchange (released);
    else
    {
        // Counted as released here already: the clearing must not count it again.
        int was_held = held;
        state.compare_exchange_strong (was_held, released);
        clear_note();
    }

    const bool monoOn = mono_on();
    if (monoOn)
    {
        mono->note_released (index);
        if (! mono->is_sounding_voice (index))
            clear_note(); // it only held a key
    }

    on_note_stopped (state.load() == released);

    if (monoOn && mono->is_sounding_voice (index) && mono->has_notes())
        return; // the sounding voice goes on at the remaining key's pitch

    notify_release();
    if (monoOn && mono->has_no_notes() && ! mono->is_sounding_voice (index) && mono->get_sounding_voice() != -1
        && shared.sources != nullptr)
        shared.sources->release_voice (mono->get_sounding_voice());
}

void Voice::notify_release()
{
    if (shared.sources != nullptr)
        shared.sources->release_voice (index);
}

void Voice::notePressureChanged()
{
    if (shared.sources != nullptr)
        shared.sources->note_pressure_changed (index);
}

void Voice::notePitchbendChanged()
{
    if (shared.sources != nullptr)
        shared.sources->note_pitchbend_changed (index);
    on_pitch_changed();
}

void Voice::noteTimbreChanged()
{
    if (shared.sources != nullptr)
        shared.sources->note_timbre_changed (index);
}

void Voice::noteKeyStateChanged()
{
    if (shared.sources != nullptr)
        shared.sources->note_key_state_changed (index);
}

void Voice::clear_note()
{
    // A voice taken away inside a grid cell opens the cell anew for its next note.
    cell_samples = 0;
    const auto note = getCurrentlyPlayingNote();
    if (note.midiChannel < 1 || note.midiChannel > 16 || note.initialNote >= 128)
        return;

    clearCurrentNote();
    if (state.load() == free && ! mono_on())
        return;

    on_note_cleared();
    // Only a voice that was counted as started may be counted as ended; a key still down
    // whose voice is taken away (killed, or its envelope ran out) no longer counts as held.
    const int previous = state.exchange (free);
    if (previous == held)
        shared.note_released();
    if (previous != free)
        shared.voice_ended();
    if (shared.sources != nullptr)
        shared.sources->kill_voice (index);
    if (mono_on())
        mono->note_cleared (index);
    release_display_slot();
}

void Voice::open_render (int)
{
    // The sources move on over the rest of the grid cell at its first piece (a voice started
    // inside a cell, over what is left of it), and stand still for its later pieces.
    if (cell_samples > 0)
        return;

    cell_samples = kSubBlockSize - shared.grid_phase;
    if (shared.sources != nullptr)
        shared.sources->process_voice (index, cell_samples);
    if (shared.params != nullptr)
        shared.params->advance_voice (index, cell_samples);
}

void Voice::close_render (int n)
{
    const bool ended = envelope.stage == EnvelopeStage::idle;
    if (ended || shared.grid_phase + n >= kSubBlockSize)
    {
        if (shared.sources != nullptr && cell_samples > 0)
            shared.sources->post_process_voice (index, cell_samples);
        cell_samples = 0;
    }
    if (ended)
        clear_note();
}

void Voice::renderNextBlock (juce::AudioBuffer<float>& output, int start, int n)
{
    open_render (n);
    auto view = StereoBuffer::view (output.getWritePointer (0, start),
                                    output.getWritePointer (output.getNumChannels() > 1 ? 1 : 0, start), n);
    render_block (view, n);
    close_render (n);
}

} // namespace tessaron
