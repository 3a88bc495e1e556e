/*
 * Packs real samples in pairs into half as many complex points, transforms those, and converts to
 * or from the real signal's bins. The constructor builds the tables, and both directions share
 * complex_forward and its work arrays, so each call overwrites what the last one left there.
 */
#include "dsp/fft/RealFft.h"

#include "dsp/fft/FftKernels.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace tessaron
{

RealFft::RealFft (int size)
    : n (size),
      half (size / 2)
{
    assert (size >= 4 && (size & (size - 1)) == 0);

    const double two_pi = 2.0 * 3.14159265358979323846;
    // Follows the same lengths as complex_forward. For a size of 64, half is 32 and the passes
    // have lengths 32 and 8, taking 48 + 12 floats; the remaining length of 2 needs no twiddles.
    for (int length = half; length >= 4; length /= 4)
    {
        const int m = length / 4;
        const size_t at = twiddles.size();
        twiddles.resize (at + 6 * (size_t) m);
        for (int j = 1; j <= 3; ++j)
            for (int p = 0; p < m; ++p)
            {
                const double angle = -two_pi * (double) (j * p) / (double) length;
                // For each power j the m cosines come first and then the m sines, the order in
                // which Radix4Pass slices the table.
                twiddles[at + (size_t) (2 * (j - 1) * m + p)] = (float) std::cos (angle);
                twiddles[at + (size_t) ((2 * (j - 1) + 1) * m + p)] = (float) std::sin (angle);
            }
    }

    split_wr.resize ((size_t) half + 1);
    split_wi.resize ((size_t) half + 1);
    for (int k = 0; k <= half; ++k)
    {
        const double angle = -two_pi * (double) k / (double) n;
        split_wr[(size_t) k] = (float) std::cos (angle);
        split_wi[(size_t) k] = (float) std::sin (angle);
    }

    for (auto* v : { &ar, &ai, &br, &bi })
        v->resize ((size_t) half);
}

void RealFft::complex_forward (float*& out_re, float*& out_im) noexcept
{
    float* xr = ar.data();
    float* xi = ai.data();
    float* yr = br.data();
    float* yi = bi.data();

    int length = half, stride = 1;
    const float* tw = twiddles.data();
    // Length times stride stays equal to half: 32 x 1, 8 x 4, then 2 x 16 for the radix-2 pass.
    for (; length >= 4; length /= 4, stride *= 4)
    {
        fft_kernels::radix4_pass (length, stride, xr, xi, yr, yi, tw);
        tw += 6 * (length / 4);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }
    if (length == 2)
    {
        fft_kernels::radix2_pass (stride, xr, xi, yr, yi);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }
    // After the final swap xr and xi name the arrays written last. Whether those are ar, ai or br,
    // bi depends on the number of passes, so callers must use the returned pointers.
    out_re = xr;
    out_im = xi;
}

void RealFft::forward (const float* in, float* re, float* im) noexcept
{
    fft_kernels::deinterleave (in, ar.data(), ai.data(), half);
    float *zr = nullptr, *zi = nullptr;
    complex_forward (zr, zi);
    fft_kernels::real_split (zr, zi, re, im, split_wr.data(), split_wi.data(), half);
}

void RealFft::inverse (const float* re, const float* im, float* out) noexcept
{
    // The inverse transform is the forward one with real and imaginary parts swapped on the way
    // in and out.
    fft_kernels::real_merge (re, im, ai.data(), ar.data(), split_wr.data(), split_wi.data(), half);
    float *zi = nullptr, *zr = nullptr;
    complex_forward (zi, zr);
    fft_kernels::interleave (zr, zi, out, half);
}

} // namespace tessaron
