/*
 * Compares block kernels with scalar reference loops on identical inputs. The table pairs each
 * kernel with its plain loop behind one common signature, and the test runs both on separate
 * copies of random data for seven lengths, then looks for the first sample whose bits differ.
 * Since the match is exact, the arithmetic order in a plain loop is part of the contract.
 */
#include "dsp/core/BlockLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace tessaron
{
namespace
{

// Each block kernel against its plain loop, bit for bit: random values wide enough to reach the
// tanh limits, a few edge values, and counts that leave a tail (or are only a tail).
struct KernelCase
{
    const char* name;
    // a is input only, b is written and in some kernels also read, and c is a second output.
    // Lambdas leave the arguments they do not use unnamed.
    std::function<void (const float*a, float*b, float*c, int n)> kernel, plain;
};

// Kernel and plain loop read the same constants, so a difference can come only from the
// arithmetic.
const float gain = 2.7f, k = 1.3107f, d = -0.4f, fade = 0.3137f, left = 0.8125f, right = 1.0f;

std::vector<KernelCase> kernel_cases()
{
    return {
        { "fill_block", [] (const float*, float* b, float*, int n) { fill_block (b, n, k); },
          [] (const float*, float* b, float*, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = k;
         } },
        { "contrast_curve", [] (const float* a, float* b, float*, int n) { contrast_curve (a, b, n, gain, k, d); },
          [] (const float* a, float* b, float*, int n) {
        for (int i = 0; i < n; ++i)
        {
            const float t = fast_tanh (gain * a[i]);
            b[i] = t * k + d * a[i];
        }
         } },
        { "sine_gate", [] (const float* a, float* b, float*, int n) { sine_gate (a, b, n); },
          [] (const float* a, float* b, float*, int n) {
        for (int i = 0; i < n; ++i)
        {
            // The factor 8 drives tanh to its limit for quite small a. For a = 1 and b = 0.5, t is
            // 1 and the result is 1 x 1.5 x 0.5 = 0.75.
            const float t = fast_tanh (8.0f * a[i]);
            b[i] = t * (b[i] + 1.0f) * 0.5f;
        }
         } },
        { "multiply_in_place", [] (const float* a, float* b, float*, int n) { multiply_in_place (b, a, n); },
          [] (const float* a, float* b, float*, int n) {
        for (int i = 0; i < n; ++i)
            b[i] *= a[i];
         } },
        { "crossfade_toward", [] (const float* a, float* b, float*, int n) { crossfade_toward (b, a, n, fade); },
          [] (const float* a, float* b, float*, int n) {
        for (int i = 0; i < n; ++i)
            b[i] = fade * a[i] + (1.0f - fade) * b[i];
         } },
        { "add_panned", [] (const float* a, float* b, float* c, int n) { add_panned (a, b, c, n, left, right); },
          [] (const float* a, float* b, float* c, int n) {
        for (int i = 0; i < n; ++i)
        {
            // Both outputs accumulate, so what b and c held before is part of the result.
            b[i] += left * a[i];
            c[i] += right * a[i];
        }
         } },
        };
}

// Stricter than ==, which takes +0 and -0 as equal. NaNs are the exception: two of them match
// whatever their payload.
bool same_bits (float x, float y)
{
    if (std::isnan (x) || std::isnan (y))
        return std::isnan (x) && std::isnan (y);
    uint32_t bx = 0, by = 0;
    std::memcpy (&bx, &x, 4);
    std::memcpy (&by, &y, 4);
    return bx == by;
}

TEST (BlockLanes, EveryKernelMatchesItsPlainLoopBitForBit)
{
    // The fixed seed repeats the same data on each run. With gain 2.7, values up to 3 reach 8.1,
    // well past the tanh limit of 3.647.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> wide (-3.0f, 3.0f);
    for (const auto& c : kernel_cases())
        for (int n : { 0, 1, 3, 4, 7, 32, 33 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", n " << n);
            std::vector<float> a (n), b (n), cc (n);
            for (int i = 0; i < n; ++i)
            {
                a[i] = wide (rng);
                b[i] = wide (rng);
                cc[i] = wide (rng);
            }
            // 3.647 / 2.7 puts gain x a at about the tanh limit. The six values go to samples 1,
            // 7, 13, 19, 25 and 31, so no length below 32 could hold them.
            const float edges[] = { 0.0f,
                                    -0.0f,
                                    3.647f / 2.7f,
                                    1.0e30f,
                                    std::numeric_limits<float>::denorm_min(),
                                    -std::numeric_limits<float>::infinity() };
            if (n >= 32) // in the vector lanes and the tail; short blocks keep plain values
                for (int i = 0; i < 6; ++i)
                    a[(size_t) (i * 6 + 1)] = edges[i];
            // Both sides start from their own copies, because the kernels write in place.
            auto b1 = b, c1 = cc, b2 = b, c2 = cc;
            c.kernel (a.data(), b1.data(), c1.data(), n);
            c.plain (a.data(), b2.data(), c2.data(), n);
            int first = -1;
            // Comparing c as well shows up a kernel that touches the output it should leave alone.
            // Stopping at the first difference gives one failure per length, and for n = 0 first
            // stays -1.
            for (int i = 0; i < n && first < 0; ++i)
                if (! same_bits (b1[i], b2[i]) || ! same_bits (c1[i], c2[i]))
                    first = i;
            EXPECT_EQ (first, -1) << "first difference at this sample";
        }
}

} // namespace
} // namespace tessaron
