#pragma once

namespace tessaron
{

// Second-order section in transposed direct form II. With `clip` set the output (not the
// state) passes the parabolic soft clipper.
class Biquad
{
public:
    void make_butterworth_highpass (double rate) noexcept;

    void process (const float* input, float* output, int n) noexcept;
    void process_in_place (float* channel, int n) noexcept { process (channel, channel, n); }
    void reset() noexcept { s1 = s2 = 0.0f; }

    // process_in_place of `left` on l and of `right` on r, the two in the lanes of one vector
    // where neither clips: the samples of each alone.
    static void process_pair (Biquad& left, Biquad& right, float* l, float* r, int n) noexcept;
    // process_in_place of four filters (two stereo pairs) on their channels, the four in the lanes
    // of one vector: the samples of each alone.
    static void process_four (Biquad* const (&four)[4], float* const (&io)[4], int n) noexcept;

    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    double sample_rate = -1.0;
    float cutoff = 10.0f;
    bool clip = false;
    // Whether the calls that follow end a cell of the 32-sample grid (so until told otherwise):
    // the guard against denormals on the memories runs at the end of such a call only, so that
    // where it runs does not follow where a host's blocks cut the cells. A pair's or a four's
    // calls follow the first one's.
    bool ends_cell = true;
};

} // namespace tessaron
