#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaron
{

/** A voice of an `MpeSynthBase`: the note it plays, and the operations the synthesiser calls as
    the note starts, changes, stops and renders. Everything here runs on the audio thread, except
    `setCurrentSampleRate`, which comes while no block renders. */
class MpeVoice
{
public:
    virtual ~MpeVoice() = default;

    /** The note this voice plays; an invalid note while it plays none. */
    juce::MPENote getCurrentlyPlayingNote() const noexcept { return currentlyPlayingNote; }
    bool isCurrentlyPlayingNote (juce::MPENote note) const noexcept;
    virtual bool isActive() const { return currentlyPlayingNote.isValid(); }
    /** Playing a note whose key and pedals have all let go of it. */
    bool isPlayingButReleased() const noexcept;

    virtual void noteStarted() = 0;
    /** The note ended: fade out when `allowTailOff`, else stop at once and clear the note. */
    virtual void noteStopped (bool allowTailOff) = 0;
    virtual void notePressureChanged() = 0;
    virtual void notePitchbendChanged() = 0;
    virtual void noteTimbreChanged() = 0;
    virtual void noteKeyStateChanged() = 0;

    /** Adds the voice's sound into the output's samples start .. start + n. */
    virtual void renderNextBlock (juce::AudioBuffer<float>& output, int start, int n) = 0;

    virtual void setCurrentSampleRate (double /*rate*/) {}

    /** The synthesiser's count of started notes when this voice's note started: lower is older. */
    juce::uint32 noteOnTime = 0;

protected:
    /** Ends the note for good; the voice is free again. */
    void clearCurrentNote() noexcept { currentlyPlayingNote = juce::MPENote(); }

    juce::MPENote currentlyPlayingNote;

private:
    friend class MpeSynthBase;
};

} // namespace tessaron
