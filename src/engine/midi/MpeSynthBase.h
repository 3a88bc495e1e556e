#pragma once

#include "engine/midi/MpeNoteTracker.h"
#include "engine/midi/MpeVoice.h"

#include <array>
#include <atomic>
#include <memory>

namespace tessaron
{

/** A polyphonic MPE synthesiser's base: feeds MIDI to its note tracker, gives each new note a
    free voice (or, with stealing on, the voice the heuristics below pick), passes a note's
    changes and its end to the voice that plays it, and renders the voices between MIDI events.

    A block is split at its events' times: the first piece may be as short as one sample, later
    ones are at least the minimum size (32 unless set), or every piece is when the minimum is
    strict; events that fall inside a piece apply at its start.

    Nothing on the audio thread locks or allocates: the voices sit in a fixed list, the tracker
    keeps a fixed list of notes, and the setup from the message thread is handed over by the
    tracker. Voices are added on the message thread (safe while blocks render: a voice becomes
    visible once it is complete); `clearVoices` and `setCurrentPlaybackSampleRate` run while no
    block renders. */
class MpeSynthBase : private MpeNoteTracker::Listener
{
public:
    static constexpr int max_voices = 64;

    MpeSynthBase();
    ~MpeSynthBase() override;

    MpeSynthBase (const MpeSynthBase&) = delete;
    MpeSynthBase& operator= (const MpeSynthBase&) = delete;

    // Message thread.
    /** Takes ownership; false (and the voice is deleted) when the list is full. */
    bool addVoice (MpeVoice* voice);
    void clearVoices();
    int getNumVoices() const noexcept { return num_voices.load (std::memory_order_acquire); }
    MpeVoice* getVoice (int index) const noexcept;

    void setVoiceStealingEnabled (bool steal) noexcept { steal_voices.store (steal); }
    void setMinimumRenderingSubdivisionSize (int samples, bool strict = false) noexcept;

    void setZoneLayout (juce::MPEZoneLayout layout) { instrument.setZoneLayout (layout); }
    void enableLegacyMode (int pitchbend_range = 2, juce::Range<int> channels = juce::Range<int> (1, 17))
    {
        instrument.enableLegacyMode (pitchbend_range, channels);
    }
    void setPressureTrackingMode (MpeNoteTracker::TrackingMode mode) { instrument.setPressureTrackingMode (mode); }
    void setPitchbendTrackingMode (MpeNoteTracker::TrackingMode mode) { instrument.setPitchbendTrackingMode (mode); }
    void setTimbreTrackingMode (MpeNoteTracker::TrackingMode mode) { instrument.setTimbreTrackingMode (mode); }

    /** While no block renders: ends every note and voice at once and tells the voices the rate. */
    virtual void setCurrentPlaybackSampleRate (double rate);

    // Audio thread.
    /** Renders samples start .. start + n of the output, applying the buffer's events in that
        range at their times. */
    void renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int start, int n);
    /** One event: controllers and program changes to their hooks, then to the note tracker. */
    virtual void handleMidiEvent (const juce::MidiMessage& message);
    virtual void handleController (int /*channel*/, int /*controller*/, int /*value*/) {}
    virtual void handleProgramChange (int /*channel*/, int /*program*/) {}
    /** Stops every voice, then ends the tracker's notes. */
    void turnOffAllVoices (bool allow_tail_off);

    const MpeNoteTracker& getInstrument() const noexcept { return instrument; }

protected:
    /** Renders every active voice into samples start .. start + n. */
    virtual void renderNextSubBlock (juce::AudioBuffer<float>& output, int start, int n);

    /** The first inactive voice; with `steal`, else the one `findVoiceToSteal` picks. */
    MpeVoice* findFreeVoice (juce::MPENote note, bool steal) const noexcept;
    /** Among active voices: the oldest on the same note number; else the oldest released one,
        then the oldest no key holds, then the oldest, sparing the lowest and the highest held
        notes; else the highest, else the lowest. */
    MpeVoice* findVoiceToSteal (juce::MPENote note) const noexcept;

    MpeNoteTracker instrument;

private:
    void startVoice (MpeVoice* voice, juce::MPENote note);
    void stopVoice (MpeVoice* voice, juce::MPENote note, bool allow_tail_off);

    void noteAdded (juce::MPENote note) override;
    void notePressureChanged (juce::MPENote note) override;
    void notePitchbendChanged (juce::MPENote note) override;
    void noteTimbreChanged (juce::MPENote note) override;
    void noteKeyStateChanged (juce::MPENote note) override;
    void noteReleased (juce::MPENote note) override;

    std::array<std::unique_ptr<MpeVoice>, max_voices> voices;
    std::atomic<int> num_voices { 0 };
    // The steal candidates, sorted by age; only the audio thread touches them.
    mutable std::array<MpeVoice*, max_voices> candidates {};

    double sample_rate = 0.0;
    std::atomic<bool> steal_voices { false };
    std::atomic<int> minimum_sub_block { 32 };
    std::atomic<bool> strict_sub_blocks { false };
    juce::uint32 note_on_counter = 0;
};

} // namespace tessaron
