#pragma once

#include "modulation/path/PathData.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace tessaron
{

/** The playback tables of a recorded path: x and y over the path's phase 0..1, one entry per
    millisecond of the path. Built on the message thread and never changed afterwards. */
class PathStreamData
{
public:
    explicit PathStreamData (std::shared_ptr<const PathData> path);

    /** Table value at a phase, linearly interpolated between entries. */
    float x_at (float phase) const noexcept { return read (x_table, phase); }
    float y_at (float phase) const noexcept { return read (y_table, phase); }

    std::shared_ptr<const PathData> path;
    juce::dsp::LookupTableTransform<float> x_table, y_table;
    float duration = 0.0f; // seconds
    int points = 2;
    float first_x = 0.0f, first_y = 0.0f; // the path's first point; 0 for an empty path

private:
    static float read (const juce::dsp::LookupTableTransform<float>& table, float phase) noexcept
    {
        return table.processSampleUnchecked (juce::jlimit (0.0f, 1.0f, phase));
    }
};

using PathSlot = LockedSharedPtr<PathStreamData>;

/** The playback cursor over a published path, one output pair per sample, in one-shot, loop
    (with a crossfade over the wrap) or ping-pong mode. Its owner sets the speed and mode before
    reading. Audio thread, except `set_enabled` and `set_source`, which the message thread may
    call while it plays. Never allocates and never waits. */
class PathReader
{
public:
    enum Mode { one_shot = 0, loop = 1, ping_pong = 2 };

    explicit PathReader (PathSlot* source = nullptr)
        : source (source)
    {
    }

    void set_source (PathSlot* s) noexcept { source = s; }
    void set_sample_rate (double rate) noexcept;
    /** From the start, forwards, not finished, no crossfade running. */
    void reset() noexcept;
    void set_enabled (bool on) noexcept { enabled.store (on, std::memory_order_relaxed); }
    bool is_enabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Takes the newest published path with a single try of the hand-over's lock; the path held
        stays in use when the try fails. The owner calls it once per block, before reading. */
    void adopt() noexcept;

    /** The next pair; (0, 0) with no path or playback off. The phase stays within 0..1 for any
        speed (a step is at most the whole path, and a step that is no number is none). */
    void read_next (float& x, float& y) noexcept;

    /** adopt, then n pairs; a finished one-shot starts again from 0 when `retrigger` is set. */
    void render_block (float* x, float* y, int n, bool retrigger) noexcept;

    /** Seconds; a path this short or shorter plays its first point. */
    static constexpr float shortest_duration = 0.001f;

    float phase = 0.0f;
    float inverse_sample_rate = 0.0f;
    float speed = 0.0f;
    bool forward = true;
    bool finished = true;
    bool crossfading = false;
    float crossfade_increment = 0.0f;
    float crossfade_position = 0.0f;
    float crossfade_time = 20.0f; // ms
    float phase_before_wrap = 0.0f, phase_after_wrap = 0.0f;
    int mode = loop;

private:
    PathSlot* source;
    std::shared_ptr<PathStreamData> data; // the object stays in the release pool as well
    std::atomic<bool> enabled { true };
};

} // namespace tessaron
