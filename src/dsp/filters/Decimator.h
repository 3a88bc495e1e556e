#pragma once

#include <array>
#include <vector>

namespace tessaron
{

/** Brings a stereo signal down by a power of two or three times one (1, 2, 3, 4, 6, 8, 12, 16)
    through a cascade of linear-phase Kaiser-windowed FIR stages designed for 100 dB: a third-band
    stage taking every third sample, then half-band stages each taking every second sample. The
    last stage, whose band edge lies at the output's Nyquist frequency, passes 0 to 0.45 of the
    output rate within 0.01 dB and keeps what would fold back into it 95 dB down or more; the
    earlier stages only guard that band and are short. Each stage computes only the samples it
    keeps and keeps its output phase so that its delay is whole samples, and so is the
    cascade's: an input sample at the start of an output sample's group comes out exactly
    `get_latency_samples()` output samples later. Samples stream through in any cut: the output
    is the same however the input is split into calls.
    prepare allocates (message thread); process and reset allocate nothing. */
class Decimator
{
public:
    static constexpr int max_factor = 16;

    /** Builds the stages for the factor (one of 1, 2, 3, 4, 6, 8, 12, 16; others are taken to
        the next of those, at most max_factor) and clears them. */
    void prepare (int factor);
    void reset() noexcept;

    int get_factor() const noexcept { return factor; }
    int get_latency_samples() const noexcept { return latency; }
    /** The latency, in output samples, of the cascade prepare builds for the factor. */
    static int latency_for (int factor) noexcept;

    /** Takes n input samples of each channel and writes the output samples they complete into
        out_left and out_right (room for n / factor + 1 samples); returns how many it wrote. With a
        factor of 1 the input is copied. */
    int process (const float* left, const float* right, int n, float* out_left, float* out_right) noexcept;

private:
    /** One half-band stage on stereo frames: taps at the odd distances from the centre, with the
        input of every second sample delayed to the centre. */
    struct Stage
    {
        void build (int half_length);
        void clear() noexcept;
        // Feeds one frame; true when it completed an output frame, written to out.
        bool push (float l, float r, float (&out)[2]) noexcept;

        int half_length = 0;             // the centre's distance from the newest tap (odd)
        int taps = 0;                    // the taps read at every output: half_length + 1
        std::vector<float> coefficients; // each tap twice, for the two channels
        std::vector<float> history;      // 2 x taps frames, each written twice so a window is contiguous
        int write = 0;
        std::vector<float> centre; // the delay of the other phase to the centre, frames
        int centre_write = 0;
        bool odd = false;
    };

    /** A stage taking every third sample: all 2 x half_length + 1 taps of a windowed sinc,
        computed on the last input of each group of three only. */
    struct ThirdStage
    {
        void build (int half_length, double pass, double stop);
        void clear() noexcept;
        // Feeds one frame; true when it completed an output frame, written to out.
        bool push (float l, float r, float (&out)[2]) noexcept;

        int taps = 0;                    // 2 x half_length + 2: the oldest tap zero, for whole vectors
        std::vector<float> coefficients; // each tap twice, for the two channels
        std::vector<float> history;      // 2 x taps frames, each written twice so a window is contiguous
        int write = 0;
        int phase = 0; // the inputs of the current group seen
    };

    /** The centre's distance from the newest tap of a half-band stage, `from_output` stages
        before the output (0 for the last one). */
    static int half_length_of (int from_output) noexcept;
    /** The centre's distance from the newest tap of the third-band stage, followed by half-band
        stages bringing the rate down by `after` (1 when it is the last). */
    static int third_half_length (int after) noexcept;
    /** The supported factor prepare takes a requested one to. */
    static int supported (int factor) noexcept;
    static int stages_for (int factor) noexcept;

    int factor = 1;
    int latency = 0;
    ThirdStage third;
    bool has_third = false;
    std::array<Stage, 4> stages;
    int stage_count = 0;
};

} // namespace tessaron
