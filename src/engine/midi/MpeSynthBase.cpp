/*
 * Plays notes with a fixed list of voices, driven by MIDI that arrives with each audio block.
 * Rendering cuts a block at event times; each event goes through the hooks to the note tracker,
 * which calls back here as a listener, and those callbacks start, update or stop the matching
 * voices before the next piece is rendered. Voices are matched to notes by asking each one in
 * turn, so no separate table has to be kept in step. Start order, stamped on a voice when its note
 * begins, decides which voice is given up when none is free.
 */
#include "engine/midi/MpeSynthBase.h"

namespace tessaron
{

MpeSynthBase::MpeSynthBase()
{
    // The first listener: voices change before anyone else hears of a note.
    instrument.addListener (this);
}

MpeSynthBase::~MpeSynthBase()
{
    instrument.removeListener (this);
}

//==================================================================================================
// Voices

bool MpeSynthBase::addVoice (MpeVoice* voice)
{
    // Ownership is taken before the checks, so every early return deletes the voice. A null
    // pointer is refused like a full list.
    std::unique_ptr<MpeVoice> owned (voice);
    const int n = num_voices.load (std::memory_order_relaxed);

    if (owned == nullptr || n >= max_voices)
        return false;

    // The voice must know its rate and sit in its slot before the count grows: the release store
    // below pairs with the acquire load in `getNumVoices`, so a rendering thread that sees the new
    // count also sees the finished voice.
    owned->setCurrentSampleRate (sample_rate);
    voices[(size_t) n] = std::move (owned);
    num_voices.store (n + 1, std::memory_order_release);
    return true;
}

void MpeSynthBase::clearVoices()
{
    // The count drops to zero before any voice is destroyed; the exchange hands back the old count
    // for the loop.
    const int n = num_voices.exchange (0);
    for (int i = 0; i < n; ++i)
        voices[(size_t) i].reset();
}

MpeVoice* MpeSynthBase::getVoice (int index) const noexcept
{
    return index >= 0 && index < getNumVoices() ? voices[(size_t) index].get() : nullptr;
}

void MpeSynthBase::setMinimumRenderingSubdivisionSize (int samples, bool strict) noexcept
{
    // At least one sample, because with zero an event at the current position would ask for an
    // empty piece to be rendered.
    minimum_sub_block.store (juce::jmax (1, samples));
    strict_sub_blocks.store (strict);
}

void MpeSynthBase::setCurrentPlaybackSampleRate (double rate)
{
    if (sample_rate != rate)
    {
        instrument.releaseAllNotes();
        sample_rate = rate;
    }

    // Runs even when the rate is unchanged, so this call always stops the voices without a tail.
    // The rate is passed on only after that.
    turnOffAllVoices (false);

    for (int i = getNumVoices(); --i >= 0;)
        voices[(size_t) i]->setCurrentSampleRate (rate);
}

void MpeSynthBase::turnOffAllVoices (bool allow_tail_off)
{
    const int n = getNumVoices();
    for (int i = 0; i < n; ++i)
    {
        // The voice's own copy of the note is marked released, with a middling release velocity,
        // before `noteStopped` runs, so the voice reads a finished note there. Inactive voices get
        // the call too.
        auto* voice = voices[(size_t) i].get();
        voice->currentlyPlayingNote.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        voice->currentlyPlayingNote.keyState = juce::MPENote::off;
        voice->noteStopped (allow_tail_off);
    }

    instrument.releaseAllNotes();
}

//==================================================================================================
// Rendering

void MpeSynthBase::renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int start, int n)
{
    // Done even for a block without events, so a new setup takes hold before the first piece is
    // rendered.
    instrument.apply_pending_config();

    const int minimum = minimum_sub_block.load (std::memory_order_relaxed);
    const bool strict = strict_sub_blocks.load (std::memory_order_relaxed);
    const int end = start + n;
    int previous = start;

    for (auto it = midi.findNextSamplePosition (start); it != midi.cend(); ++it)
    {
        const auto event = *it;

        // Events at or past the end are left alone, and those before `start` were skipped by the
        // search.
        if (event.samplePosition >= end)
            break;

        // Only the block's first piece may be shorter than the minimum.
        const int smallest = previous == start && ! strict ? 1 : minimum;

        // With start 0, minimum 32 and events at 10, 20 and 50: 0 to 10 is rendered, the event at
        // 20 is below 10 + 32 and so applies at 10, then 10 to 50 is rendered. When strict, the
        // first piece is 0 to 50 and the earlier two apply at 0.
        if (event.samplePosition >= previous + smallest)
        {
            renderNextSubBlock (output, previous, event.samplePosition - previous);
            previous = event.samplePosition;
        }

        // A system-exclusive message means nothing to the notes, and one longer than a few bytes
        // would have to be copied to the heap to be read.
        if (event.numBytes > 0 && event.data[0] == 0xf0)
            continue;

        handleMidiEvent (event.getMessage());
    }

    // The remainder is rendered whatever its length: 128 samples with an event at 120 end in a
    // piece of 8.
    if (previous < end)
        renderNextSubBlock (output, previous, end - previous);
}

void MpeSynthBase::renderNextSubBlock (juce::AudioBuffer<float>& output, int start, int n)
{
    const int count = getNumVoices();
    for (int i = 0; i < count; ++i)
    {
        auto* voice = voices[(size_t) i].get();
        if (voice->isActive())
            voice->renderNextBlock (output, start, n);
    }
}

void MpeSynthBase::handleMidiEvent (const juce::MidiMessage& message)
{
    if (message.isController())
        handleController (message.getChannel(), message.getControllerNumber(), message.getControllerValue());
    else if (message.isProgramChange())
        handleProgramChange (message.getChannel(), message.getProgramChangeNumber());

    // The tracker comes last, so the hooks above run before the message changes any note.
    instrument.processNextMidiEvent (message);
}

//==================================================================================================
// Notes

void MpeSynthBase::startVoice (MpeVoice* voice, juce::MPENote note)
{
    // Note and age are set before `noteStarted`, which can then read them. A stolen voice comes
    // here directly, without a `noteStopped` for its old note.
    voice->currentlyPlayingNote = note;
    voice->noteOnTime = note_on_counter++;
    voice->noteStarted();
}

void MpeSynthBase::stopVoice (MpeVoice* voice, juce::MPENote note, bool allow_tail_off)
{
    voice->currentlyPlayingNote = note;
    voice->noteStopped (allow_tail_off);
}

void MpeSynthBase::noteAdded (juce::MPENote note)
{
    // Without a voice the note stays silent for good: nothing here gives it one later, and its
    // changes match no voice.
    if (auto* voice = findFreeVoice (note, steal_voices.load (std::memory_order_relaxed)))
        startVoice (voice, note);
}

void MpeSynthBase::notePressureChanged (juce::MPENote note)
{
    const int n = getNumVoices();
    for (int i = 0; i < n; ++i)
    {
        auto* voice = voices[(size_t) i].get();
        if (voice->isCurrentlyPlayingNote (note))
        {
            // The whole note is replaced before the hook runs, so the voice reads the new value.
            // The loop goes on after a match and updates every voice playing the note.
            voice->currentlyPlayingNote = note;
            voice->notePressureChanged();
        }
    }
}

void MpeSynthBase::notePitchbendChanged (juce::MPENote note)
{
    const int n = getNumVoices();
    for (int i = 0; i < n; ++i)
    {
        auto* voice = voices[(size_t) i].get();
        if (voice->isCurrentlyPlayingNote (note))
        {
            voice->currentlyPlayingNote = note;
            voice->notePitchbendChanged();
        }
    }
}

void MpeSynthBase::noteTimbreChanged (juce::MPENote note)
{
    const int n = getNumVoices();
    for (int i = 0; i < n; ++i)
    {
        auto* voice = voices[(size_t) i].get();
        if (voice->isCurrentlyPlayingNote (note))
        {
            voice->currentlyPlayingNote = note;
            voice->noteTimbreChanged();
        }
    }
}

void MpeSynthBase::noteKeyStateChanged (juce::MPENote note)
{
    const int n = getNumVoices();
    for (int i = 0; i < n; ++i)
    {
        auto* voice = voices[(size_t) i].get();
        if (voice->isCurrentlyPlayingNote (note))
        {
            // Stealing reads the key state from this copy, so it has to follow the pedals as well
            // as the keys.
            voice->currentlyPlayingNote = note;
            voice->noteKeyStateChanged();
        }
    }
}

void MpeSynthBase::noteReleased (juce::MPENote note)
{
    for (int i = getNumVoices(); --i >= 0;)
    {
        auto* voice = voices[(size_t) i].get();
        if (voice->isCurrentlyPlayingNote (note))
            stopVoice (voice, note, true);
    }
}

MpeVoice* MpeSynthBase::findFreeVoice (juce::MPENote note, bool steal) const noexcept
{
    const int n = getNumVoices();
    // List order decides among idle voices. Stealing is reached only when every voice is active.
    for (int i = 0; i < n; ++i)
        if (! voices[(size_t) i]->isActive())
            return voices[(size_t) i].get();

    return steal ? findVoiceToSteal (note) : nullptr;
}

MpeVoice* MpeSynthBase::findVoiceToSteal (juce::MPENote note) const noexcept
{
    const int n = getNumVoices();
    if (n == 0)
        return nullptr;

    // The lowest and the highest notes still held (by a key or a pedal) are spared if possible.
    MpeVoice* low = nullptr;
    MpeVoice* top = nullptr;

    for (int i = 0; i < n; ++i)
    {
        auto* voice = voices[(size_t) i].get();

        // Oldest first: an insertion into the sorted candidates, stable for equal ages.
        int at = i;
        // Ages 5, 3, 4 become 5, then 3 5, then 3 4 5. The fixed member array serves as scratch
        // space, so a const call still writes shared state.
        while (at > 0 && candidates[(size_t) at - 1]->noteOnTime > voice->noteOnTime)
        {
            candidates[(size_t) at] = candidates[(size_t) at - 1];
            --at;
        }
        candidates[(size_t) at] = voice;

        // Held notes 40, 52 and 67 give 40 as low and 67 as top, leaving 52 open to stealing.
        // Released voices never count here.
        if (! voice->isPlayingButReleased())
        {
            const int number = voice->getCurrentlyPlayingNote().initialNote;

            if (low == nullptr || number < low->getCurrentlyPlayingNote().initialNote)
                low = voice;

            if (top == nullptr || number > top->getCurrentlyPlayingNote().initialNote)
                top = voice;
        }
    }

    // With one held note it counts as the lowest.
    if (top == low)
        top = nullptr;

    // Returns the first match from the oldest on, so each pass below yields the oldest voice that
    // fits, and a later pass runs only if the earlier ones found none.
    const auto sorted = [this, n] (auto&& pick) -> MpeVoice* {
        for (int i = 0; i < n; ++i)
            if (pick (candidates[(size_t) i]))
                return candidates[(size_t) i];
        return nullptr;
    };

    // The same note number again: the oldest voice playing it.
    if (note.isValid())
        if (auto* voice = sorted (
                [&] (const MpeVoice* v) { return v->getCurrentlyPlayingNote().initialNote == note.initialNote; }))
            return voice;

    const auto spared = [low, top] (const MpeVoice* v) { return v == low || v == top; };

    if (auto* voice = sorted ([&] (const MpeVoice* v) { return ! spared (v) && v->isPlayingButReleased(); }))
        return voice;

    // Released voices were ruled out by the pass before, so this finds notes that only a pedal
    // still holds.
    if (auto* voice = sorted ([&] (const MpeVoice* v) {
            const auto key = v->getCurrentlyPlayingNote().keyState;
            return ! spared (v) && key != juce::MPENote::keyDown && key != juce::MPENote::keyDownAndSustained;
        }))
        return voice;

    if (auto* voice = sorted ([&] (const MpeVoice* v) { return ! spared (v); }))
        return voice;

    // Only spared voices are left: the bass note is kept longest.
    return top != nullptr ? top : low;
}

} // namespace tessaron
