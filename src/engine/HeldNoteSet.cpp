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
    // Exactly the reserve, which the list never shrinks below (asking for room gives half as much
    // again, which the first removal would give back).
    arrival.resize (reserved_keys);
    arrival.minimiseStorageOverheads();
    arrival.clearQuick();
}

void HeldNoteSet::add (const NoteKey& key)
{
    // An equal key already present only takes the new velocity.
    notes.add (key);

    if (ordered)
    {
        arrival.removeAllInstancesOf (key);
        arrival.add (key);
    }
}

void HeldNoteSet::remove (const NoteKey& key)
{
    notes.removeValue (key);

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

    return &arrival.getReference (arrival.size() - 1);
}

} // namespace tessaron
