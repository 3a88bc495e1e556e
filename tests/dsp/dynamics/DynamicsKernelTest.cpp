#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"
#include "dsp/dynamics/LevelBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tessaron
{
namespace
{

bool identical_bits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Gains in dB across the exponential's whole range and past its clamps, with the values where its
// whole part changes, the clamps' edges, zero of both signs and what is not a number; 37 of them,
// so that every vector width leaves a tail.
std::vector<float> gain_db_cases()
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> db = { 0.0f,     -0.0f,    1.0e-7f,    -1.0e-7f,   -120.0f,
                              120.0f,   -758.6f,  -758.7f,    764.6f,     764.7f,
                              -3000.0f, 3000.0f,  inf,        -inf,       std::numeric_limits<float>::quiet_NaN(),
                              6.0206f,  -6.0206f, 6.0205999f, -6.0205999f };
    for (float x = -200.0f; db.size() < 37; x += 23.37f)
        db.push_back (x);
    return db;
}

TEST (DynamicsKernel, DecibelGainsAreTheScalarExponentialsBitForBit)
{
    const auto db = gain_db_cases();
    const int n = (int) db.size();
    std::vector<float> dl (db.size()), dr (db.size()), l (db.size()), r (db.size());
    for (int i = 0; i < n; ++i)
    {
        dl[(size_t) i] = 0.3f + 0.01f * (float) i;
        dr[(size_t) i] = -0.7f + 0.013f * (float) i;
    }
    // Every start and length, so each value meets the vector body and the scalar tail.
    for (int start = 0; start < 8; ++start)
    {
        apply_db_gains (db.data() + start, dl.data() + start, dr.data() + start, l.data() + start, r.data() + start, n - start);
        for (int i = start; i < n; ++i)
        {
            const float g = fast_db_to_gain (db[(size_t) i]);
            EXPECT_TRUE (identical_bits (l[(size_t) i], g * dl[(size_t) i])) << db[(size_t) i] << " dB: " << l[(size_t) i];
            EXPECT_TRUE (identical_bits (r[(size_t) i], g * dr[(size_t) i])) << db[(size_t) i] << " dB: " << r[(size_t) i];
        }
    }
    // In place, the delayed samples are the outputs.
    auto il = dl, ir = dr;
    apply_db_gains (db.data(), il.data(), ir.data(), il.data(), ir.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE (identical_bits (il[(size_t) i], fast_db_to_gain (db[(size_t) i]) * dl[(size_t) i])) << i;
}

TEST (DynamicsKernel, LevelsAreTheScalarLogarithmsBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Zero of both signs, what fast_log2 refuses (subnormal, at or past 3e38, infinite, not a
    // number), powers of two and the mantissa's ends, and a spread of levels; 41 of them.
    std::vector<float> x = { 0.0f,
                             -0.0f,
                             std::numeric_limits<float>::denorm_min(),
                             1.0e-39f,
                             std::numeric_limits<float>::min(),
                             1.0f,
                             2.0f,
                             0.5f,
                             std::nextafter (2.0f, 0.0f),
                             std::nextafter (1.0f, 2.0f),
                             2.9999998e38f,
                             3.0e38f,
                             3.2e38f,
                             inf,
                             -inf,
                             std::numeric_limits<float>::quiet_NaN(),
                             -0.25f,
                             -3.0f,
                             1.0e-6f,
                             0.999f };
    for (float v = 1.0e-7f; x.size() < 41; v *= 3.7f)
        x.push_back (v);
    std::vector<float> out (x.size());
    for (int start = 0; start < 8; ++start)
    {
        levels_db (x.data() + start, out.data() + start, (int) x.size() - start);
        for (size_t i = (size_t) start; i < x.size(); ++i)
        {
            const float a = x[i];
            const float expected = a > 0.0f ? fast_gain_to_db (a) : (a == 0.0f ? -inf : a);
            EXPECT_TRUE (identical_bits (out[i], expected) || (std::isnan (out[i]) && std::isnan (expected)))
                << a << " gave " << out[i] << ", not " << expected;
        }
    }
}

TEST (DynamicsKernel, LimiterGainsAreTheScalarFormsBitForBit)
{
    // Reductions of none (both zeros), slight, deep, at and past the -100 dB floor with the
    // make-up, and what is not a number, for make-ups of 0, -0.2 and -100 dB.
    std::vector<float> reduction = { 0.0f,   -0.0f,  -0.001f, -3.0f,   -12.5f,
                                     -99.8f, -99.9f, -100.0f, -140.0f, std::numeric_limits<float>::quiet_NaN() };
    for (float r = -0.37f; reduction.size() < 37; r *= 1.31f)
        reduction.push_back (r);
    for (float makeup : { 0.0f, -0.2f, -100.0f })
    {
        const float makeup_gain = makeup <= -100.0f ? 0.0f : std::pow (10.0f, makeup * 0.05f);
        std::vector<float> l (reduction.size()), r (reduction.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = 0.9f - 0.05f * (float) i;
            r[i] = -0.4f + 0.03f * (float) i;
        }
        auto gl = l, gr = r;
        apply_reductions (reduction.data(), makeup, makeup_gain, gl.data(), gr.data(), (int) l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            const float db = makeup + reduction[i];
            const float g = reduction[i] == 0.0f ? makeup_gain : (db <= -100.0f ? 0.0f : fast_db_to_gain (db));
            EXPECT_TRUE (identical_bits (gl[i], l[i] * g)) << makeup << " dB, reduction " << reduction[i] << ": " << gl[i];
            EXPECT_TRUE (identical_bits (gr[i], r[i] * g)) << makeup << " dB, reduction " << reduction[i] << ": " << gr[i];
        }
    }
}

TEST (DynamicsKernel, MagnitudesAreTheLibrarysHypot)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> p, q;
    for (int i = 0; i < 23; ++i)
    {
        p.push_back (std::sin (0.7f * (float) i) * std::pow (10.0f, (float) (i % 9) - 6.0f));
        q.push_back (std::cos (1.3f * (float) i) * std::pow (10.0f, (float) (i % 7) - 3.0f));
    }
    // Values the double sum would overflow in float, and the library's own cases, late in a block
    // so that the vector body meets them.
    const float tail_p[] = { 3.0e38f, 3.1e38f, -3.3e38f, inf, nan, 0.0f, -0.0f, 1.0e-40f, 2.0e38f };
    const float tail_q[] = { 3.0e38f, 1.0f, 3.3e38f, nan, 1.0f, 0.0f, 0.0f, 1.0e-40f, -2.9e38f };
    for (int k = 0; k < 9; ++k)
    {
        p.push_back (tail_p[k]);
        q.push_back (tail_q[k]);
        p.push_back (0.25f * (float) k);
        q.push_back (-0.5f);
    }
    std::vector<float> out (p.size());
    magnitudes (p.data(), q.data(), out.data(), (int) p.size());
    for (size_t i = 0; i < p.size(); ++i)
    {
        const bool finite = std::abs (p[i]) <= 3.0e38f && std::abs (q[i]) <= 3.0e38f;
        const float expected = finite ? (float) std::sqrt ((double) p[i] * p[i] + (double) q[i] * q[i]) : std::hypot (p[i], q[i]);
        EXPECT_TRUE (identical_bits (out[i], expected) || (std::isnan (out[i]) && std::isnan (expected)))
            << i << ": " << p[i] << ", " << q[i] << " gave " << out[i] << ", not " << expected;
        EXPECT_EQ (std::isnan (out[i]), std::isnan (std::hypot (p[i], q[i]))) << i;
    }
}

struct BallisticsCase
{
    double rate;
    float attack_ms, release_ms;
    bool rms;
};

class LevelBallisticsMatch : public ::testing::TestWithParam<BallisticsCase>
{
};

// The framework's filter and ours, set alike, over bursts, holds and a decay into the snap's range:
// the same levels and the same state after each block's snap.
TEST_P (LevelBallisticsMatch, GiveTheFrameworksLevels)
{
    const auto c = GetParam();
    juce::dsp::BallisticsFilter<float> framework;
    LevelBallistics ours;
    // Times given before the rate and after it, as the compressor does.
    framework.setAttackTime (c.attack_ms);
    ours.set_attack (c.attack_ms);
    framework.prepare ({ c.rate, 32, 1 });
    ours.prepare (c.rate);
    framework.setReleaseTime (c.release_ms);
    ours.set_release (c.release_ms);
    framework.setLevelCalculationType (c.rms ? juce::dsp::BallisticsFilterLevelCalculationType::RMS
                                             : juce::dsp::BallisticsFilterLevelCalculationType::peak);
    ours.set_rms (c.rms);

    float block[32];
    for (int b = 0; b < 1200; ++b)
    {
        for (int i = 0; i < 32; ++i)
        {
            const int t = b * 32 + i;
            // A loud burst, a held level, then silence the filter decays through.
            const float a = t < 2000 ? 0.9f : (t < 6000 ? 0.05f : (t < 7000 ? 0.3f : 0.0f));
            block[i] = a * std::sin (0.05f * (float) t) - (t % 3 == 0 ? 0.01f * a : 0.0f);
        }
        float expected[32];
        for (int i = 0; i < 32; ++i)
            expected[i] = framework.processSample (0, block[i]);
        framework.snapToZero();
        ours.run (block, 32);
        ours.snap_to_zero();
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE (identical_bits (block[i], expected[i]))
                << "block " << b << ", sample " << i << ": " << block[i] << ", not " << expected[i];
    }
    EXPECT_EQ (ours.y, 0.0f) << "the decay ends in the snap";
}

INSTANTIATE_TEST_SUITE_P (Settings, LevelBallisticsMatch,
                          ::testing::Values (BallisticsCase { 48000.0, 10.0f, 80.0f, false },
                                             BallisticsCase { 44100.0, 1.0f, 200.0f, false },
                                             BallisticsCase { 96000.0, 0.0f, 30.0f, false },
                                             BallisticsCase { 48000.0, 5.0f, 120.0f, true },
                                             BallisticsCase { 192000.0, 0.0005f, 0.0005f, true }));

} // namespace
} // namespace tessaron
