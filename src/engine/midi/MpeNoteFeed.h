#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tessaron
{

/** One change of the notes the instrument holds, as a note display reads it. */
struct MpeNoteEvent
{
    enum Kind { empty = 0, added = 1, released = 2, changed = 3, clear_all = 4 };

    int kind = empty;
    juce::MPENote note {};
};

/** Carries the instrument's note changes from the thread that feeds it MIDI (the audio thread)
    to a display on the message thread.

    It is registered with the instrument once, before audio starts, and stays registered for the
    instrument's life, so the instrument's listener list never changes while audio runs. While no
    display is attached it drops every change at once. Pushing takes no lock and allocates
    nothing: the slots are made here, and each carries a sequence number that tells a writer when
    it may fill the slot and the reader when it may take it, so a second writer (a reset on
    another thread) is safe too. At most `max_waiting` changes wait; later ones are dropped until
    the reader catches up. */
class MpeNoteFeed final : public juce::MPEInstrument::Listener
{
public:
    static constexpr int num_slots = 2048;
    static constexpr int max_waiting = num_slots - 1;

    MpeNoteFeed();

    /** Message thread: starts or stops keeping changes. Attaching drops what waited before. */
    void attach();
    void detach();
    bool is_attached() const noexcept { return attached.load (std::memory_order_acquire); }

    /** Any thread, lock-free. False when the change was dropped (detached or full). */
    bool push (int kind, const juce::MPENote& note) noexcept;

    /** The reader's side (one thread at a time): the oldest waiting change, if any. */
    bool pop (MpeNoteEvent& event) noexcept;

    /** Changes waiting now, as far as the reader can tell. */
    int waiting() const noexcept;

    void noteAdded (juce::MPENote note) override { push (MpeNoteEvent::added, note); }
    void notePressureChanged (juce::MPENote note) override { push (MpeNoteEvent::changed, note); }
    void notePitchbendChanged (juce::MPENote note) override { push (MpeNoteEvent::changed, note); }
    void noteTimbreChanged (juce::MPENote note) override { push (MpeNoteEvent::changed, note); }
    void noteKeyStateChanged (juce::MPENote note) override { push (MpeNoteEvent::changed, note); }
    void noteReleased (juce::MPENote note) override { push (MpeNoteEvent::released, note); }

private:
    void drop_waiting() noexcept;

    struct Slot
    {
        std::atomic<std::uint64_t> sequence { 0 };
        MpeNoteEvent event;
    };

    std::array<Slot, num_slots> slots;
    alignas (64) std::atomic<std::uint64_t> write_pos { 0 };
    alignas (64) std::atomic<std::uint64_t> read_pos { 0 };
    std::atomic<bool> attached { false };
};

} // namespace tessaron
