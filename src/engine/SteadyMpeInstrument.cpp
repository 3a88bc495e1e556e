#include "engine/SteadyMpeInstrument.h"

namespace tessaron
{

namespace
{
    // The framework keeps its note list private and offers no way to size it; an explicit
    // instantiation may name a private member, which gives this class a pointer to it.
    template <typename Tag, typename Tag::type member>
    struct MemberAccess
    {
        friend typename Tag::type member_of (Tag) { return member; }
    };

    struct NoteListTag
    {
        using type = juce::Array<juce::MPENote> juce::MPEInstrument::*;
        friend type member_of (NoteListTag);
    };

    template struct MemberAccess<NoteListTag, &juce::MPEInstrument::notes>;

    juce::MPENote inert_note()
    {
        juce::MPENote note;
        note.midiChannel = 0;
        note.keyState = juce::MPENote::off;
        return note;
    }
} // namespace

SteadyMpeInstrument::SteadyMpeInstrument()
    : juce::MPEInstrument (juce::MPEZoneLayout (juce::MPEZone (juce::MPEZone::Type::lower, 15)))
{
    keep_storage();
}

juce::Array<juce::MPENote>& SteadyMpeInstrument::notes()
{
    return this->*member_of (NoteListTag {});
}

void SteadyMpeInstrument::keep_storage()
{
    const juce::ScopedLock hold (lock);
    notes().ensureStorageAllocated (reserved);
}

bool SteadyMpeInstrument::may_end_notes (const juce::MidiMessage& message)
{
    // A note-on may retrigger a sounding note (its old entry is removed first).
    return message.isNoteOnOrOff() || message.isResetAllControllers() || message.isAllNotesOff()
        || message.isSustainPedalOff() || message.isSostenutoPedalOff();
}

void SteadyMpeInstrument::processNextMidiEvent (const juce::MidiMessage& message)
{
    const juce::ScopedLock hold (lock);
    auto& list = notes();

    if (! may_end_notes (message) || list.size() > max_kept_notes)
    {
        juce::MPEInstrument::processNextMidiEvent (message);
        return;
    }

    // No allocation unless something emptied the list through the framework since.
    list.ensureStorageAllocated (reserved);

    // With the padding the list stays at least half full whatever the message removes, and a
    // note-on still fits.
    const auto inert = inert_note();
    for (int i = 0; i < padding; ++i)
        list.add (inert);

    juce::MPEInstrument::processNextMidiEvent (message);

    // Drop the padding without a removal (which would shrink the list): empty it, keeping its
    // storage, and put the real notes back in their order.
    int count = 0;
    for (const auto& note : list)
        if (note.midiChannel != 0 && count < (int) kept.size())
            kept[(size_t) count++] = note;

    list.clearQuick();
    for (int i = 0; i < count; ++i)
        list.add (kept[(size_t) i]);
}

} // namespace tessaron
