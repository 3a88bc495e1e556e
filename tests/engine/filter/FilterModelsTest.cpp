#include "engine/filter/FilterModels.h"
#include "support/AllocationGuard.h"
#include "FilterTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace tessaron
{
namespace
{
using namespace tessaron::test;

std::shared_ptr<FilterModel> make_model (int index)
{
    switch (index)
    {
        case 0: return std::make_shared<Oberheim1Filter>();
        case 1: return std::make_shared<SteinerParker1Filter>();
        case 2: return std::make_shared<DiodeFilter>();
        case 3: return std::make_shared<Korg1Filter>();
        default: return std::make_shared<MoogFilter>();
    }
}

// Feeds the signal in 32-sample blocks, giving the model its values every block as the chain does.
void render (FilterModel& m, std::vector<float>& x, float cutoff, float reso)
{
    run_blocks (x, 32, [&] (float* p, int n) {
        m.set (cutoff, reso);
        m.process (p, n);
    });
}

// A model given new values plays them at once: set to one cutoff and resonance and then to others
// (the resonance alone, the cutoff alone, both, and back to the first), it gives what a model set to
// the others only gives, on every oversampled model (the ladder glides to its values).
TEST (FilterModels, NewValuesReplaceTheLastOnes)
{
    const std::pair<float, float> first { 900.0f, 0.2f };
    const std::pair<float, float> seconds[] = { { 900.0f, 0.8f }, { 2500.0f, 0.2f }, { 2500.0f, 0.8f }, first };
    for (int model = 0; model < 4; ++model)
        for (const auto& [cutoff, reso] : seconds)
        {
            auto moved = make_model (model), fresh = make_model (model);
            for (auto* m : { moved.get(), fresh.get() })
                m->prepare (48000.0);
            moved->set (first.first, first.second);
            moved->set (cutoff, reso);
            fresh->set (cutoff, reso);
            moved->reset();
            fresh->reset();
            auto x = sine (300.0, 48000.0, 2048, 0.5f), y = x;
            render (*moved, x, cutoff, reso);
            render (*fresh, y, cutoff, reso);
            ASSERT_EQ (x, y) << "model " << model << ", " << cutoff << " Hz, resonance " << reso;
        }
}

double gain_at (int model, double rate, float cutoff, float reso, double freq)
{
    constexpr float amp = 0.01f; // small enough that every model's saturation stays linear
    auto m = make_model (model);
    m->prepare (rate);
    m->set (cutoff, reso);
    m->reset();
    auto x = sine (freq, rate, (int) (0.4 * rate), amp);
    render (*m, x, cutoff, reso);
    return tone_amplitude (x, freq, rate, (size_t) (0.2 * rate)) / amp;
}

double minus3db_point (int model, double rate, float cutoff)
{
    const double pass = gain_at (model, rate, cutoff, 0, cutoff / 4);
    double lo = cutoff / 16, hi = cutoff * 4;
    for (int it = 0; it < 24; ++it)
    {
        const double mid = std::sqrt (lo * hi);
        (db (gain_at (model, rate, cutoff, 0, mid) / pass) > -3.0 ? lo : hi) = mid;
    }
    return std::sqrt (lo * hi);
}

const double kRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
const char* const kNames[] = { "Smooth", "Dirty", "Acid", "Cream", "Ladder" };

// Where each model's -3 dB point sits relative to the cutoff it is given at zero resonance:
// four one-pole stages (SMOOTH), the two-state design (DIRTY), the diode ladder (ACID), the
// three-stage design (CREAM) and the 12 dB ladder tap (LADDER).
// Measured against the gain at a quarter of the cutoff. The ladder runs at the host rate, so
// near Nyquist its exponential pole mapping pulls the point down (0.85 at 10 kHz, 44.1 kHz).
const double kMinus3dbRatio[] = { 0.518, 0.714, 0.348, 0.848, 0.95 };
const double kRatioTolerance[] = { 0.03, 0.03, 0.03, 0.03, 0.12 }; // relative

struct ModelRate
{
    int model;
    double rate;
};

std::vector<ModelRate> all_models_and_rates()
{
    std::vector<ModelRate> v;
    for (int m = 0; m < 5; ++m)
        for (double r : kRates)
            v.push_back ({ m, r });
    return v;
}

std::string model_rate_name (const ::testing::TestParamInfo<ModelRate>& info)
{
    return std::string (kNames[info.param.model]) + "_" + std::to_string ((int) info.param.rate);
}

class FilterModelResponse : public ::testing::TestWithParam<ModelRate>
{
};

TEST_P (FilterModelResponse, Minus3dbPointTracksTheCutoffAtTheModelsRatio)
{
    const auto [model, rate] = GetParam();
    for (float cutoff : { 4000.0f, 10000.0f })
    {
        const double ratio = minus3db_point (model, rate, cutoff) / cutoff;
        EXPECT_NEAR (ratio / kMinus3dbRatio[model], 1.0, kRatioTolerance[model]) << "cutoff " << cutoff << " ratio " << ratio;
    }
}

TEST_P (FilterModelResponse, ResonanceRaisesAPeakAtTheCutoff)
{
    const auto [model, rate] = GetParam();
    // The chain's resonance mapping at full travel.
    const float fullReso[] = { 0.7f, 1.0f, 0.99f, 1.0f, 1.0f };
    for (float cutoff : { 500.0f, 2000.0f })
    {
        const double flat = gain_at (model, rate, cutoff, 0.0f, cutoff);
        const double peaked = gain_at (model, rate, cutoff, fullReso[model], cutoff);
        EXPECT_GT (db (peaked / flat), 4.0) << "cutoff " << cutoff;
        // ...into a true peak: somewhere near the cutoff the resonant response rises above its
        // own passband (some models' local feedback puts the top of the peak below the cutoff).
        double top = 0;
        for (double f = cutoff / 4; f <= cutoff * 1.5; f *= 1.1)
            top = std::max (top, gain_at (model, rate, cutoff, fullReso[model], f));
        EXPECT_GT (db (top / gain_at (model, rate, cutoff, fullReso[model], cutoff / 10)), 3.0) << "cutoff " << cutoff;
    }
}

TEST_P (FilterModelResponse, StaysFiniteAndBoundedAtEveryCorner)
{
    const auto [model, rate] = GetParam();
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    const int n = (int) (0.25 * rate);
    std::vector<std::vector<float>> inputs;
    for (float level : { 0.25f, 4.0f, 100.0f })
    {
        std::vector<float> v ((size_t) n);
        for (auto& s : v)
            s = level * noise (rng);
        inputs.push_back (v);
    }
    std::vector<float> impulse ((size_t) n, 0.0f);
    impulse[0] = 1.0f;
    inputs.push_back (impulse);
    inputs.push_back (std::vector<float> ((size_t) n, 1.0f)); // DC
    inputs.push_back (sine (rate * 0.49, rate, n));           // near Nyquist

    for (float cutoff : { 0.0f, 5.0f, 20.0f, 1000.0f, 20000.0f, 1.0e6f })
        for (float reso : { 0.0f, 0.5f, 1.0f })
            for (const auto& in : inputs)
            {
                auto m = make_model (model);
                m->prepare (rate);
                m->reset();
                auto x = in;
                render (*m, x, cutoff, reso);
                ASSERT_TRUE (all_finite (x)) << "cutoff " << cutoff << " reso " << reso;
                float peak = 0;
                for (float s : x)
                    peak = std::max (peak, std::abs (s));
                ASSERT_LT (peak, 20.0f) << "cutoff " << cutoff << " reso " << reso;
            }
}

TEST_P (FilterModelResponse, LatencyIsTheOversamplersRoundedAndProcessingDoesNotAllocate)
{
    const auto [model, rate] = GetParam();
    auto m = make_model (model);
    m->prepare (rate);
    const bool oversampled = model < 4 && rate < 88000.0;
    if (oversampled)
        EXPECT_GT (m->get_latency_samples(), 0);
    else
        EXPECT_EQ (m->get_latency_samples(), 0);

    auto x = sine (440, rate, 32);
    AllocationGuard guard;
    m->set (1000, 0.5f);
    m->process (x.data(), 32);
    EXPECT_EQ (guard.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (ModelsAndRates, FilterModelResponse, ::testing::ValuesIn (all_models_and_rates()), model_rate_name);

TEST (FilterModels, CutoffBelowTenHertzActsAsTenHertz)
{
    for (int model = 0; model < 4; ++model)
    {
        auto a = make_model (model), b = make_model (model);
        a->prepare (48000);
        b->prepare (48000);
        auto x = sine (30, 48000, 4800), y = x;
        render (*a, x, 3.0f, 0.3f);
        render (*b, y, 10.0f, 0.3f);
        EXPECT_EQ (x, y) << kNames[model];
    }
}

// A model that played at one rate and is prepared at another sounds, from its reset on, as one
// prepared there fresh: its coefficients follow the new rate though the cutoff stays the same.
// The DC blocker in front of each oversampled model (the ladder has none) keeps its corner in Hz
// at every rate: the gain at 38 Hz against 200 Hz (a cutoff of 3 kHz, far above both) is the
// same at 8, 48 and 192 kHz.
TEST (FilterModels, TheLowCornerStaysAtItsFrequencyAtEveryRate)
{
    const auto low_edge_db = [] (int model, double rate) {
        return db (gain_at (model, rate, 3000.0f, 0, 38.0) / gain_at (model, rate, 3000.0f, 0, 200.0));
    };
    for (int model = 0; model < 4; ++model)
    {
        SCOPED_TRACE (kNames[model]);
        const double at_48k = low_edge_db (model, 48000.0);
        EXPECT_LT (at_48k, -1.0) << "the corner lies near 38 Hz";
        for (double rate : { 8000.0, 192000.0 })
            EXPECT_NEAR (low_edge_db (model, rate), at_48k, 0.3) << "at " << rate << " Hz";
    }
}

TEST (FilterModels, PreparedAtANewRateSoundsAsAFreshModelThere)
{
    for (const auto& [first, second] : { std::pair { 44100.0, 48000.0 }, std::pair { 48000.0, 96000.0 } })
    {
        for (int model = 0; model < 4; ++model)
        {
            auto moved = make_model (model), fresh = make_model (model);
            moved->prepare (first);
            auto x = sine (440, first, 4800, 0.5f);
            render (*moved, x, 1500.0f, 0.4f);

            moved->prepare (second);
            fresh->prepare (second);
            for (auto* m : { moved.get(), fresh.get() })
            {
                m->set (1500.0f, 0.4f);
                m->reset();
            }
            auto y = sine (440, second, 4800, 0.5f), z = y;
            render (*moved, y, 1500.0f, 0.4f);
            render (*fresh, z, 1500.0f, 0.4f);
            EXPECT_EQ (y, z) << kNames[model] << ", " << first << " then " << second << " Hz";
        }
    }
}

// Two channels through a pair of models give, sample for sample, what each channel gives
// through a model of its own: every model, both rates (2x and no oversampling), a loud signal
// that drives the saturation and the clamps, a gliding cutoff, blocks of changing length and a
// reset in the middle.
TEST (FilterModels, APairGivesWhatEachChannelGivesAlone)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int model = 0; model < 5; ++model)
        {
            auto left = make_model (model), right = make_model (model), alone_l = make_model (model),
                 alone_r = make_model (model);
            for (auto* m : { left.get(), right.get(), alone_l.get(), alone_r.get() })
                m->prepare (rate);
            std::mt19937 rng (5);
            std::uniform_real_distribution<float> noise (-3.0f, 3.0f);
            std::vector<float> l (6000), r (6000);
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = noise (rng) * (i % 1500 < 750 ? 1.0f : 0.01f);
                r[i] = 0.5f * std::sin (0.01f * (float) i) + 0.1f * noise (rng);
            }
            auto l2 = l, r2 = r;
            for (int start = 0, k = 0; start < (int) l.size(); ++k)
            {
                const int n = std::min (1 + (k * 5) % 32, (int) l.size() - start);
                if (k == 150)
                    for (auto* m : { left.get(), right.get(), alone_l.get(), alone_r.get() })
                        m->reset();
                const float cutoff = 200.0f + 30.0f * (float) (k % 200), reso = 0.95f;
                for (auto* m : { left.get(), right.get(), alone_l.get(), alone_r.get() })
                    m->set (cutoff, reso);
                left->process_pair (*right, l.data() + start, r.data() + start, n);
                alone_l->process (l2.data() + start, n);
                alone_r->process (r2.data() + start, n);
                start += n;
            }
            EXPECT_EQ (l, l2) << kNames[model] << " left at " << rate;
            EXPECT_EQ (r, r2) << kNames[model] << " right at " << rate;
        }
}

// The first model's two- and four-voice loops (their DC blockers, oversamplers and recursions side
// by side) give each channel what a model of its own gives it alone: every channel its own noise
// and its own offset for the DC blockers, each voice its own cutoff, blocks of changing length,
// oversampled (48 kHz) and not (96 kHz).
TEST (FilterModels, TheFirstModelsVoicesTogetherGiveWhatEachChannelGivesAlone)
{
    for (double rate : { 48000.0, 96000.0 })
        for (int voices : { 2, 4 })
        {
            const int channels = 2 * voices;
            std::vector<Oberheim1Filter> together ((size_t) channels), alone ((size_t) channels);
            std::vector<std::vector<float>> x ((size_t) channels);
            std::mt19937 rng (11);
            std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
            for (int c = 0; c < channels; ++c)
            {
                for (auto* m : { &together[(size_t) c], &alone[(size_t) c] })
                    m->prepare (rate);
                x[(size_t) c].resize (4000);
                for (auto& v : x[(size_t) c])
                    v = 0.3f * (float) (c + 1) - 0.9f + noise (rng) * (0.2f + 0.1f * (float) c);
            }
            auto y = x;
            for (int start = 0, k = 0; start < 4000; ++k)
            {
                const int n = std::min (1 + (k * 7) % kSubBlockSize, 4000 - start);
                for (int c = 0; c < channels; ++c)
                    for (auto* m : { &together[(size_t) c], &alone[(size_t) c] })
                        m->set (300.0f + 450.0f * (float) (c / 2), 0.7f);
                float* p[8] {};
                for (int c = 0; c < channels; ++c)
                {
                    p[c] = x[(size_t) c].data() + start;
                    alone[(size_t) c].process (y[(size_t) c].data() + start, n);
                }
                if (voices == 2)
                    together[0].process_two (together[1], together[2], together[3], p[0], p[1], p[2], p[3], n);
                else
                {
                    Oberheim1Filter* const models[8] = { &together[0], &together[1], &together[2], &together[3],
                                                         &together[4], &together[5], &together[6], &together[7] };
                    Oberheim1Filter::process_four (models, p, n);
                }
                start += n;
            }
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ (x[(size_t) c], y[(size_t) c]) << voices << " voices at " << rate << ", channel " << c;
        }
}

// Filter B's two channels run in the lanes of one vector: each must give what its own filter
// gives alone, through the clipping curves' every branch, cutoff glides and a reset.
TEST (FilterModels, TheSecondFiltersPairGivesWhatEachChannelGivesAlone)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        MoogFilter left, right, alone_l, alone_r;
        for (auto* m : { &left, &right, &alone_l, &alone_r })
        {
            m->prepare (rate);
            m->reset_to (800.0f, 0.3f);
        }
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-6.0f, 6.0f);
        std::vector<float> l (6000), r (6000);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = noise (rng) * (i % 1500 < 750 ? 1.0f : 0.01f);
            r[i] = 2.5f * std::sin (0.01f * (float) i) + 0.1f * noise (rng);
        }
        l[100] = -0.0f;
        r[4000] = 1.0e30f;
        auto l2 = l, r2 = r;
        for (int start = 0, k = 0; start < (int) l.size(); ++k)
        {
            const int n = std::min (1 + (k * 5) % 32, (int) l.size() - start);
            if (k == 150)
                for (auto* m : { &left, &right, &alone_l, &alone_r })
                    m->reset();
            // Gliding values for a stretch, then held ones (the smoothers settle), in turn.
            const int held = k / 40 % 2 == 0 ? k : k / 40 * 40;
            const float cutoff = 200.0f + 60.0f * (float) (held % 200), reso = (float) (held % 7) / 6.0f;
            for (auto* m : { &left, &right, &alone_l, &alone_r })
            {
                m->set_cutoff (cutoff);
                m->set_resonance (reso);
            }
            left.process_b_pair (right, l.data() + start, r.data() + start, n);
            alone_l.process_b (l2.data() + start, l2.data() + start, n);
            alone_r.process_b (r2.data() + start, r2.data() + start, n);
            start += n;
        }
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_EQ (l[i], l2[i]) << "left " << i << " at " << rate;
            ASSERT_EQ (r[i], r2[i]) << "right " << i << " at " << rate;
        }
        EXPECT_GT (*std::max_element (l.begin(), l.end()), 0.3f);
    }
}

// Two voices' filter B pairs run as four lanes and four voices' as eight (held factors through the
// vector kernel, gliding ones sample by sample, four voices in pairs while any one glides): each
// channel must give what its own filter gives alone, with blocks of every length, each voice its
// own cutoff and resonance, a reset and the curves' every branch.
struct LadderGroupCase
{
    const char* name;
    int voices;
    double rate;
};

void PrintTo (const LadderGroupCase& c, std::ostream* os)
{
    *os << c.name;
}

class LadderGroup : public ::testing::TestWithParam<LadderGroupCase>
{
};

TEST_P (LadderGroup, GivesWhatEachChannelGivesAlone)
{
    const auto& c = GetParam();
    const int channels = 2 * c.voices;
    MoogFilter together[8], alone[8];
    for (int ch = 0; ch < channels; ++ch)
        for (auto* m : { &together[ch], &alone[ch] })
        {
            m->prepare (c.rate);
            m->reset_to (800.0f, 0.3f);
        }
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-6.0f, 6.0f);
    std::vector<float> x[8];
    for (int ch = 0; ch < channels; ++ch)
    {
        x[ch].resize (6000);
        for (size_t i = 0; i < x[ch].size(); ++i)
            x[ch][i] = ch % 2 == 0
                         ? noise (rng) * (i % 1500 < 750 ? 1.0f : 0.01f)
                         : (1.0f + (float) ch) * std::sin (0.01f * (float) (i + 100 * (size_t) ch)) + 0.1f * noise (rng);
    }
    x[0][100] = -0.0f;
    x[3][4000] = 1.0e30f;
    x[2][4500] = -1.0e30f;
    x[channels - 1][5000] = 1.0e30f;
    std::vector<float> y[8];
    for (int ch = 0; ch < channels; ++ch)
        y[ch] = x[ch];
    for (int start = 0, k = 0; start < 6000; ++k)
    {
        const int n = std::min (1 + (k * 5) % 32, 6000 - start);
        if (k == 150)
            for (int ch = 0; ch < channels; ++ch)
                for (auto* m : { &together[ch], &alone[ch] })
                    m->reset();
        // Stretches of 40 blocks in turn: one voice glides (new values every block) while the
        // others hold, then all hold (the smoothers settle).
        for (int v = 0; v < c.voices; ++v)
        {
            const int held = (k / 40) % (c.voices + 1) == v ? k : k / 40 * 40;
            const float cutoff = (200.0f + 60.0f * (float) (held % 200)) * (1.0f + 0.7f * (float) v);
            const float reso = (float) ((held + 3 * v) % 7) / 6.0f;
            for (int ch = 2 * v; ch < 2 * v + 2; ++ch)
                for (auto* m : { &together[ch], &alone[ch] })
                {
                    m->set_cutoff (cutoff);
                    m->set_resonance (reso);
                }
        }
        auto at = [&] (int ch) { return x[ch].data() + start; };
        if (c.voices == 2)
            together[0].process_b_two (together[1], together[2], together[3], at (0), at (1), at (2), at (3), n);
        else
        {
            MoogFilter* const ladders[8] = { &together[0], &together[1], &together[2], &together[3],
                                             &together[4], &together[5], &together[6], &together[7] };
            float* const io[8] = { at (0), at (1), at (2), at (3), at (4), at (5), at (6), at (7) };
            MoogFilter::process_b_four (ladders, io, n);
        }
        for (int ch = 0; ch < channels; ++ch)
            alone[ch].process_b (y[ch].data() + start, y[ch].data() + start, n);
        start += n;
    }
    for (int ch = 0; ch < channels; ++ch)
        for (size_t i = 0; i < x[ch].size(); ++i)
            ASSERT_EQ (x[ch][i], y[ch][i]) << "voice " << ch / 2 << (ch % 2 == 0 ? " left " : " right ") << i;
    EXPECT_NE (x[0], x[2]);
}

INSTANTIATE_TEST_SUITE_P (Cases, LadderGroup,
                          ::testing::Values (LadderGroupCase { "two_voices_48k", 2, 48000.0 },
                                             LadderGroupCase { "two_voices_96k", 2, 96000.0 },
                                             LadderGroupCase { "four_voices_48k", 4, 48000.0 },
                                             LadderGroupCase { "four_voices_96k", 4, 96000.0 }),
                          [] (const ::testing::TestParamInfo<LadderGroupCase>& info) { return std::string (info.param.name); });

// The first model's recursion in long double, from the same cutoff, resonance and curve: what
// its single-precision tick is held to.
struct FirstModelInLongDouble
{
    long double G, beta[4], m, drive_in, drive_sum, z[4] {};

    FirstModelInLongDouble (double cutoff, double fs, double r)
    {
        const long double g = std::tan (3.14159265358979323846L * (long double) cutoff / (long double) fs);
        const long double h = 1.0L / (1.0L + g);
        G = g * h;
        beta[0] = G * G * G * h;
        beta[1] = G * G * h;
        beta[2] = G * h;
        beta[3] = h;
        m = r;
        const long double K = 4.0L * r;
        const long double alpha0 = 1.0L / (1.0L + K * G * G * G * G);
        drive_in = (1.0L + K) * alpha0;
        drive_sum = K * alpha0;
    }
    static long double clamp2 (long double v) { return std::clamp (v, -2.0L, 2.0L); }
    static long double curve (long double x)
    {
        if (x > 3.647L)
            return 1.0L;
        if (x < -3.647L)
            return -1.0L;
        const long double x2 = x * x;
        return x * (945.0L + x2 * (105.0L + x2)) / (945.0L + x2 * (420.0L + 15.0L * x2));
    }
    long double tick (long double x)
    {
        long double S = 0.0L;
        for (int i = 0; i < 4; ++i)
            S += clamp2 (beta[i] * z[i]);
        long double in = curve (drive_in * x - drive_sum * S) + m * clamp2 (beta[0] * z[0]);
        long double y = 0.0L;
        for (int i = 0; i < 4; ++i)
        {
            y = z[i] + G * (in - z[i]);
            z[i] = 2.0L * y - z[i];
            if (i < 3)
                in = y + m * clamp2 (beta[i + 1] * z[i + 1]);
        }
        return y;
    }
};

// The first model's tick in single precision against the same recursion in long double, one
// second at its oversampled rate, from the lowest cutoff up, through the resonances the chain
// gives it (up to 0.7) and past them to 1 (self-oscillating): the difference at most `worst` dB
// under the long double output's level; where it rings (an impulse at resonance 0.7 and up), its
// pitch (from the zero crossings of the last half) within 0.01 Hz and level within 0.01 dB.
struct FirstModelPrecisionCase
{
    double cutoff, r;
    bool impulse;
    double worst; // dB
};

TEST (FilterModels, TheFirstModelInSinglePrecisionHoldsToItsLongDoubleRecursion)
{
    const FirstModelPrecisionCase cases[] = {
        { 10.0, 0.35, false, -100.0 },  { 10.0, 0.7, false, -100.0 },    { 10.0, 0.7, true, -95.0 },
        { 50.0, 0.35, false, -105.0 },  { 200.0, 0.35, false, -110.0 },  { 200.0, 0.7, false, -110.0 },
        { 200.0, 0.7, true, -78.0 },    { 200.0, 1.0, false, -100.0 },   { 200.0, 1.0, true, -88.0 },
        { 1000.0, 0.0, false, -120.0 }, { 1000.0, 0.7, false, -115.0 },  { 5000.0, 0.35, false, -125.0 },
        { 5000.0, 1.0, true, -63.0 },   { 20000.0, 0.7, false, -120.0 },
    };
    for (const auto& c : cases)
    {
        Oberheim1Filter model;
        model.prepare (48000.0);
        const double fs = model.get_oversampled_rate();
        model.set ((float) c.cutoff, (float) c.r);
        FirstModelInLongDouble reference (std::clamp (c.cutoff, 10.0, 0.48 * fs), fs, c.r);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int length = (int) fs;
        std::vector<float> y ((size_t) length);
        std::vector<long double> ref ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const float x = c.impulse ? (i == 0 ? 1.0f : 0.0f) : noise (rng);
            y[(size_t) i] = model.tick (x);
            ref[(size_t) i] = reference.tick (x);
        }
        long double error = 0.0L, level = 0.0L;
        for (int i = 0; i < length; ++i)
        {
            error += (y[(size_t) i] - ref[(size_t) i]) * (y[(size_t) i] - ref[(size_t) i]);
            level += ref[(size_t) i] * ref[(size_t) i];
        }
        const double db = 10.0 * std::log10 ((double) (error / level));
        const std::string name = std::to_string (c.cutoff) + " Hz, r " + std::to_string (c.r)
                               + (c.impulse ? ", impulse" : ", noise");
        EXPECT_LT (db, c.worst) << name;

        if (! c.impulse || c.r < 0.7)
            continue;
        // Pitch and level of the ringing over the last half.
        auto ringing = [&] (auto&& at) {
            int crossings = 0, first = -1, last = -1;
            long double power = 0.0L;
            for (int i = length / 2; i < length; ++i)
            {
                power += at (i) * at (i);
                if ((at (i - 1) < 0.0L) != (at (i) < 0.0L))
                {
                    if (first < 0)
                        first = i;
                    last = i;
                    ++crossings;
                }
            }
            const double hz = crossings > 1 ? 0.5 * (crossings - 1) * fs / (last - first) : 0.0;
            return std::pair<double, double> { hz, 10.0 * std::log10 ((double) (power / (length / 2)) + 1e-300) };
        };
        const auto [hz, db_level] = ringing ([&] (int i) { return (long double) y[(size_t) i]; });
        const auto [ref_hz, ref_level] = ringing ([&] (int i) { return ref[(size_t) i]; });
        if (ref_level < -200.0)
            continue; // rung out
        EXPECT_NEAR (hz, ref_hz, 0.01) << name;
        EXPECT_NEAR (db_level, ref_level, 0.01) << name;
    }
}

TEST (FilterModels, LadderIgnoresACutoffOfZeroOrBelow)
{
    MoogFilter a, b;
    a.prepare (48000);
    b.prepare (48000);
    a.reset_to (1000, 0.2f);
    b.reset_to (1000, 0.2f);
    b.set_cutoff (0.0f);
    b.set_cutoff (-5.0f);
    auto x = sine (300, 48000, 4800), y = x;
    a.process (x.data(), 32);
    b.process (y.data(), 32);
    EXPECT_EQ (x, y);
}

} // namespace
} // namespace tessaron
