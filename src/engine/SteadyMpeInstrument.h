#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace tessaron
{

/** The framework's MPE note tracker with a note list that keeps its storage. The framework's list
    gives memory back whenever it falls below half its capacity, so a note-off, a retrigger or a
    pedal release on the audio thread reallocates it. This one reserves room once and, around
    every message that may end notes, holds the list at least half full with inert entries (on
    MIDI channel 0, which no message or zone ever names), so that no removal shrinks it. */
class SteadyMpeInstrument final : public juce::MPEInstrument
{
public:
    /** The same zone layout as the framework's synthesiser makes by default: a lower zone with
        fifteen member channels. */
    SteadyMpeInstrument();

    void processNextMidiEvent (const juce::MidiMessage& message) override;

    /** Reserves the list's room again (message thread): after anything that emptied it through
        the framework, such as a sample-rate change, which frees its storage. */
    void keep_storage();

private:
    // The framework's array reserves between the room asked for and one and a half times it plus
    // eight, and shrinks when fewer than half its room is used: the padding covers half the
    // largest room it may have taken.
    static constexpr int reserved = 512;
    static constexpr int padding = (reserved * 3 / 2 + 8) / 2 + 1;

public:
    /** Notes held at once beyond which the list may grow (an allocation). */
    static constexpr int max_kept_notes = reserved - padding - 1;

private:

    juce::Array<juce::MPENote>& notes();
    static bool may_end_notes (const juce::MidiMessage& message);

    std::array<juce::MPENote, max_kept_notes + 1> kept {};
};

} // namespace tessaron
