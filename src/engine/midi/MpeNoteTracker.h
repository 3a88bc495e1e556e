#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tessaron
{

/** Tracks the notes of an MPE or plain MIDI instrument: zone layout (with its RPN messages),
    note-on and note-off, retriggers, per-note pitchbend, pressure and timbre with a tracking mode
    for each, master-channel bends, sustain and sostenuto, and the legacy (non-MPE) mode. Every
    change is told to its listeners in the order it happens.

    The audio thread feeds it MIDI: nothing there locks or allocates. The notes live in a fixed
    list that holds every channel and note number at once (a retrigger replaces its note), so no
    message can overflow it.

    Configuration (zone layout, legacy mode, tracking modes) comes from the message thread: each
    call records the wanted setup and hands it over without a lock; the audio thread takes it up
    at its next message or block (`apply_pending_config`). A layout or mode change releases every
    note, as it always did. All Notes Off (controller 123) ends the notes of its channel or zone;
    Reset All Controllers (121) returns bend, pressure and the pedals to rest and ends only the
    notes the pedals held. Listeners are added before MIDI flows (adding is safe while it flows,
    removing is not). */
class MpeNoteTracker
{
public:
    using Listener = juce::MPEInstrument::Listener;
    using TrackingMode = juce::MPEInstrument::TrackingMode;

    /** One note per channel and note number at most. */
    static constexpr int max_notes = 16 * 128;
    static constexpr int max_listeners = 8;

    /** A lower zone with fifteen member channels. */
    MpeNoteTracker();
    explicit MpeNoteTracker (juce::MPEZoneLayout layout);

    MpeNoteTracker (const MpeNoteTracker&) = delete;
    MpeNoteTracker& operator= (const MpeNoteTracker&) = delete;

    // Message thread: the setup, taken up by the audio thread at its next message or block.
    void setZoneLayout (juce::MPEZoneLayout layout);
    void enableLegacyMode (int pitchbend_range = 2, juce::Range<int> channel_range = juce::Range<int> (1, 17));
    void setPressureTrackingMode (TrackingMode mode);
    void setPitchbendTrackingMode (TrackingMode mode);
    void setTimbreTrackingMode (TrackingMode mode);

    /** Before MIDI flows; false when the list is full. */
    bool addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The thread that feeds MIDI (or any thread while none does).
    void apply_pending_config() noexcept;
    void processNextMidiEvent (const juce::MidiMessage& message) noexcept;
    void releaseAllNotes() noexcept;

    int getNumPlayingNotes() const noexcept { return num_notes; }
    /** By position, oldest first; an invalid note past the end. */
    juce::MPENote getNote (int index) const noexcept;
    juce::MPENote getNote (int midi_channel, int note_number) const noexcept;
    bool isLegacyModeEnabled() const noexcept { return legacy.enabled; }
    const juce::MPEZoneLayout& getZoneLayout() const noexcept { return zone_layout; }

private:
    struct Legacy
    {
        bool enabled = false;
        juce::Range<int> channels { 1, 17 };
        int pitchbend_range = 2;
    };

    struct Dimension
    {
        TrackingMode mode = juce::MPEInstrument::lastNotePlayedOnChannel;
        std::array<juce::MPEValue, 16> last_received {};
        juce::MPEValue juce::MPENote::*value = nullptr;
    };

    /** What the message thread wants; `set_layout` and `release` say whether the layout part is
        to replace the one in use (MIDI may have changed it since) and whether notes end. */
    struct Config
    {
        juce::MPEZone lower { juce::MPEZone::Type::lower }, upper { juce::MPEZone::Type::upper };
        Legacy legacy;
        TrackingMode modes[3] { juce::MPEInstrument::lastNotePlayedOnChannel, juce::MPEInstrument::lastNotePlayedOnChannel,
                                juce::MPEInstrument::lastNotePlayedOnChannel };
        bool set_layout = false;
        bool release = false;
    };

    enum SlotState { slot_idle, slot_writing, slot_ready, slot_reading };

    void publish (bool set_layout, bool release);
    void apply (const Config& config) noexcept;

    template <typename Call>
    void tell (Call&& call) noexcept
    {
        const int n = num_listeners.load (std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            call (*listeners[(size_t) i]);
    }

    void note_on (int channel, int note_number, juce::MPEValue velocity) noexcept;
    void note_off (int channel, int note_number, juce::MPEValue velocity) noexcept;
    void end_notes (int channel) noexcept;
    void reset_controllers (int channel) noexcept;
    void controller (int channel, int number, int value) noexcept;
    void poly_aftertouch (int channel, int note_number, juce::MPEValue value) noexcept;
    void sustain_or_sostenuto (int channel, bool down, bool sostenuto) noexcept;

    void update_dimension (int channel, Dimension& dimension, juce::MPEValue value) noexcept;
    void update_dimension_master (bool lower_zone, Dimension& dimension, juce::MPEValue value) noexcept;
    void update_dimension_for_note (juce::MPENote& note, Dimension& dimension, juce::MPEValue value) noexcept;
    void tell_dimension_changed (const juce::MPENote& note, const Dimension& dimension) noexcept;
    juce::MPEValue initial_value (int channel, const Dimension& dimension) const noexcept;
    void update_total_pitchbend (juce::MPENote& note) const noexcept;

    bool is_member_channel (int channel) const noexcept;
    bool is_master_channel (int channel) const noexcept;
    bool is_using_channel (int channel) const noexcept;

    int find (int channel, int note_number) const noexcept;
    int find_last_played (int channel) const noexcept;
    int find_by_mode (int channel, TrackingMode mode) const noexcept;
    void remove_at (int index) noexcept;

    std::array<juce::MPENote, max_notes> notes {};
    int num_notes = 0;

    juce::MPEZoneLayout zone_layout;
    Legacy legacy;
    Dimension pitchbend, pressure, timbre;
    std::array<juce::uint8, 16> pressure_lsb {}, timbre_lsb {};
    std::array<bool, 16> member_sustained {};

    std::array<Listener*, max_listeners> listeners {};
    std::atomic<int> num_listeners { 0 };

    // The message thread's side of the hand-over, and the slot between the threads.
    Config requested;
    Config pending;
    std::atomic<int> slot { slot_idle };
};

} // namespace tessaron
