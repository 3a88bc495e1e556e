#pragma once

#include "dsp/core/Buffer.h"

#include <juce_dsp/juce_dsp.h>

#include <xmmintrin.h>

#include <memory>
#include <utility>

namespace tessaron
{

// Optional oversampling of one or two channels. The requested order is lowered for high host
// rates, so that order 1 oversamples 2x below 88 kHz and not at all from 88 kHz up.
//
// Twice the rate runs the framework's half-band polyphase IIR design (its maximum-quality
// coefficients and the same arithmetic per sample, so the samples are the framework's) with both
// channels and both allpass paths in the four lanes of one vector; higher orders run the
// framework's cascade of such stages (each stage's design for its place in the cascade) in the
// same way, one stage after the other.
class Oversampler
{
public:
    explicit Oversampler (int requestedOrder = 0, bool integerLatency = false, int numChannels = 1);
    ~Oversampler();
    Oversampler (Oversampler&&) noexcept;
    Oversampler& operator= (Oversampler&&) noexcept;

    // Allocates; a rate of -1 (or any non-positive rate) prepares nothing.
    void prepare (double rate);
    // Clamps the order to 0..4 and rebuilds (at the stored rate) only when that changes it;
    // the flag alone rebuilds nothing.
    void set_order (int requestedOrder, bool integerLatency);
    void set_sample_rate (double rate) { prepare (rate); }
    void reset() noexcept;

    // The upsampled block (2^order x n samples), or the channel itself without oversampling.
    Buffer process_up (float* channel, int n) noexcept;
    // Writes the downsampled block back into the channel; nothing without oversampling.
    void process_down (float* channel, int n) noexcept;

    // Both channels at once (an oversampler made for two channels).
    StereoBuffer process_up (float* left, float* right, int n) noexcept;
    void process_down (float* left, float* right, int n) noexcept;

    // Two oversamplers made for two channels (two voices' filters), where both run the
    // twice-the-rate design: their ways up in one loop, into 2 n frames of four channels (a's
    // left, a's right, b's left, b's right) that lie in a; the way down reads them back. Each
    // one's samples as alone. Without a pair, nullptr and nothing run. With `dc`, the four channels
    // first through their DC blockers on the way (halfband_pair_up), the channels left as they were.
    static float* process_up_frames (Oversampler& a, float* l, float* r, Oversampler& b, float* ol, float* orr, int n,
                                     float (*dc)[4] = nullptr) noexcept;
    // Only after process_up_frames gave frames for the same two.
    static void process_down_frames (Oversampler& a, float* l, float* r, Oversampler& b, float* ol, float* orr, int n) noexcept;

    // process_up_frames, fast_tanh (gain[c] x) / divisor[c] on channel c of its frames (a's left,
    // a's right, b's left, b's right) and process_down_frames, in one loop that keeps the frames
    // in registers: the same samples. False (nothing run) where the pair has no such loop.
    static bool process_tanh_frames (Oversampler& a, float* l, float* r, Oversampler& b, float* ol, float* orr,
                                     const float (&gain)[4], const float (&divisor)[4], int n) noexcept;

    // The same for this oversampler alone (its left and right channel, l and r in place, at one
    // gain and divisor), its ways up and down pipelined in the lanes of one vector: the samples
    // process_tanh_frames gives it beside a silent partner. False (nothing run) where there is no
    // such loop.
    bool process_tanh_alone (float* l, float* r, float gain, float divisor, int n) noexcept;

    static int effective_order (int requestedOrder, double rate) noexcept;

    // Whether the calls that follow end a cell of the 32-sample grid (so until told otherwise):
    // the guard against denormals on the stages' memories runs at the end of such a call only,
    // so that where it runs does not follow where a host's blocks cut the cells. A pair's calls
    // follow the first one's.
    void set_ends_cell (bool ends) noexcept { ends_cell = ends; }

    int get_order() const noexcept { return order; }
    int get_requested_order() const noexcept { return requested_order; }
    double get_oversampled_rate() const noexcept { return oversampled_rate; }
    float get_latency_samples() const noexcept { return latency; }
    // Where an impulse comes out of the way up and down again, in whole samples at the host
    // rate: the filters' low-frequency delay (the latency above) lies up to a sample before the
    // peak of their impulse response. Runs an oversampler of its own (allocates; message thread).
    int measure_peak_delay() const;

    struct Halfband;
    // The stages of orders 2 to 4.
    struct Cascade;

    // The framework's first-order Thiran delay line for a constant delay: the same arithmetic
    // per sample, kept in a few registers' worth of history.
    struct ThiranDelay
    {
        bool on = false;
        int whole = 0; // whole samples of the delay (0 to 2)
        float fraction = 0.0f, alpha = 0.0f;
        float history[2][3] {}; // the last three inputs per channel, newest first
        float previous[2] {};   // the last output per channel

        void set (float delayInSamples) noexcept;
        void clear() noexcept;
        void process (int channel, float* x, int n) noexcept;
        // process of channel 0 on l and of channel 1 on r: the samples of each alone.
        void process_pair (float* l, float* r, int n) noexcept;
    };

private:
    void up (float* left, float* right, int n) noexcept;
    void down (float* left, float* right, int n) noexcept;
    // The way down's end: the delayed path's last outputs kept, memories flushed, the delay.
    void end_down (__m128 delayed, float* left, float* right, int n) noexcept;
    bool pairs_with (const Oversampler& other) const noexcept;
    // The pair's way down by `down (delayed, delays, flush)` (the delayed paths' last outputs,
    // the delays where the lanes carry them, whether to flush), then what is left of the delays
    // and the flush; false, nothing changed, where `down` ran nothing.
    template <typename Down>
    static bool finish_down_frames (Oversampler& a, Oversampler& b, float* const (&out)[4], int n, Down&& down) noexcept;

    int requested_order;
    bool integer_latency;
    bool ends_cell = true;
    int num_channels;
    int order = 0;
    double sample_rate = -1.0;
    double oversampled_rate = -1.0;
    float latency = 0.0f;
    std::unique_ptr<Halfband> halfband;
    ThiranDelay delay;
    std::unique_ptr<Cascade> cascade;
};

} // namespace tessaron
