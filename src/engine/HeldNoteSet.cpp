/*
 * Keeps the held notes in a list sorted by key and, while ordered is set, a second list by arrival
 * whose last entry is the newest note.
 */
#include "engine/HeldNoteSet.h"

#include "engine/MidiUtils.h"

namespace tessaron
{

NoteKey NoteKey::from_message (const juce::MidiMessage& message) noexcept
{
    return { midi_channel_of (message), message.getNoteNumber(), message.getFloatVelocity() };
}

HeldNoteSet::HeldNoteSet()
{
    notes.ensureStorageAllocated (reserved_keys);
    arrival.ensureStorageAllocated (reserved_keys);
}

void HeldNoteSet::add (const NoteKey& key)
{
    // An equal key already present only takes the new velocity.
    int at = 0;
    while (at < notes.size() && notes.getReference (at) < key)
        ++at;
    if (at < notes.size() && notes.getReference (at) == key)
        notes.getReference (at) = key;
    else
        notes.insert (at, key);

    if (ordered)
    {
        // Taken out before it is added, so a key struck again moves to the end and is listed once.
        arrival.removeAllInstancesOf (key);
        arrival.add (key);
    }
}

void HeldNoteSet::remove (const NoteKey& key)
{
    notes.removeFirstMatchingValue (key);

    if (ordered)
        arrival.removeAllInstancesOf (key);
}

void HeldNoteSet::clear() noexcept
{
    notes.clearQuick();
    arrival.clearQuick();
}

const NoteKey* HeldNoteSet::most_recent() const noexcept
{
    if (! ordered || arrival.isEmpty())
        return nullptr;

    // Points into arrival itself, so it holds only until the next add, remove or clear.
    return &arrival.getReference (arrival.size() - 1);
}

} // namespace tessaron
