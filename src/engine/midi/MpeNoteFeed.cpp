/*
 * Passes note changes through a ring of numbered slots without locks. A writer claims a position
 * in write_pos, fills the slot and then raises its sequence; the reader takes the slot once that
 * number shows it is filled, and raises it again to free it for the next lap. Attaching and
 * detaching switch the writers on or off and empty the ring.
 */
#include "engine/midi/MpeNoteFeed.h"

namespace tessaron
{

MpeNoteFeed::MpeNoteFeed()
{
    // A slot whose sequence equals a writer's position is free for it, so the first lap starts
    // with slot i at i.
    for (std::uint64_t i = 0; i < (std::uint64_t) num_slots; ++i)
        slots[(size_t) i].sequence.store (i, std::memory_order_relaxed);
}

void MpeNoteFeed::attach()
{
    // Emptying pops from the ring, so it counts as reading and must not overlap another pop. It
    // also removes a change whose push passed the attached check just before a detach.
    drop_waiting();
    attached.store (true, std::memory_order_release);
}

void MpeNoteFeed::detach()
{
    attached.store (false, std::memory_order_release);
    drop_waiting();
}

void MpeNoteFeed::drop_waiting() noexcept
{
    MpeNoteEvent ignored;
    while (pop (ignored))
    {
    }
}

bool MpeNoteFeed::push (int kind, const juce::MPENote& note) noexcept
{
    if (! attached.load (std::memory_order_acquire))
        return false;

    auto pos = write_pos.load (std::memory_order_relaxed);

    for (;;)
    {
        // One slot always stays free, so a full ring never looks like an empty one to a reader
        // that checks positions only.
        if (pos - read_pos.load (std::memory_order_acquire) >= (std::uint64_t) max_waiting)
            return false;

        auto& slot = slots[(size_t) (pos & (num_slots - 1))];
        const auto seq = slot.sequence.load (std::memory_order_acquire);
        const auto diff = (std::int64_t) (seq - pos);

        if (diff == 0)
        {
            // Moving write_pos claims the slot for this writer alone; on failure pos holds the
            // current position and the loop tries again.
            if (write_pos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
            {
                slot.event.kind = kind;
                slot.event.note = note;
                // Stored last, so a reader that sees pos + 1 also sees the whole event.
                slot.sequence.store (pos + 1, std::memory_order_release);
                return true;
            }
        }
        else if (diff < 0)
        {
            return false; // the reader has not yet freed this slot
        }
        else
        {
            pos = write_pos.load (std::memory_order_relaxed);
        }
    }
}

bool MpeNoteFeed::pop (MpeNoteEvent& event) noexcept
{
    const auto pos = read_pos.load (std::memory_order_relaxed);
    auto& slot = slots[(size_t) (pos & (num_slots - 1))];

    if (slot.sequence.load (std::memory_order_acquire) != pos + 1)
        return false;

    event = slot.event;
    slot.event = MpeNoteEvent {};
    // Frees the slot for the next lap: slot 5, popped at position 5, now waits for the writer at
    // 2053.
    slot.sequence.store (pos + num_slots, std::memory_order_release);
    read_pos.store (pos + 1, std::memory_order_release);
    return true;
}

int MpeNoteFeed::waiting() const noexcept
{
    return (int) (write_pos.load (std::memory_order_acquire) - read_pos.load (std::memory_order_acquire));
}

} // namespace tessaron
