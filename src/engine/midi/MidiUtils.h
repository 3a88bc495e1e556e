#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaron
{

/** Channels are 1..16 for channel messages and 0 for system messages, so per-channel tables
    hold 17 entries. */
constexpr int midi_channel_slots = 17;
constexpr int midi_note_count = 128;

/** The table channel of a message: (status & 0x0F) + 1, or 0 for system messages. */
int midi_channel_of (const juce::MidiMessage& message) noexcept;
int midi_channel_of_status (int status_byte) noexcept;

/** Maps a 7-bit value onto the 14-bit MPE range so that 0, 64 and 127 land on 0, 8192 and
    16383. Negative values give 0, values above 127 count as 127. */
int to_14_bit (int value) noexcept;

/** A pitch-wheel position (0..16383, centre 8192) as a bend in -1..1. */
float pitch_wheel_to_bend (int value14) noexcept;

/** Folds a note number into 0..127 keeping its pitch class: below 0 into 0..11, above 127 into
    116..127. */
int wrap_note_number (int note) noexcept;

/** The names of controllers 1..127 as shown in the expression menus (entry i - 1 for i). */
juce::StringArray midi_cc_names();

/** The name of one controller, "invalid CC" outside 1..127. */
juce::String midi_cc_name (int controller);

} // namespace tessaron
