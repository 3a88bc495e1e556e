#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/DelayLine.h"
#include "dsp/filters/IirStep.h"
#include "dsp/core/ParamSmoother.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaron
{

/** The gate of one looper line: waits for its gap, opens a window (rises over the fade while it
    holds), closes over the fade, stays closed for the tail and waits again. */
struct LooperEnvelope
{
    /** One sample; returns the gain. */
    float step() noexcept;
    /** k samples, fewer than the countdown (no state changes among them), as k calls of step
        would take them; returns how many of their gains were above zero. */
    std::int64_t advance (std::int64_t k) noexcept;
    /** Samples from one opening of the window to the next. */
    std::int64_t cycle_samples() const noexcept;
    void prepare (double rate) noexcept;

    double sample_rate = -1.0;
    ParamSmoother gain { 0.02f };
    float gap_ms = 320.0f;
    float hold_ms = 120.0f;
    float tail_ms = 560.0f;
    float fade_ms = 500.0f;
    int countdown = -1;
    bool triggered = false;
    /** The open window's length and the samples played of it (length 0 once it has closed, -1
        before the first). */
    int window_length = -1;
    int window_count = -1;
    int state = 0;

    /** The window as the display reads it on the message thread: length and count in one word,
        stored together by the audio thread, so a read never pairs the count a closing window
        reached with the length it had before it closed. */
    struct ShownWindow
    {
        int length = -1;
        int count = -1;
    };
    ShownWindow shown_window() const noexcept;
    /** Stores the window for the display (audio thread, after each change of it). */
    void publish_window() noexcept;

private:
    std::atomic<std::uint64_t> shown { pack (-1, -1) };

    static constexpr std::uint64_t pack (int length, int count) noexcept
    {
        return ((std::uint64_t) (std::uint32_t) length << 32) | (std::uint64_t) (std::uint32_t) count;
    }
};

/** A feedback loop that records one channel and lets it through its gate, forwards or backwards. */
struct LooperLine
{
    void prepare (double rate);
    void reset() noexcept;
    void process (float* samples, int n) noexcept;
    /** n samples of silence: the gate and a backwards tap move on as processing them would
        move them; the loop keeps what it holds (below the floor, or the instance would not
        have rested). */
    void skip (std::int64_t n) noexcept;

    double sample_rate = -1.0;
    LooperEnvelope envelope;
    DelayLine delay;
    DelayTime play_tap, loop_tap;
    float play_ms = 400.0f;
    float loop_ms = 1200.0f;
    float feedback = 0.9f;
    float max_ms = 1000.0f;
    std::atomic<bool> reverse { false };
    bool reverse_request = false;
};

/** Pairs of looper lines (one per channel, sharing their timing) that keep recording the input
    and open their gates on irregular rhythms of their own. Mixes its own dry and wet signal;
    blocks never exceed 32 samples. */
class MicroLooper
{
public:
    MicroLooper (int pairs, float spread_ms, float hold_base);

    void set_params (float feedback, float hold_scale, float gap_scale, float wet, bool reverse) noexcept;
    void process (StereoBuffer& buffer, int n) noexcept;
    void prepare (double rate);
    void reset() noexcept;
    /** n samples of silent input: every line's gate clock and the ramps move on. */
    void skip (std::int64_t n) noexcept;
    /** Whether any line was fed sound above the floor within its length (its gate may be shut
        while the loop goes round). */
    bool holds_sound() const noexcept;

    /** For the window display (message thread): the played share of the line's window in cells,
        -1 while it is closed. */
    int line_progress (int line, int cells) const noexcept;

    double sample_rate = -1.0;
    int pairs;
    float spread_ms;
    float last_hold_scale = -1.0f;
    float last_gap_scale = -1.0f;
    ParamSmoother wet { 0.02f };
    ParamSmoother norm { 0.02f };
    std::unique_ptr<LooperLine[]> left_lines, right_lines;
    StereoBuffer dry { kSubBlockSize };
    StereoBuffer sum { kSubBlockSize };
    /** DC removal of the summed lines: a 10 Hz Butterworth high-pass per channel. */
    // The low cut at 10 Hz: in doubles, or at 384 kHz it holds DC for good.
    PreciseIirStep hpf_left, hpf_right;
    float hpf_cutoff_hz = 10.0f;
};

} // namespace tessaron
