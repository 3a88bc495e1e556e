#include "engine/seq/HeldNoteSet.h"

#include "engine/midi/MidiUtils.h"

#include <algorithm>

namespace tessaron
{

NoteKey NoteKey::from_message (const juce::MidiMessage& message) noexcept
{
    return { midi_channel_of (message), message.getNoteNumber(), message.getFloatVelocity() };
}

namespace
{
// Exactly the reserve, which the list never shrinks below (asking for room gives half as much
// again, which the first removal would give back).
template <typename List>
void allocate_exactly_the_reserve (List& list)
{
    list.resize (HeldNoteSet::reserved_keys);
    list.minimiseStorageOverheads();
    list.clearQuick();
}
} // namespace

HeldNoteSet::HeldNoteSet()
{
    allocate_exactly_the_reserve (notes);
    allocate_exactly_the_reserve (arrival);
}

void HeldNoteSet::add (const NoteKey& key)
{
    // An equal key already present only takes the new velocity.
    auto* place = std::lower_bound (notes.begin(), notes.end(), key);
    if (place != notes.end() && *place == key)
        place->velocity = key.velocity;
    else
        notes.insert ((int) (place - notes.begin()), key);

    if (ordered)
    {
        arrival.removeAllInstancesOf (key);
        arrival.add (key);
    }
}

void HeldNoteSet::remove (const NoteKey& key)
{
    auto* place = std::lower_bound (notes.begin(), notes.end(), key);
    if (place != notes.end() && *place == key)
        notes.remove ((int) (place - notes.begin()));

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
