#pragma once

namespace tessaron::fft_kernels
{

// The loops behind RealFft and PartitionedConvolution, on split complex arrays (real parts in one
// array, imaginary parts in another). Each is compiled once per vector instruction set and the
// widest one this machine runs is chosen when the library loads. No lane fuses a multiply with an
// add, so every build gives the same bits.

/** One radix-4 pass of a Stockham complex FFT over n-point sub-transforms spaced s apart
    (n * s points in all), from x into y. tw holds the pass's twiddles: w^p, w^2p and w^3p for
    p < n / 4 (w = e^(-2 pi i / n)), as six arrays of n / 4: real and imaginary of each. */
void radix4_pass (int n, int s, const float* xr, const float* xi, float* yr, float* yi, const float* tw) noexcept;

/** The last pass when the transform's size is an odd power of two: 2-point sub-transforms. */
void radix2_pass (int s, const float* xr, const float* xi, float* yr, float* yi) noexcept;

/** Splits 2m interleaved samples into the real and imaginary parts of m points. */
void deinterleave (const float* in, float* re, float* im, int m) noexcept;

/** Interleaves m points back into 2m samples: out[2k] = a[k], out[2k + 1] = b[k]. */
void interleave (const float* a, const float* b, float* out, int m) noexcept;

/** From the m-point transform z of the packed pairs of 2m real samples to the real transform's
    bins 0..m. wr, wi: cos and -sin of 2 pi k / 2m for k <= m. */
void real_split (const float* zr, const float* zi, float* xr, float* xi, const float* wr, const float* wi, int m) noexcept;

/** The inverse of real_split, times two: from bins 0..m to the m points whose inverse transform
    gives the samples in pairs. */
void real_merge (const float* xr, const float* xi, float* zr, float* zi, const float* wr, const float* wi, int m) noexcept;

/** a += x * h over n complex bins. */
void multiply_accumulate (const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                          int n) noexcept;

} // namespace tessaron::fft_kernels
