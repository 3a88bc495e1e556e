/*
 * Note queries that hold only while isActive(), which a subclass may override, so the stored note
 * alone doesn't decide.
 */
#include "engine/midi/MpeVoice.h"

namespace tessaron
{

bool MpeVoice::isCurrentlyPlayingNote (juce::MPENote note) const noexcept
{
    return isActive() && currentlyPlayingNote.noteID == note.noteID;
}

bool MpeVoice::isPlayingButReleased() const noexcept
{
    return isActive() && currentlyPlayingNote.keyState == juce::MPENote::off;
}

} // namespace tessaron
