#pragma once

#include "dsp/core/Buffer.h"
#include "model/SoundSwitch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace tessaron
{

/** Note-ons and note-offs that came while the sound was switched off, in their order, played
    once the new sound is in. A fixed number fits; past it a note-on is dropped and a note-off
    takes its own note-on out, so that no note is left hanging (audio thread only). */
class SwitchHeldNotes
{
public:
    static constexpr int capacity = 512;

    /** A three-byte note-on or note-off. */
    void add (const juce::uint8* data) noexcept;
    bool empty() const noexcept { return count == 0; }
    void clear() noexcept { count = 0; }

    /** Hands every held event to add (data, size) in order, then forgets them. */
    template <typename Add>
    void release (Add&& add)
    {
        for (int i = 0; i < count; ++i)
            add (events[(size_t) i].data(), 3);
        count = 0;
    }

private:
    std::array<std::array<juce::uint8, 3>, capacity> events {};
    int count = 0;
};

/** The rendering thread's side of a sound switch: what the model does around each sub-block while
    a change of the whole sound fades the old sound out, holds the output silent and fades the new
    sound in.

    Audio thread, from the model's sub-block: `begin_block` before the sub-block renders (the
    switch's step: whether to clear the engine, from which sample notes may start), then
    `sort_note_events` with that step (while a load mutes, note events are dropped; while the
    switch is not open they are held, and the held ones start together on the first sample of
    full gain), and `apply` after it renders (the fade's gain). Before a host block,
    `take_rendered_ahead` plays what `fade_out_ahead` rendered ahead.

    The host's thread handing a state over, where that thread is the one that renders (no block
    comes while the change runs, so nothing would fade): `fade_out_ahead` raises a hold of its own
    and renders the old sound's fade to silence into the buffers here before anything changes; the
    caller releases that hold once the change is made.

    It waits for nothing: while a holder (the message thread, through `SoundSwitchGate`) keeps the
    switch held, the sub-blocks render silence until it releases. `prepare` sizes the buffers while
    no block runs; past that nothing here allocates or locks. */
class SoundSwitchAudio
{
public:
    explicit SoundSwitchAudio (SoundSwitch& s);

    /** While no block runs: the switch's fade at this rate, the ahead buffers sized for it, nothing
        held. */
    void prepare (double rate);

    /** reset_requested: someone asked for the engine to be cleared. engine_quiet: no voice sounds. */
    SoundSwitch::Step begin_block (bool reset_requested, bool engine_quiet, int n) noexcept
    {
        return sound_switch.begin_block (reset_requested, engine_quiet, n);
    }

    /** The sub-block's events after begin_block's step, in place; loading: a patch file's load
        mutes the output, and what is played meanwhile is dropped, not held. */
    void sort_note_events (juce::MidiBuffer& midi, const SoundSwitch::Step& step, bool loading, int n);

    /** The fade's gain on the rendered sub-block. */
    void apply (float* left, float* right, int n) noexcept { sound_switch.apply (left, right, n); }

    /** Renders the old sound's fade to silence ahead, under a hold of its own: request_reset()
        asks for the engine to be cleared, render() renders one sub-block of kSubBlockSize samples
        into rendered_left and rendered_right. Returns whether it raised the hold (false when no
        prepare sized the buffers). */
    template <typename RequestReset, typename Render>
    bool fade_out_ahead (RequestReset&& request_reset, Render&& render, const float* rendered_left, const float* rendered_right)
    {
        const int capacity = (int) ahead_left.size();
        if (capacity < kSubBlockSize)
            return false;

        // What an earlier switch rendered ahead and no block has played yet comes first.
        int made = ahead_count.load() - ahead_played.load();
        if (made > 0 && ahead_played.load() > 0)
        {
            std::copy_n (ahead_left.begin() + ahead_played.load(), made, ahead_left.begin());
            std::copy_n (ahead_right.begin() + ahead_played.load(), made, ahead_right.begin());
        }
        made = std::max (made, 0);
        ahead_played = 0;

        request_reset();
        sound_switch.hold();
        while (made + kSubBlockSize <= capacity && ! sound_switch.is_silent())
        {
            render();
            std::copy_n (rendered_left, kSubBlockSize, ahead_left.begin() + made);
            std::copy_n (rendered_right, kSubBlockSize, ahead_right.begin() + made);
            made += kSubBlockSize;
        }
        ahead_count = made;
        return true;
    }

    /** Fills the start of a host block with what was rendered ahead; how many samples it filled
        (left and right may be null: the samples are then taken and not heard). */
    int take_rendered_ahead (float* left, float* right, int n) noexcept;

private:
    void drop_note_events (juce::MidiBuffer& midi);
    /** Notes before sample from are held; the held ones start at from when it lies inside the n
        samples (the switch's fade has reached full gain there). */
    void hold_note_events (juce::MidiBuffer& midi, int from, int n);

    SoundSwitch& sound_switch;
    /** The notes that came while the switch was not open. */
    SwitchHeldNotes held_notes;
    /** Where the sorted events are gathered before they are swapped in (sized once). */
    juce::MidiBuffer sorted_events;
    // The old sound's fade-out rendered ahead, and how much of it the host blocks have played
    // (sized at prepare; rendering thread).
    std::vector<float> ahead_left, ahead_right;
    std::atomic<int> ahead_count { 0 }, ahead_played { 0 };
};

} // namespace tessaron
