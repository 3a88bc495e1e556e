#pragma once

#include "dsp/dynamics/LevelBallistics.h"
#include "dsp/dynamics/PeakHoldRamp.h"
#include "dsp/filters/WarpedHilbert.h"
#include "dsp/core/RingBuffer.h"
#include "dsp/core/Smoother.h"

#include <juce_dsp/juce_dsp.h>

#include <limits>

namespace tessaron
{

// Feed-forward stereo compressor with an optional lookahead. The gain comes from an envelope
// of the left channel (Hilbert magnitude through a ballistics filter), or of the louder channel
// with detect_louder_channel set, and is applied to both. The Hilbert network's band is held in Hz
// (WarpedHilbert, below 48 kHz as well), so that a bass note's envelope is as smooth at 32 or 192 kHz
// as at 48.
class Compressor
{
public:
    Compressor();

    void prepare (double rate);
    void reset() noexcept;

    void set_threshold (float db) noexcept;
    void set_ratio (float ratio) noexcept;
    void set_knee (float db) noexcept { knee.set_target (db); }
    void set_attack_ms (float ms) noexcept
    {
        attack_ms = ms;
        detector.set_attack (hold_ceiling ? 0.0f : ms);
    }
    void set_release_ms (float ms) noexcept
    {
        release_ms = ms;
        detector.set_release (ms);
    }
    // 0 selects the squared (RMS) detector, 1 the absolute one; other values are ignored.
    void set_detector (int kind) noexcept;
    void set_max_lookahead_ms (float ms);
    void set_lookahead_ms (float ms) noexcept;

    void process (float* left, float* right, int n) noexcept;

    /** What the setters last asked for: the threshold, ratio and knee glide towards theirs;
        the times are the detector's (-1 until set). */
    struct Settings
    {
        float threshold_db, ratio, knee_db, attack_ms, release_ms;
    };
    Settings settings() const noexcept
    {
        return { threshold.get_target(), ratio.get_target(), knee.get_target(), attack_ms, release_ms };
    }
    int get_lookahead_samples() const noexcept { return ring_left.get_delay(); }

    /** With the ceiling held, the detector rises at once, also on the samples' own magnitude
        (the all-pass pair's envelope lags and undershoots a sharp onset), and the reduction is
        ramped in over the lookahead (PeakHoldRamp), so that a transient leaves the lookahead
        already turned down to the curve; a one-pole attack as long as the lookahead reaches
        only two thirds of a step in time. The attack then is the ramp, the lookahead's length. */
    void set_hold_ceiling (bool hold) noexcept;

    bool automatic_makeup = true;
    // The effect blocks set this: a peak on the right channel alone must be caught as well.
    bool detect_louder_channel = false;

    // The gain computer's curve in dB for a level `over` dB above the threshold.
    static float reduction_db (float over, float ratio, float kneeDb) noexcept;
    static float makeup_for (float thresholdDb, float ratio) noexcept;

    // Off, every sample takes the whole gain computer (what the shortcut is held to).
    bool shortcuts = true;

private:
    int samples_for_ms (float ms) const noexcept;
    // The detector level below which settled settings `t`, `w` reduce nothing (negative: none).
    float quiet_level_below (float t, float w) noexcept;
    struct Quiet
    {
        float threshold = std::numeric_limits<float>::quiet_NaN(), knee = 0.0f, level = -1.0f;
    } quiet;
    void rebuild_rings (int capacity);

    WarpedHilbert hilbert, hilbert_right;
    LevelBallistics detector;
    RingBuffer ring_left, ring_right;
    PeakHoldRamp ramp;
    bool hold_ceiling = false;
    Smoother threshold { 0.02f }, ratio { 0.02f }, knee { 0.02f };
    float lookahead_ms = 0.0f;
    float attack_ms = -1.0f, release_ms = -1.0f;
    float makeup_db = 0.0f;
    float makeup_threshold = std::numeric_limits<float>::quiet_NaN();
    float makeup_ratio = std::numeric_limits<float>::quiet_NaN();
    float makeup_gain = 1.0f;
    double sample_rate = 44100.0;
};

} // namespace tessaron
