/*
 * Holds the real FFT and the partitioned convolution against slow reference sums worked out in
 * double precision. Seeded noise supplies both signals and responses, so a failing size or case
 * can be run again with the same input. The transform is checked bin by bin and then as a round
 * trip. The convolution is fed in pieces of varying length and compared with the plain sum delayed
 * by one block, and a last test covers what survives a reset and whether processing allocates.
 */
#include "support/AllocationGuard.h"

#include "dsp/fft/FftKernels.h"
#include "dsp/fft/PartitionedConvolution.h"
#include "dsp/fft/RealFft.h"
#include "dsp/core/VectorDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace tessaron::test
{
namespace
{

// The generator is built anew from the seed on every call, so equal arguments give equal samples;
// callers that need unrelated signals must pass different seeds.
std::vector<float> random_samples (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

/** Bins 0..n/2 of the transform of n real samples, summed directly in double precision. */
void direct_dft (const std::vector<float>& x, std::vector<double>& re, std::vector<double>& im)
{
    const int n = (int) x.size();
    re.assign ((size_t) n / 2 + 1, 0.0);
    im.assign (re.size(), 0.0);
    for (int k = 0; k <= n / 2; ++k)
        for (int t = 0; t < n; ++t)
        {
            // The angle's index taken modulo n keeps it exact at large k * t.
            const double angle = -2.0 * 3.14159265358979323846 * (double) ((long long) k * t % n) / (double) n;
            // The negative angle fixes the sign convention that the FFT must share: with n = 4, k
            // = 1, t = 1 the angle is -pi/2, so x[1] enters the imaginary part as -x[1].
            re[(size_t) k] += (double) x[(size_t) t] * std::cos (angle);
            im[(size_t) k] += (double) x[(size_t) t] * std::sin (angle);
        }
}

//==============================================================================
// Sizes with an even and an odd number of radix-4 passes, the smallest and the convolution's own.
class RealFftSize : public ::testing::TestWithParam<int>
{
};

TEST_P (RealFftSize, ForwardMatchesTheDirectTransform)
{
    const int n = GetParam();
    const auto x = random_samples (n, (unsigned) n);
    std::vector<double> want_re, want_im;
    direct_dft (x, want_re, want_im);

    RealFft fft (n);
    ASSERT_EQ (fft.bins(), n / 2 + 1);
    std::vector<float> re ((size_t) fft.bins()), im ((size_t) fft.bins());
    fft.forward (x.data(), re.data(), im.data());

    // Random samples of unit size give bins of about sqrt(n); float rounding grows with log n.
    const double tolerance = 2.0e-6 * std::sqrt ((double) n) * std::log2 ((double) n);
    double worst = 0.0;
    int worst_bin = -1;
    for (int k = 0; k <= n / 2; ++k)
    {
        // The distance in the complex plane catches an error in either part, so a wrong sign in
        // the imaginary half shows up even where the real half agrees.
        const double error = std::hypot (re[(size_t) k] - want_re[(size_t) k], im[(size_t) k] - want_im[(size_t) k]);
        if (error > worst)
        {
            worst = error;
            worst_bin = k;
        }
    }
    EXPECT_LT (worst, tolerance) << "bin " << worst_bin << " of " << n;
}

// Neither direction scales, so a round trip multiplies by n and the caller has to divide, as the
// comparison here does.
TEST_P (RealFftSize, InverseGivesTheSamplesBackTimesTheSize)
{
    const int n = GetParam();
    const auto x = random_samples (n, 1000u + (unsigned) n);
    RealFft fft (n);
    std::vector<float> re ((size_t) fft.bins()), im ((size_t) fft.bins()), y ((size_t) n);
    fft.forward (x.data(), re.data(), im.data());
    fft.inverse (re.data(), im.data(), y.data());

    double worst = 0.0;
    for (int t = 0; t < n; ++t)
        worst = std::max (worst, std::abs ((double) y[(size_t) t] / n - (double) x[(size_t) t]));
    EXPECT_LT (worst, 1.0e-5 * std::log2 ((double) n)) << n;
}

INSTANTIATE_TEST_SUITE_P (Sizes, RealFftSize, ::testing::Values (4, 8, 16, 32, 64, 128, 512, 1024, 2048, 4096),
                          [] (const auto& info) { return std::to_string (info.param); });

//==============================================================================
/** The convolution of x with h, sample by sample in double precision, delayed by `delay`. */
std::vector<double> direct_convolution (const std::vector<float>& x, const std::vector<float>& h, int delay)
{
    std::vector<double> y (x.size(), 0.0);
    // Starting at the delay leaves the first outputs at zero, and the bound on k keeps the
    // unsigned index from wrapping below x[0]. With a delay of 64, y[64] is h[0] * x[0] and y[65]
    // is h[0] * x[1] + h[1] * x[0].
    for (size_t n = (size_t) delay; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n - (size_t) delay; ++k)
            y[n] += (double) h[k] * x[n - (size_t) delay - k];
    return y;
}

struct ConvolutionCase
{
    // Becomes the test's name suffix, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    int block;
    int response_length;
    /** The host's pieces: the convolution must not care how its input is cut. */
    std::vector<int> pieces;
};

class ConvolutionCases : public ::testing::TestWithParam<ConvolutionCase>
{
};

TEST_P (ConvolutionCases, GivesTheDirectConvolutionOneBlockLate)
{
    const auto& c = GetParam();
    const auto h = random_samples (c.response_length, 7u);
    // The 5 extra samples end the stream inside a block; 12 blocks outlast every response listed
    // below, so the last partition contributes too.
    const auto x = random_samples (c.block * 12 + 5, 11u);
    const auto want = direct_convolution (x, h, c.block);

    PartitionedConvolution convolution;
    convolution.set_response (h.data(), (int) h.size(), c.block);
    // Rounded up, so a part-filled partition counts: 300 samples in blocks of 64 need 5, and 10
    // samples still need 1.
    ASSERT_EQ (convolution.partition_count(), (c.response_length + c.block - 1) / c.block);

    // In place, as the stage runs it.
    auto y = x;
    size_t at = 0, piece = 0;
    while (at < y.size())
    {
        // The lengths repeat in a cycle and the last piece is cut to what remains. They must be
        // positive or the loop would not advance. In UnevenPieces the 64 is twice the block, so
        // one call crosses block boundaries.
        const int n = std::min (c.pieces[piece++ % c.pieces.size()], (int) (y.size() - at));
        convolution.process (y.data() + at, y.data() + at, n);
        at += (size_t) n;
    }

    const double tolerance = 1.0e-4 * std::sqrt ((double) c.response_length);
    double worst = 0.0;
    size_t worst_at = 0;
    for (size_t i = 0; i < y.size(); ++i)
        if (std::abs (y[i] - want[i]) > worst)
        {
            worst = std::abs (y[i] - want[i]);
            worst_at = i;
        }
    EXPECT_LT (worst, tolerance) << "at sample " << worst_at;
    // Compared exactly, since the tolerance above would let a faint early output through.
    for (int i = 0; i < c.block; ++i)
        ASSERT_EQ (y[(size_t) i], 0.0f) << "sample " << i << " came out before the block's delay";
}

INSTANTIATE_TEST_SUITE_P (Responses, ConvolutionCases,
                          ::testing::Values (ConvolutionCase { "OnePartition", 64, 64, { 32 } },
                                             ConvolutionCase { "ShortLastPartition", 64, 300, { 32 } },
                                             ConvolutionCase { "ShorterThanABlock", 64, 10, { 32 } },
                                             ConvolutionCase { "UnevenPieces", 32, 200, { 1, 7, 32, 13, 64, 3 } },
                                             ConvolutionCase { "ShimmersPartitions", 512, 2000, { 32 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PartitionedConvolution, ResetForgetsTheInputAndProcessAllocatesNothing)
{
    const auto h = random_samples (300, 3u);
    PartitionedConvolution convolution;
    convolution.set_response (h.data(), (int) h.size(), 64);

    auto noise = random_samples (1000, 5u);
    // 1000 samples are 15 blocks of 64 and 40 over, so the reset has to clear a part-filled block
    // as well as the past ones.
    convolution.process (noise.data(), noise.data(), (int) noise.size());
    convolution.reset();

    // After a reset an impulse gives the response alone, one block late.
    std::vector<float> y (64 + 400, 0.0f);
    y[0] = 1.0f;
    {
        // The buffer is made before the guard and the inner scope ends it before the sample
        // checks, so the count covers the processing loop.
        AllocationGuard guard;
        for (size_t i = 0; i < y.size(); i += 32)
            convolution.process (y.data() + i, y.data() + i, (int) std::min<size_t> (32, y.size() - i));
        EXPECT_EQ (guard.allocations(), 0u);
    }
    for (size_t i = 0; i < y.size(); ++i)
    {
        // The response occupies samples 64 to 363; the 100 after it must be silent again, which
        // would expose noise left from before the reset.
        const float want = i >= 64 && i < 64 + h.size() ? h[i - 64] : 0.0f;
        ASSERT_NEAR (y[i], want, 2.0e-5f) << i;
    }
}

} // namespace
} // namespace tessaron::test
