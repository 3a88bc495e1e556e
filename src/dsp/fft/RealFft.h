#pragma once

#include <vector>

namespace tessaron
{

/** The discrete Fourier transform of real blocks of a power-of-two size: a complex FFT of half
    the size (Stockham passes of radix 4, and one of radix 2 for odd powers, on split complex
    arrays) with the real split and merge around it. Made, with its twiddles and work arrays, off
    the audio thread; forward and inverse then allocate nothing. Not for two threads at once. */
class RealFft
{
public:
    /** size: a power of two, 4 or more. */
    explicit RealFft (int size);

    int size() const noexcept { return n; }
    int bins() const noexcept { return n / 2 + 1; }

    /** bins 0..size/2 of the transform of `size` samples: X[k] = sum x[t] e^(-2 pi i k t / size). */
    void forward (const float* in, float* re, float* im) noexcept;

    /** The real samples whose transform is bins 0..size/2, times `size` (unscaled: inverse of
        forward gives the input times the size). */
    void inverse (const float* re, const float* im, float* out) noexcept;

private:
    /** The complex transform of half the size of the points in (ar, ai); returns the pair of work
        arrays that holds it. */
    void complex_forward (float*& out_re, float*& out_im) noexcept;

    int n = 0;
    int half = 0;
    std::vector<float> twiddles; // each pass's, one after the other
    std::vector<float> split_wr, split_wi;
    std::vector<float> ar, ai, br, bi;
};

} // namespace tessaron
