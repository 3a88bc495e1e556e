// The FFT's and the spectral multiply-accumulate's loops, compiled once per vector instruction set
// (Highway's foreach_target) and chosen at run time. They are plain loops over independent points
// that the compiler turns into vector code for each set; none of them reads what it writes.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further instruction set, so it must name this
// very source file, and has to change if the file is moved or renamed.
#define HWY_TARGET_INCLUDE "dsp/fft/FftKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/fft/FftKernels.h"

// From here to HWY_AFTER_NAMESPACE the functions are compiled for the current target.
// HWY_NAMESPACE has a different name for each target, which keeps the copies from clashing at link
// time.
HWY_BEFORE_NAMESPACE();
namespace tessaron::fft_kernels::HWY_NAMESPACE
{

// Takes points p, p + m, p + 2m and p + 3m and writes their four results next to each other, at 4p
// to 4p + 3. That reordering in each pass leaves the final spectrum in natural order with no bit
// reversal, but it means x and y must be separate arrays. With n = 16 and s = 1, p = 1 reads 1, 5,
// 9, 13 and writes 4 to 7.
void Radix4Pass (int n, int s, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi,
                 const float* __restrict tw)
{
    const int m = n / 4;
    const float* w1r = tw;
    const float* w1i = tw + m;
    const float* w2r = tw + 2 * m;
    const float* w2i = tw + 3 * m;
    const float* w3r = tw + 4 * m;
    const float* w3i = tw + 5 * m;

    if (s == 1)
    {
        // Points of one sub-transform lie next to each other: run along p, write in fours.
        for (int p = 0; p < m; ++p)
        {
            const float ar = xr[p], ai = xi[p];
            const float br = xr[p + m], bi = xi[p + m];
            const float cr = xr[p + 2 * m], ci = xi[p + 2 * m];
            const float dr = xr[p + 3 * m], di = xi[p + 3 * m];
            const float apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
            const float bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
            // t1 is (a - c) - i (b - d) and t3 is (a - c) + i (b - d). Multiplying by i just swaps
            // the parts and flips one sign, so the butterfly itself needs additions alone.
            const float t1r = amcr + bmdi, t1i = amci - bmdr;
            const float t2r = apcr - bpdr, t2i = apci - bpdi;
            const float t3r = amcr - bmdi, t3i = amci + bmdr;
            // The first output's twiddle is w^0 = 1, so it is stored without a multiply.
            yr[4 * p] = apcr + bpdr;
            yi[4 * p] = apci + bpdi;
            yr[4 * p + 1] = w1r[p] * t1r - w1i[p] * t1i;
            yi[4 * p + 1] = w1r[p] * t1i + w1i[p] * t1r;
            yr[4 * p + 2] = w2r[p] * t2r - w2i[p] * t2i;
            yi[4 * p + 2] = w2r[p] * t2i + w2i[p] * t2r;
            yr[4 * p + 3] = w3r[p] * t3r - w3i[p] * t3i;
            yi[4 * p + 3] = w3r[p] * t3i + w3i[p] * t3r;
        }
        return;
    }

    // The s sub-transforms run side by side: run along q with one set of twiddles.
    for (int p = 0; p < m; ++p)
    {
        const float c1r = w1r[p], c1i = w1i[p], c2r = w2r[p], c2i = w2i[p], c3r = w3r[p], c3i = w3i[p];
        // Offsets count whole groups of s points. With n = 16, s = 4 and p = 1, the reads start at
        // 4, 20, 36 and 52 and the writes at 16, 20, 24 and 28, each running on for s points.
        const int a = s * p, b = s * (p + m), c = s * (p + 2 * m), d = s * (p + 3 * m);
        const int y0 = s * 4 * p, y1 = y0 + s, y2 = y0 + 2 * s, y3 = y0 + 3 * s;
        for (int q = 0; q < s; ++q)
        {
            const float apcr = xr[a + q] + xr[c + q], apci = xi[a + q] + xi[c + q];
            const float amcr = xr[a + q] - xr[c + q], amci = xi[a + q] - xi[c + q];
            const float bpdr = xr[b + q] + xr[d + q], bpdi = xi[b + q] + xi[d + q];
            const float bmdr = xr[b + q] - xr[d + q], bmdi = xi[b + q] - xi[d + q];
            const float t1r = amcr + bmdi, t1i = amci - bmdr;
            const float t2r = apcr - bpdr, t2i = apci - bpdi;
            const float t3r = amcr - bmdi, t3i = amci + bmdr;
            yr[y0 + q] = apcr + bpdr;
            yi[y0 + q] = apci + bpdi;
            yr[y1 + q] = c1r * t1r - c1i * t1i;
            yi[y1 + q] = c1r * t1i + c1i * t1r;
            yr[y2 + q] = c2r * t2r - c2i * t2i;
            yi[y2 + q] = c2r * t2i + c2i * t2r;
            yr[y3 + q] = c3r * t3r - c3i * t3i;
            yi[y3 + q] = c3r * t3i + c3i * t3r;
        }
    }
}

// Handles 2s points in all, pairing q with q + s. A 2-point transform's one twiddle is 1, so no
// table is passed.
void Radix2Pass (int s, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi)
{
    for (int q = 0; q < s; ++q)
    {
        const float ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + s] = ar - br;
        yi[q + s] = ai - bi;
    }
}

// Even samples become real parts and odd samples imaginary parts, which lets a complex transform
// of m points carry 2m real samples.
void Deinterleave (const float* __restrict in, float* __restrict re, float* __restrict im, int m)
{
    for (int k = 0; k < m; ++k)
    {
        re[k] = in[2 * k];
        im[k] = in[2 * k + 1];
    }
}

void Interleave (const float* __restrict a, const float* __restrict b, float* __restrict out, int m)
{
    for (int k = 0; k < m; ++k)
    {
        out[2 * k] = a[k];
        out[2 * k + 1] = b[k];
    }
}

// Separates the transforms of the even and odd samples by conjugate symmetry, then joins them as
// even + w^k odd. The outputs need m + 1 values, one more than z holds. Samples 1, 2, 3, 4 give z
// = 4 + 6i, -2 - 2i, and from it the bins 10, -2 + 2i and -2.
void RealSplit (const float* __restrict zr, const float* __restrict zi, float* __restrict xr, float* __restrict xi,
                const float* __restrict wr, const float* __restrict wi, int m)
{
    // Bin 0 and bin m both come from z[0] (z[m] wraps to it).
    xr[0] = zr[0] + zi[0];
    // For real samples bins 0 and m are purely real: the sum of even and odd samples, and their
    // difference, as w^m = -1.
    xi[0] = 0.0f;
    xr[m] = zr[0] - zi[0];
    xi[m] = 0.0f;
    // Starts at 1 because k = 0 would read z[m], one past the end.
    for (int k = 1; k < m; ++k)
    {
        // a = z[k], b = conj z[m - k]; even = (a + b) / 2, odd = -i (a - b) / 2.
        const float ar = zr[k], ai = zi[k], br = zr[m - k], bi = -zi[m - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        xr[k] = er + (wr[k] * orr - wi[k] * oi);
        xi[k] = ei + (wr[k] * oi + wi[k] * orr);
    }
}

// Unlike the split, k = 0 needs no special case, since bin m is really stored and x[m - k] stays
// in range. Leaving out both halvings is what doubles the result: bins 10 and -2 at k = 0 with m =
// 2 give 8 + 12i, twice the 4 + 6i they came from.
void RealMerge (const float* __restrict xr, const float* __restrict xi, float* __restrict zr, float* __restrict zi,
                const float* __restrict wr, const float* __restrict wi, int m)
{
    for (int k = 0; k < m; ++k)
    {
        // even = a + b, odd = (a - b) conj(w^k), z = even + i odd (each twice its true value).
        const float ar = xr[k], ai = xi[k], br = xr[m - k], bi = -xi[m - k];
        const float er = ar + br, ei = ai + bi;
        const float dr = ar - br, di = ai - bi;
        // Multiplying by the conjugate of w^k undoes the rotation that RealSplit applied to the
        // odd part.
        const float orr = dr * wr[k] + di * wi[k], oi = di * wr[k] - dr * wi[k];
        zr[k] = er - oi;
        zi[k] = ei + orr;
    }
}

// Adds to what ar and ai already hold, so the caller must clear them before a new sum. They must
// not overlap x or h.
void MultiplyAccumulate (const float* __restrict xr, const float* __restrict xi, const float* __restrict hr,
                         const float* __restrict hi, float* __restrict ar, float* __restrict ai, int n)
{
    for (int k = 0; k < n; ++k)
    {
        ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
        ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

} // namespace tessaron::fft_kernels::HWY_NAMESPACE
// Ends the per-target code. HWY_ONCE holds in just one of the repeated inclusions, so the kernels
// above exist once per target while the wrappers below are defined a single time.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/VectorDispatch.h"

namespace tessaron::fft_kernels
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto radix4 = TESSARON_VECTOR_CHOICE (Radix4Pass);
const auto radix2 = TESSARON_VECTOR_CHOICE (Radix2Pass);
// The trailing underscore keeps this constant distinct from the public function deinterleave,
// which the header declares in the enclosing namespace; the same goes for interleave_.
const auto deinterleave_ = TESSARON_VECTOR_CHOICE (Deinterleave);
const auto interleave_ = TESSARON_VECTOR_CHOICE (Interleave);
const auto split = TESSARON_VECTOR_CHOICE (RealSplit);
const auto merge = TESSARON_VECTOR_CHOICE (RealMerge);
const auto mac = TESSARON_VECTOR_CHOICE (MultiplyAccumulate);
} // namespace

// The kernel's pointers are __restrict, a promise this signature doesn't show: callers must pass x
// and y arrays that don't overlap. RealFft keeps to it by alternating between two pairs of work
// arrays.
void radix4_pass (int n, int s, const float* xr, const float* xi, float* yr, float* yi, const float* tw) noexcept
{
    radix4 (n, s, xr, xi, yr, yi, tw);
}

void radix2_pass (int s, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    radix2 (s, xr, xi, yr, yi);
}

void deinterleave (const float* in, float* re, float* im, int m) noexcept
{
    deinterleave_ (in, re, im, m);
}

void interleave (const float* a, const float* b, float* out, int m) noexcept
{
    interleave_ (a, b, out, m);
}

// z has m points, while re, im and both twiddle tables span k = 0 to m in the caller's layout.
void real_split (const float* zr, const float* zi, float* xr, float* xi, const float* wr, const float* wi, int m) noexcept
{
    split (zr, zi, xr, xi, wr, wi, m);
}

void real_merge (const float* xr, const float* xi, float* zr, float* zi, const float* wr, const float* wi, int m) noexcept
{
    merge (xr, xi, zr, zi, wr, wi, m);
}

// n counts complex bins, so padding after the last bin of a spectrum is left alone.
void multiply_accumulate (const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                          int n) noexcept
{
    mac (xr, xi, hr, hi, ar, ai, n);
}

} // namespace tessaron::fft_kernels
#endif
