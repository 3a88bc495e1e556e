#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace tessaron
{

/** The fade around a change of the whole sound (a state or preset load, an engine reset).

    The audio thread fades the output out over a few milliseconds, clears the engine once it is
    silent, stays silent while a change is held open (notes are dropped meanwhile) and until the
    killed voices have ended, clears the engine again and fades the new sound in from silence.
    The notes that come meanwhile are held and start on the first sample the fade-in has reached
    full gain, so that they sound as they would on an open switch.
    A holder on another thread raises a hold, waits until the audio thread reports silence, makes
    its change and lowers the hold; nothing it changes is heard half faded.

    Audio thread: `begin_block` before a sub-block is rendered, `apply` after. Any other thread:
    `hold`, `wait_until_silent`, `release`. Nothing here allocates or locks. */
class SoundSwitch
{
public:
    static constexpr double fade_seconds = 0.005;
    /** The longest the engine stays silent after the hold waiting for its killed voices. */
    static constexpr double settle_seconds = 0.03;

    void prepare (double rate) noexcept;

    /** What the audio thread does for the sub-block about to be rendered. */
    struct Step
    {
        bool clear_engine = false; // the engine is cleared before rendering
        /** Notes before this sample are held; the held ones start at it when it lies inside the
            sub-block (the first sample of full gain). 0 on an open switch. */
        int notes_from = 0;
    };

    /** reset_requested: someone asked for the engine to be cleared (it is, once silent).
        engine_quiet: no voice sounds. */
    Step begin_block (bool reset_requested, bool engine_quiet, int n) noexcept;
    /** The fade's gain on the rendered output. */
    void apply (float* left, float* right, int n) noexcept;

    /** Any thread: the output fades to silence and stays silent until the matching release.
        Returns the hold's number, for wait_until_silent. */
    juce::uint32 hold() noexcept;
    void release() noexcept;

    /** After hold(): waits until the audio thread is silent under that hold. Gives up when it has
        rendered nothing for idle_ms (no audio thread runs, or it waits for the caller) or after
        max_ms, and at once when nothing has rendered since the switch was made; true when the
        output is silent. */
    bool wait_until_silent (juce::uint32 hold_number, int idle_ms, int max_ms) const;

    /** Whether the calling thread is the one that last rendered. */
    bool is_audio_thread() const noexcept;
    bool is_audio_thread (juce::Thread::ThreadID thread) const noexcept
    {
        return thread != nullptr && thread == audio_thread.load();
    }

    /** Below this the output counts as silent: a change then needs no fade. */
    static constexpr float quiet_level = 1.0e-5f;

    /** Any thread: where the audio thread's fade stands. */
    bool is_silent() const noexcept { return phase.load (std::memory_order_relaxed) == Phase::silent; }
    bool is_open() const noexcept { return phase.load (std::memory_order_relaxed) == Phase::open; }

private:
    enum class Phase { open, fading_out, silent, fading_in };

    static float shape (float x) noexcept { return x * x * (3.0f - 2.0f * x); }
    /** The first sample of the next n whose fade-in gain is 1, as apply steps it; n when none. */
    int fade_in_end (int n) const noexcept;

    // Written by the audio thread only.
    std::atomic<Phase> phase { Phase::open };
    float position = 1.0f; // 1 open, 0 silent; the gain is its smooth shape
    float step = 1.0f;
    int settle_samples = 0, silent_samples = 0;
    float last_peak = 0.0f; // of the last sub-block as rendered, before the fade

    // Between threads.
    std::atomic<int> holds { 0 };
    std::atomic<juce::uint32> hold_serial { 0 }, acked_serial { 0 };
    std::atomic<juce::uint32> blocks_rendered { 0 };
    std::atomic<juce::Thread::ThreadID> audio_thread { nullptr };
};

/** Opens and closes a sound switch around a change of the whole sound (a state set).

    The message thread (or the host's thread handing a state over) calls `begin` before the
    change and `end` after it; a begin without its end, or an end without a begin, does nothing.
    begin asks for the engine to be cleared, raises a hold and, unless the calling thread is the
    one that renders (named by `set_state_caller` while a host hands a state over), waits for the
    audio thread's silence: at most wait_ms, and no longer than idle_ms in which nothing rendered.
    The change that follows is then not heard half faded. end asks for the engine to be cleared
    again (what played during the change goes) and releases the hold, so the new sound fades in;
    a change that builds part of the new sound on another thread leaves end to that thread.
    Not for the audio thread. */
class SoundSwitchGate
{
public:
    static constexpr int wait_ms = 400, idle_ms = 150;

    explicit SoundSwitchGate (SoundSwitch& s) noexcept
        : sound_switch (s)
    {
    }

    template <typename RequestReset>
    void begin (RequestReset&& request_reset)
    {
        if (open.exchange (true))
            return;

        request_reset();
        const auto hold = sound_switch.hold();

        // A host that renders on the thread that hands the state over renders nothing until the
        // load returns: the fade then follows the change. Elsewhere the change waits for the
        // silence, a host block and the fade at most.
        const auto caller = state_caller.load();
        const bool renders_here = caller != nullptr ? sound_switch.is_audio_thread (caller) : sound_switch.is_audio_thread();
        silent_beside = ! renders_here && sound_switch.wait_until_silent (hold, idle_ms, wait_ms);
    }

    /** Any thread: the end may come from the thread that finished what the change needed. */
    template <typename RequestReset>
    void end (RequestReset&& request_reset)
    {
        if (! open.exchange (false))
            return;

        request_reset();
        sound_switch.release();
    }

    /** While the switch is open: an audio thread other than the changing one renders, and has
        gone silent for the change. What the change needs may then be built beside it, the
        switch held until that is done. */
    bool holds_beside_audio() const noexcept { return open.load() && silent_beside.load(); }

    /** The host's thread while it hands a state over (nullptr after); the load itself runs on
        the message thread. */
    void set_state_caller (juce::Thread::ThreadID thread) noexcept { state_caller = thread; }

private:
    SoundSwitch& sound_switch;
    std::atomic<bool> open { false }, silent_beside { false };
    std::atomic<juce::Thread::ThreadID> state_caller { nullptr };
};

} // namespace tessaron
