#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaron
{

/** How many note-ons of each channel and key still wait for their note-off, so that one note-on
    and one note-off per key pass however many overlapping note-ons arrive. Row 0 takes messages
    without a channel, rows 1..16 the MIDI channels; columns are the keys. One thread at a time
    (the audio thread while it handles MIDI); never allocates. */
class NoteCountTable
{
public:
    static constexpr int rows = 17;
    static constexpr int columns = 128;

    /** The count; 0 outside the table. */
    int get (int row, int key) const noexcept;

    /** One more note-on; true when it is the key's first. A count at 255 stays there (and the
        note-on is not the first), so that a pile of note-ons can never wrap the count to 0 and
        lose the note-off that matches them. Outside the table nothing changes. */
    bool increment (int row, int key) noexcept;

    /** One note-off; true when it matched the key's last note-on. A key at 0, or one outside
        the table, changes nothing and gives false. */
    bool decrement (int row, int key) noexcept;

    void clear() noexcept;

    /** Increments minus successful decrements since the last clear. */
    int get_total() const noexcept { return total; }

private:
    static bool inside (int row, int key) noexcept { return row >= 0 && row < rows && key >= 0 && key < columns; }

    std::array<std::uint8_t, (std::size_t) (rows* columns)> counts {};
    int total = 0;
};

} // namespace tessaron
