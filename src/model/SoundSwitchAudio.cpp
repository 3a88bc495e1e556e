#include "model/SoundSwitchAudio.h"

#include <cmath>

namespace tessaron
{

namespace
{
bool is_note_on_or_off (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes < 1)
        return false;
    const auto kind = event.data[0] & 0xF0;
    return kind == 0x80 || kind == 0x90;
}
} // namespace

SoundSwitchAudio::SoundSwitchAudio (SoundSwitch& s)
    : sound_switch (s)
{
    sorted_events.ensureSize (12296);
}

void SoundSwitchAudio::prepare (double rate)
{
    sound_switch.prepare (rate);
    // The fade in sub-blocks, the silent one that clears the engine, and one to spare.
    const int ahead = ((int) std::ceil (SoundSwitch::fade_seconds * rate / kSubBlockSize) + 2) * kSubBlockSize;
    ahead_left.assign ((size_t) ahead, 0.0f);
    ahead_right.assign ((size_t) ahead, 0.0f);
    ahead_count = ahead_played = 0;
    held_notes.clear();
}

void SoundSwitchAudio::sort_note_events (juce::MidiBuffer& midi, const SoundSwitch::Step& step, bool loading, int n)
{
    if (loading)
    {
        // A patch file's load mutes for its grace time and drops what is played meanwhile.
        held_notes.clear();
        drop_note_events (midi);
    }
    else if (step.notes_from > 0 || ! held_notes.empty())
    {
        hold_note_events (midi, step.notes_from, n);
    }
}

void SoundSwitchAudio::drop_note_events (juce::MidiBuffer& midi)
{
    sorted_events.clear();
    for (const auto event : midi)
        if (! is_note_on_or_off (event))
            sorted_events.addEvent (event.data, event.numBytes, event.samplePosition);
    midi.swapWith (sorted_events);
}

void SoundSwitchAudio::hold_note_events (juce::MidiBuffer& midi, int from, int n)
{
    // The events stay in order: what came before the held notes' start keeps its place, the held
    // notes start together at it, ahead of the sub-block's own events there.
    sorted_events.clear();
    auto play_held = [this, from] {
        held_notes.release ([this, from] (const juce::uint8* data, int size) { sorted_events.addEvent (data, size, from); });
    };

    bool played = from >= n;
    for (const auto event : midi)
    {
        if (! played && event.samplePosition >= from)
        {
            play_held();
            played = true;
        }
        if (event.samplePosition < from && is_note_on_or_off (event) && event.numBytes == 3)
            held_notes.add (event.data);
        else
            sorted_events.addEvent (event.data, event.numBytes, event.samplePosition);
    }
    if (! played)
        play_held();

    midi.swapWith (sorted_events);
}

int SoundSwitchAudio::take_rendered_ahead (float* left, float* right, int n) noexcept
{
    const int played = ahead_played.load (std::memory_order_relaxed);
    const int k = std::min (ahead_count.load (std::memory_order_relaxed) - played, n);
    if (k <= 0)
        return 0;
    if (left != nullptr)
        std::copy_n (ahead_left.begin() + played, k, left);
    if (right != nullptr)
        std::copy_n (ahead_right.begin() + played, k, right);
    if (played + k >= ahead_count.load (std::memory_order_relaxed))
        ahead_count = ahead_played = 0;
    else
        ahead_played = played + k;
    return k;
}

void SwitchHeldNotes::add (const juce::uint8* data) noexcept
{
    if (count < capacity)
    {
        events[(size_t) count++] = { data[0], data[1], data[2] };
        return;
    }

    // Full: a note-off ends the last held note-on of its key and channel, so that no note is
    // left on; a note-on (or an unmatched note-off) is dropped.
    const bool is_off = (data[0] & 0xF0) == 0x80 || ((data[0] & 0xF0) == 0x90 && data[2] == 0);
    if (! is_off)
        return;
    for (int i = count; --i >= 0;)
    {
        const auto& held = events[(size_t) i];
        if ((held[0] & 0xF0) == 0x90 && held[2] != 0 && (held[0] & 0x0F) == (data[0] & 0x0F) && held[1] == data[1])
        {
            std::move (events.begin() + i + 1, events.begin() + count, events.begin() + i);
            --count;
            return;
        }
    }
}

} // namespace tessaron
