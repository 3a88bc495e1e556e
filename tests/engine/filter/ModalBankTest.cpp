#include "engine/filter/ModalBank.h"
#include "engine/filter/ModalBankPlayer.h"
#include "FilterTestSignals.h"
#include "engine/wavetable/WavetableTestSupport.h"
#include "support/AllocationGuard.h"
#include "support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tessaron
{
namespace
{
using namespace tessaron::test;

void write_wav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), buffer.getNumSamples());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) buffer.getNumChannels(), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

std::vector<float> partials (std::initializer_list<double> freqs, double rate, int n)
{
    std::vector<float> v ((size_t) n, 0.0f);
    float amp = 0.5f;
    for (double f : freqs)
    {
        for (int i = 0; i < n; ++i)
            v[(size_t) i] += amp * (float) std::sin (kTwoPi * f * i / rate);
        amp *= 0.6f;
    }
    return v;
}

TEST (ModalBank, TrainedOnHarmonicPartialsGivesWholeNumberRatios)
{
    TempFolder tmp;
    const double rate = 48000;
    const auto file = tmp / "three partials.wav";
    const auto mono = partials ({ 200.0, 400.0, 600.0 }, rate, (int) (3.5 * rate));
    write_wav (file, { mono }, rate);

    const auto pair = ModalBank::train_from_audio (file);
    ASSERT_NE (pair.left, nullptr);
    ASSERT_NE (pair.right, nullptr);
    EXPECT_EQ (pair.left->get_name(), "three partials");

    const auto& r = pair.left->get_ratios();
    ASSERT_GE (r.size(), 3u);
    // The strongest three modes, in order of strength.
    EXPECT_NEAR (r[0], 1.0f, 0.005f);
    EXPECT_NEAR (r[1], 2.0f, 2.0f * 0.005f);
    EXPECT_NEAR (r[2], 3.0f, 3.0f * 0.005f);

    // A mono file gives two identical banks.
    EXPECT_EQ (pair.left->get_ratios(), pair.right->get_ratios());
    EXPECT_EQ (pair.left->get_gains(), pair.right->get_gains());
}

TEST (ModalBank, SilenceOrAMissingFileGivesTheDefaultBank)
{
    TempFolder tmp;
    const auto silent = tmp / "silent.wav";
    write_wav (silent, { std::vector<float> (48000, 0.0f) }, 48000);

    for (const auto& file : { silent, tmp / "missing.wav" })
    {
        const auto pair = ModalBank::train_from_audio (file);
        EXPECT_EQ (pair.left->get_name(), "OVERTONES");
        EXPECT_EQ (pair.right->get_name(), "OVERTONES");
        // Silence is audio that holds no peak; a missing file trained nothing and says why.
        EXPECT_EQ (pair.refusal.isEmpty(), file == silent) << pair.refusal;
    }
}

// Honest long recordings at high rates: the trainer reads only what its analysis looks at, and a
// rate no recording has is refused before anything is decoded.
struct LongFileCase
{
    const char* label;
    double rate;
    const char* refusal; // empty: trains
};

class ModalBankLongFiles : public ::testing::TestWithParam<LongFileCase>
{
};

TEST_P (ModalBankLongFiles, TrainFromTheAnalysedStartInLittleMemory)
{
    TempFolder tmp;
    const auto file = tmp / "long.flac";
    ASSERT_TRUE (write_long_flac (file, GetParam().rate, 100.0, 1.0));

    AllocationGuard memory;
    const auto pair = ModalBank::train_from_audio (file);
    EXPECT_LT (memory.peak_bytes(), (size_t) 64 << 20) << "bytes held at once";

    if (juce::String (GetParam().refusal).isNotEmpty())
    {
        EXPECT_TRUE (pair.refusal.contains (GetParam().refusal)) << pair.refusal;
        return;
    }

    // The same banks as from a file holding nothing but the analysed start.
    ASSERT_TRUE (pair.refusal.isEmpty()) << pair.refusal;
    const auto start = tmp / "start.flac";
    ASSERT_TRUE (write_long_flac (start, GetParam().rate, ((double) ModalBank::training_frames + 0.5) / GetParam().rate, 1.0));
    const auto expected = ModalBank::train_from_audio (start);
    EXPECT_GT (pair.left->get_num_modes(), 2);
    EXPECT_EQ (pair.left->get_ratios(), expected.left->get_ratios());
    EXPECT_EQ (pair.left->get_gains(), expected.left->get_gains());
    EXPECT_EQ (pair.right->get_ratios(), expected.right->get_ratios());
}

INSTANTIATE_TEST_SUITE_P (Rates, ModalBankLongFiles,
                          ::testing::Values (LongFileCase { "At48kHz", 48000.0, "" }, LongFileCase { "At384kHz", 384000.0, "" },
                                             LongFileCase { "At655kHz", 655350.0, "sample rate of 655350 Hz" }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (ModalBank, AFileThatTrainsNothingSaysWhy)
{
    TempFolder tmp;
    WavBytes nan_samples;
    nan_samples.float_format = true;
    nan_samples.rate = 48000.0;
    for (int i = 0; i < 4800; ++i)
        nan_samples.samples.add (i == 100 ? std::numeric_limits<float>::quiet_NaN() : 0.1f * std::sin ((float) i * 0.05f));
    WavBytes truncated;
    truncated.rate = 48000.0;
    truncated.samples = juce::Array<float> (nan_samples.samples.getRawDataPointer() + 200, 2000);
    truncated.claimed_data_bytes = 48000 * 2;

    const auto nan_file = tmp / "nan.wav";
    const auto truncated_file = tmp / "truncated.wav";
    const auto text_file = tmp / "text.wav";
    ASSERT_TRUE (nan_samples.write (nan_file));
    ASSERT_TRUE (truncated.write (truncated_file));
    ASSERT_TRUE (text_file.replaceWithText ("not audio"));

    struct Case
    {
        juce::File file;
        const char* reason;
    };
    for (const auto& c : { Case { nan_file, "not numbers" }, Case { truncated_file, "truncated" },
                           Case { text_file, "not an audio file" }, Case { tmp / "gone.wav", "cannot be found" } })
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto pair = ModalBank::train_from_audio (c.file);
        EXPECT_TRUE (pair.refusal.contains (c.reason)) << pair.refusal;
        EXPECT_EQ (pair.left->get_name(), "OVERTONES");
        EXPECT_EQ (pair.right->get_name(), "OVERTONES");
    }
}

TEST (ModalBank, DefaultValueFormHasTheDocumentedLayoutAndRoundTrips)
{
    const auto bank = ModalBank::make_default();
    const auto form = bank->to_var();
    ASSERT_TRUE (form.isArray());
    ASSERT_EQ (form.size(), 35);
    EXPECT_EQ ((int) form[0], 2678132);
    EXPECT_EQ ((int) form[1], 16);
    EXPECT_EQ (form[2].toString(), "OVERTONES");
    EXPECT_EQ ((double) form[3], 1.0);
    EXPECT_EQ ((double) form[4], 1.0);
    EXPECT_EQ ((double) form[6], (double) 0.97f);
    EXPECT_EQ ((double) form[8], (double) (0.97f * 0.97f));

    const auto back = ModalBank::from_var (form);
    EXPECT_EQ (back->get_ratios(), bank->get_ratios());
    EXPECT_EQ (back->get_gains(), bank->get_gains());
    EXPECT_EQ (back->get_name(), "OVERTONES");

    // A trained-looking bank round-trips too, through the framework's text form of the state.
    const auto custom = ModalBank::from_arrays ({ 1.0f, 2.76f, 5.4f }, { 1.0f, 0.5f, 0.25f }, "bell");
    const auto reread = ModalBank::from_var (juce::JSON::parse (juce::JSON::toString (custom->to_var())));
    EXPECT_EQ (reread->get_ratios(), custom->get_ratios());
    EXPECT_EQ (reread->get_gains(), custom->get_gains());
    EXPECT_EQ (reread->get_name(), "bell");
}

juce::var form_of (int n, const juce::var& name, std::vector<juce::var> values)
{
    juce::Array<juce::var> a { juce::var (ModalBank::magic), juce::var (n), name };
    for (auto& v : values)
        a.add (v);
    return a;
}

struct BadForm
{
    const char* what;
    juce::var value;
};

class ModalBankBadForm : public ::testing::TestWithParam<BadForm>
{
};

TEST_P (ModalBankBadForm, FallsBackToTheDefaultBank)
{
    const auto bank = ModalBank::from_var (GetParam().value);
    EXPECT_EQ (bank->get_name(), "OVERTONES");
    EXPECT_EQ (bank->get_num_modes(), 16);
}

std::vector<juce::var> pairs (int n, double ratio = 1.0, double gain = 0.5)
{
    std::vector<juce::var> v;
    for (int k = 0; k < n; ++k)
    {
        v.push_back (ratio * (k + 1));
        v.push_back (gain);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P (
    Forms, ModalBankBadForm,
    ::testing::Values (BadForm { "void", juce::var() }, BadForm { "string", juce::var ("OVERTONES") },
                       BadForm { "short", juce::var (juce::Array<juce::var> { 2678132, 0 }) },
                       BadForm { "magic",
                                 [] {
    auto v = form_of (2, "x", pairs (2));
    v.getArray()->set (0, 1234);
    return v;
                                }() },
                       BadForm { "count says 3, 8 elements", form_of (3, "x", { 1.0, 1.0, 2.0, 1.0, 3.0 }) },
                       BadForm { "negative count", form_of (-1, "x", {}) },
                       BadForm { "name not a string", form_of (2, 5, pairs (2)) }, BadForm { "no modes", form_of (0, "x", {}) },
                       BadForm { "too many modes", form_of (ModalBank::max_modes + 1, "x", pairs (ModalBank::max_modes + 1)) },
                       BadForm { "NaN ratio", form_of (2, "x", { std::nan (""), 1.0, 2.0, 1.0 }) },
                       BadForm { "infinite gain", form_of (2, "x", { 1.0, INFINITY, 2.0, 1.0 }) },
                       BadForm { "huge gain", form_of (2, "x", { 1.0, 1.0e30, 2.0, 1.0 }) },
                       BadForm { "text ratio", form_of (2, "x", { "one", 1.0, 2.0, 1.0 }) }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (ModalBank, GainAtZeroResonanceAndActiveModes)
{
    auto bank = ModalBank::make_default();
    bank->prepare (48000);
    bank->set (220, 0.0f, 0.0f, 1.0f);
    float sum = 0;
    for (float g : bank->get_gains())
        sum += g;
    const float expected = std::max (16.0f - sum, 1.0f) * std::pow (10.0f, (17.0f * 0.1f - 6.0f) / 20.0f);
    EXPECT_NEAR (bank->get_gain_target(), expected, 1.0e-5f);
    EXPECT_NEAR (expected, 3.14f * std::pow (10.0f, -4.3f / 20.0f), 0.05f);
    EXPECT_FLOAT_EQ (bank->get_active_modes_target(), 16.0f);

    // Modes above the band are left out; low ones are held at 20 Hz.
    bank->set (5000, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (bank->get_mode_frequency (3), 20000.0f);
    EXPECT_FLOAT_EQ (bank->get_mode_frequency (4), 0.0f);
    EXPECT_FLOAT_EQ (bank->get_mode_frequency (15), 0.0f);
    bank->set (10, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (bank->get_mode_frequency (0), 20.0f);
}

// A body struck at C8 at 44.1 kHz: its first five harmonic modes lie in the band and ring; the
// eleven above it are left out, where held at the band's edge they rang there as one loud line.
TEST (ModalBank, ModesAboveTheBandAreLeftOutOfATopNote)
{
    const double rate = 44100.0, c8 = 4186.01;
    auto bank = ModalBank::make_default();
    bank->prepare (rate);
    bank->set ((float) c8, 0.5f, 0.0f, 1.0f);
    bank->reset();
    std::vector<float> x ((size_t) rate);
    juce::Random rng (7);
    for (auto& s : x)
        s = 0.05f * (rng.nextFloat() * 2.0f - 1.0f);
    run_blocks (x, 32, [&] (float* p, int n) { bank->process (p, n); });
    ASSERT_TRUE (all_finite (x));
    const double edge = tone_amplitude (x, 0.499 * rate, rate, (size_t) (rate / 2));
    const double fifth_mode = tone_amplitude (x, 5.0 * c8, rate, (size_t) (rate / 2));
    const double first_mode = tone_amplitude (x, c8, rate, (size_t) (rate / 2));
    EXPECT_GT (fifth_mode, 10.0 * edge);
    EXPECT_GT (first_mode, 10.0 * edge);
}

TEST (ModalBank, RingsAtItsModesAndStaysBounded)
{
    const double rate = 48000;
    auto bank = ModalBank::from_arrays ({ 1.0f, 3.0f }, { 1.0f, 1.0f }, "two");
    bank->prepare (rate);
    bank->set (500, 0.5f, 0.0f, 1.0f);
    bank->reset();
    // With two modes and fraction 1 only mode 0 sounds: feed a tone at each mode.
    auto at = [&] (double f) {
        auto b = ModalBank::from_arrays ({ 1.0f, 3.0f }, { 1.0f, 1.0f }, "two");
        b->prepare (rate);
        b->set (500, 0.5f, 0.0f, 1.0f);
        auto x = sine (f, rate, (int) rate, 0.01f);
        run_blocks (x, 32, [&] (float* p, int n) { b->process (p, n); });
        return tone_amplitude (x, f, rate, (size_t) (rate / 2));
    };
    EXPECT_GT (at (500), 10.0 * at (700));
    EXPECT_GT (at (500), 10.0 * at (1500));

    std::vector<float> loud ((size_t) rate);
    juce::Random rng (3);
    for (auto& s : loud)
        s = 50.0f * (rng.nextFloat() * 2 - 1);
    run_blocks (loud, 32, [&] (float* p, int n) { bank->process (p, n); });
    ASSERT_TRUE (all_finite (loud));
    for (float s : loud)
        ASSERT_LE (std::abs (s), 1.0f);
}


// A low mode rings where it is tuned and dies away in its time at the high rates: its poles lie
// next to z = 1, where the coefficients' and memories' precision decides where the mode lands (in
// float, a 92 Hz mode 0.09 Hz wide rang 0.5 Hz off at 192 kHz). Heard through the pair, as a voice
// plays it, from an impulse.
TEST (ModalBank, ALowModeRingsAtItsFrequencyAndDiesAwayInItsTimeAtHighRates)
{
    constexpr float resonance = 0.4f;
    constexpr double q = (resonance + 0.1) * 2000.0 + 1.0, from = 0.05, to = 0.55;
    for (const bool four_voices : { false, true })
        for (const double frequency : { 92.4, 277.2 })
            for (const double rate : { 192000.0, 384000.0 })
            {
                SCOPED_TRACE (juce::String (frequency) + " Hz at " + juce::String (rate / 1000.0) + " kHz"
                              + (four_voices ? ", four voices" : ", a pair"));
                // Eight banks, channel c through bank c: a pair plays the first two, four voices all.
                std::vector<std::shared_ptr<ModalBank>> banks;
                std::vector<std::vector<float>> channels;
                for (int c = 0; c < 8; ++c)
                {
                    banks.push_back (ModalBank::from_arrays ({ 1.0f }, { 1.0f }, "one"));
                    banks.back()->prepare (rate);
                    banks.back()->set ((float) frequency, resonance, 0.0f, 1.0f);
                    banks.back()->reset();
                    channels.emplace_back ((size_t) (0.6 * rate), 0.0f);
                    // Loud enough to ring far above the finishing high-pass's floor, soft enough
                    // to stay below the clipper's knee.
                    channels.back()[0] = 1.0e3f;
                }
                for (size_t s = 0; s < channels[0].size(); s += kSubBlockSize)
                {
                    const int n = (int) std::min ((size_t) kSubBlockSize, channels[0].size() - s);
                    if (four_voices)
                    {
                        ModalBank* const b[8] = { banks[0].get(), banks[1].get(), banks[2].get(), banks[3].get(),
                                                  banks[4].get(), banks[5].get(), banks[6].get(), banks[7].get() };
                        float* const io[8] = { channels[0].data() + s, channels[1].data() + s, channels[2].data() + s,
                                               channels[3].data() + s, channels[4].data() + s, channels[5].data() + s,
                                               channels[6].data() + s, channels[7].data() + s };
                        ModalBank::process_four_pairs (b, io, n);
                    }
                    else
                        ModalBank::process_pair (*banks[0], *banks[1], channels[0].data() + s, channels[1].data() + s, n);
                }
                const auto& l = channels[0];

                // The ringing's frequency from its first and last rising zero crossings, the decay
                // from its level at the start and at the end of the span.
                double first = -1.0, last = -1.0;
                int rises = 0;
                for (int i = (int) (from * rate); i < (int) (to * rate); ++i)
                    if (l[(size_t) i - 1] < 0.0f && l[(size_t) i] >= 0.0f)
                    {
                        last = (i - 1 + l[(size_t) i - 1] / (l[(size_t) i - 1] - l[(size_t) i])) / rate;
                        first = first < 0.0 ? last : first;
                        ++rises;
                    }
                ASSERT_GT (rises, 10);
                const double rung = (rises - 1) / (last - first);
                const auto level = [&] (double at) {
                    double sum = 0.0;
                    for (int i = (int) (at * rate); i < (int) ((at + 0.1) * rate); ++i)
                        sum += (double) l[(size_t) i] * l[(size_t) i];
                    return sum;
                };
                const double decay = 2.0 * (to - from - 0.1) / std::log (level (from) / level (to - 0.1));
                const double width = frequency / q;
                const double time = q / (juce::MathConstants<double>::pi * frequency);
                EXPECT_NEAR (rung, frequency, 0.02 * width);
                EXPECT_NEAR (decay, time, 0.01 * time);
            }
}

// Every mode of a bank rings, wherever it sits among the modes processed together: banks of 10
// and of 24 harmonic modes (at fraction 1 the last mode is silent), probed at modes at the start,
// in the middle and at the end, against a tone halfway to the next mode.
TEST (ModalBank, EveryModeOfALargeBankRings)
{
    const double rate = 48000;
    for (int count : { 10, 24 })
    {
        std::vector<float> ratios, gains;
        for (int i = 0; i < count; ++i)
        {
            ratios.push_back ((float) (i + 1));
            gains.push_back (1.0f);
        }
        auto level = [&] (double f) {
            auto b = ModalBank::from_arrays (ratios, gains, "harmonic");
            b->prepare (rate);
            b->set (200, 0.5f, 0.0f, 1.0f);
            auto x = sine (f, rate, (int) rate / 2, 0.01f);
            run_blocks (x, 32, [&] (float* p, int n) { b->process (p, n); });
            return tone_amplitude (x, f, rate, (size_t) (rate / 4));
        };
        for (int mode : { 0, 3, 4, 7, count / 2, count - 2 })
        {
            const double f = 200.0 * (mode + 1);
            EXPECT_GT (level (f), 10.0 * level (f + 100.0)) << count << " modes, mode " << mode;
        }
    }
}

// A bank of `count` modes at spread ratios with falling gains, prepared and set.
std::shared_ptr<ModalBank> spread_bank (int count, double rate)
{
    std::vector<float> ratios, gains;
    for (int i = 0; i < count; ++i)
    {
        ratios.push_back (1.0f + 1.37f * (float) i);
        gains.push_back (1.0f / (1.0f + 0.3f * (float) i));
    }
    auto bank = ModalBank::from_arrays (ratios, gains, "spread");
    bank->prepare (rate);
    bank->set (180.0f, 0.3f, 0.0f, 1.0f);
    bank->reset();
    return bank;
}

// Noise: faint enough for the output's floor to flush it to zero, quiet, loud enough to clip the
// modes, then silence.
std::vector<float> bank_input (int seed, int length)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) length, 0.0f);
    for (int i = 0; i < length * 3 / 4; ++i)
    {
        const float level = i < 2000 ? 1.0e-9f : (i % 10000 < 6000 ? 0.3f : 8.0f);
        x[(size_t) i] = level * (rng.nextFloat() * 2.0f - 1.0f);
    }
    return x;
}

// Runs `fast` and `plain` block by block over the input, blocks of every length, with a new
// fraction of sounding modes or a new resonance every few blocks (gliding all along), then seldom
// enough that each settles for hundreds of samples.
void run_schedule (std::vector<ModalBank*> banks, int length, const std::function<void (float*, int)>& fast,
                   const std::function<void (float*, int)>& plain, std::vector<float>& x, std::vector<float>& y)
{
    for (int start = 0, k = 0; start < length; ++k)
    {
        const int n = std::min (1 + (k * 5) % 32, length - start);
        const int f = k < 300 ? (k / 7) % 3 : (k / 97) % 3, r = k < 300 ? (k / 11) % 2 : (k / 151) % 2;
        const float fraction = f == 0 ? 1.0f : (f == 1 ? 0.37f : 0.81f);
        const float resonance = r == 0 ? 0.3f : 0.62f;
        for (auto* b : banks)
            b->set (180.0f, resonance, 0.0f, fraction);
        fast (x.data() + start, n);
        plain (y.data() + start, n);
        start += n;
    }
}

// The block loop gives the samples of the plain loop (one sample and one mode at a time) bit for
// bit: banks from one mode to the largest, the count of sounding modes gliding (so that it changes
// inside a group of samples) and settled on a whole or a fractional count, the resonance gliding
// and settled, loud noise that clips the modes, blocks of every length.
TEST (ModalBank, BlockLoopGivesThePlainLoopsSamples)
{
    for (int count : { 1, 2, 3, 5, 16, 17, 29, 32 })
    {
        auto fast = spread_bank (count, 48000.0), plain = spread_bank (count, 48000.0);
        auto x = bank_input (11 + count, 26000), y = x;
        run_schedule (
            { fast.get(), plain.get() }, (int) x.size(), [&] (float* p, int n) { fast->process (p, n); },
            [&] (float* p, int n) { plain->process_per_sample (p, n); }, x, y);
        ASSERT_EQ (std::memcmp (x.data(), y.data(), x.size() * sizeof (float)), 0) << count << " modes";
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        EXPECT_GT (peak, 0.01f) << count << " modes"; // the case rings at all
    }
}

// Two banks run as a pair give each one's samples of the plain loop: banks of different sizes on
// the two sides (one of them a single mode, or one wider than a vector's worth of lanes and the
// other narrower), equal sizes filling the pair's lanes, and one bank on both sides (which runs the
// channels one after the other).
TEST (ModalBank, ThePairGivesEachBanksPlainSamples)
{
    for (const auto& [leftCount, rightCount] :
         { std::pair { 16, 5 }, std::pair { 1, 32 }, std::pair { 16, 0 }, std::pair { 16, 16 }, std::pair { 32, 32 },
           std::pair { 17, 3 }, std::pair { 2, 29 }, std::pair { 7, 2 } })
    {
        const bool shared = rightCount == 0;
        auto left = spread_bank (leftCount, 48000.0), right = shared ? left : spread_bank (rightCount, 48000.0);
        auto plainLeft = spread_bank (leftCount, 48000.0), plainRight = shared ? plainLeft : spread_bank (rightCount, 48000.0);
        auto l = bank_input (3, 26000), r = bank_input (4, 26000);
        auto l2 = l, r2 = r;
        const int length = (int) l.size();
        // Both channels' blocks through the schedule: the right channel rides along at the same
        // offset as the left.
        int offset = 0;
        run_schedule (
            { left.get(), right.get(), plainLeft.get(), plainRight.get() }, length,
            [&] (float* p, int n) {
            offset = (int) (p - l.data());
            ModalBank::process_pair (*left, *right, p, r.data() + offset, n);
            },
            [&] (float* p, int n) {
            plainLeft->process_per_sample (p, n);
            plainRight->process_per_sample (r2.data() + (p - l2.data()), n);
        },
            l, l2);
        ASSERT_EQ (std::memcmp (l.data(), l2.data(), l.size() * sizeof (float)), 0) << leftCount << "/" << rightCount << ", left";
        ASSERT_EQ (std::memcmp (r.data(), r2.data(), r.size() * sizeof (float)), 0)
            << leftCount << "/" << rightCount << ", right";
    }
}

// A bank keeps its pair's coefficients from block to block: when one side alone changes (the other
// bank retuned, the left one retuned, a new partner of the same size, a partner of another size),
// the pair plays the new coefficients from that block on, as each bank's plain loop does.
TEST (ModalBank, ThePairFollowsEitherBankChangingAlone)
{
    auto left = spread_bank (16, 48000.0), first = spread_bank (16, 48000.0), wide = spread_bank (29, 48000.0);
    auto plainLeft = spread_bank (16, 48000.0), plainFirst = spread_bank (16, 48000.0), plainWide = spread_bank (29, 48000.0);
    std::vector<float> ratios, gains;
    for (int i = 0; i < 16; ++i)
    {
        ratios.push_back (1.0f + 0.61f * (float) i);
        gains.push_back (0.4f + 0.05f * (float) i);
    }
    std::shared_ptr<ModalBank> other[2];
    for (auto& b : other)
    {
        b = ModalBank::from_arrays (ratios, gains, "other");
        b->prepare (48000.0);
        b->set (180.0f, 0.3f, 0.0f, 1.0f);
        b->reset();
    }

    auto l = bank_input (7, 12000), r = bank_input (8, 12000);
    auto l2 = l, r2 = r;
    for (int start = 0, k = 0; start < (int) l.size(); start += 32, ++k)
    {
        const int piece = k / 60; // each change holds for 60 blocks
        if (k % 60 == 0 && piece == 1)
            for (auto* b : { first.get(), plainFirst.get() })
                b->set (233.0f, 0.3f, 0.0f, 1.0f); // the partner retuned alone
        if (k % 60 == 0 && piece == 2)
            for (auto* b : { left.get(), plainLeft.get() })
                b->set (97.0f, 0.3f, 0.0f, 1.0f); // the left bank retuned alone
        ModalBank& right = piece == 3 ? *other[0] : (piece == 4 ? *wide : *first);
        ModalBank& plainRight = piece == 3 ? *other[1] : (piece == 4 ? *plainWide : *plainFirst);
        const int n = std::min (32, (int) l.size() - start);
        ModalBank::process_pair (*left, right, l.data() + start, r.data() + start, n);
        plainLeft->process_per_sample (l2.data() + start, n);
        plainRight.process_per_sample (r2.data() + start, n);
    }
    for (int c = 0; c < 2; ++c)
    {
        const auto& a = c == 0 ? l : r;
        const auto& b = c == 0 ? l2 : r2;
        const auto m = std::mismatch (a.begin(), a.end(), b.begin(),
                                      [] (float x, float y) { return std::memcmp (&x, &y, sizeof x) == 0; });
        EXPECT_TRUE (m.first == a.end()) << (c == 0 ? "left" : "right") << ", sample " << (m.first - a.begin()) << ": "
                                         << *m.first << " vs " << b[(size_t) (m.first - a.begin())];
    }
}

// A NaN reaching one side of the pair (a corrupt input) runs through that bank's modes as it runs
// through the plain loop, whatever vector unit the machine picks: the same samples after it, a
// NaN where the plain loop gives one, and the other side untouched.
TEST (ModalBank, ANaNThroughThePairGivesThePlainLoopsSamples)
{
    // Banks of different sizes, and two of one size that fill their vectors (their updates and
    // sums in one pass).
    for (const int rightCount : { 5, 16 })
    {
        SCOPED_TRACE (rightCount);
        auto left = spread_bank (16, 48000.0), right = spread_bank (rightCount, 48000.0);
        auto plainLeft = spread_bank (16, 48000.0), plainRight = spread_bank (rightCount, 48000.0);
        auto l = bank_input (5, 3000), r = bank_input (6, 3000);
        l[700] = std::numeric_limits<float>::quiet_NaN();
        auto l2 = l, r2 = r;
        for (int start = 0; start < (int) l.size(); start += 32)
        {
            const int n = std::min (32, (int) l.size() - start);
            ModalBank::process_pair (*left, *right, l.data() + start, r.data() + start, n);
            plainLeft->process_per_sample (l2.data() + start, n);
            plainRight->process_per_sample (r2.data() + start, n);
        }
        int nans = 0;
        for (size_t i = 0; i < l.size(); ++i)
        {
            nans += std::isnan (l2[i]) ? 1 : 0;
            if (std::isnan (l2[i]))
                ASSERT_TRUE (std::isnan (l[i])) << "left " << i << ": " << l[i];
            else
                ASSERT_EQ (std::memcmp (&l[i], &l2[i], sizeof (float)), 0) << "left " << i << ": " << l[i] << " vs " << l2[i];
            ASSERT_EQ (std::memcmp (&r[i], &r2[i], sizeof (float)), 0) << "right " << i;
        }
        EXPECT_GT (nans, 0) << "the NaN reached the plain loop's output";
    }
}

// Four voices' banks of one size run together (each bank's modes in a lane of its own) give each
// bank's plain samples, bit for bit: 16, 24 and 32 modes, every mode sounding, a fractional count
// (some modes updated but not summed) and a whole one, one bank retuned alone on the way, then
// every mode (the ones not summed before ring on from their memories), through faint, quiet, loud and silent input, in pieces of a
// sub-block, of a multiple of eight and of neither; and with one bank set to another count, which
// the others cannot share a sum with.
struct EightBanksCase
{
    const char* name;
    int modes;
    float fraction;
    float odd_fraction = -1.0f; // bank 5's, where it differs
};

TEST (ModalBank, FourVoicesBanksOfOneSizeGiveEachBanksPlainSamples)
{
    const int pieces[] = { 32, 24, 13, 32, 8, 1, 32, 19 };
    for (const auto& c : { EightBanksCase { "16 modes, all sounding", 16, 1.0f }, EightBanksCase { "24 modes, 0.37", 24, 0.37f },
                           EightBanksCase { "32 modes, 0.81", 32, 0.81f }, EightBanksCase { "16 modes, 0.5", 16, 0.5f },
                           EightBanksCase { "16 modes, one bank apart", 16, 1.0f, 0.37f } })
    {
        SCOPED_TRACE (c.name);
        std::shared_ptr<ModalBank> fast[8], plain[8];
        std::vector<float> x[8], y[8];
        for (int b = 0; b < 8; ++b)
        {
            const float fraction = b == 5 && c.odd_fraction >= 0.0f ? c.odd_fraction : c.fraction;
            for (auto* bank : { &fast[b], &plain[b] })
            {
                *bank = spread_bank (c.modes, 48000.0);
                (*bank)->set (110.0f * (float) (b / 2 + 1), 0.2f + 0.1f * (float) b, 0.0f, fraction);
            }
            x[b] = bank_input (60 + b, 9000);
            y[b] = x[b];
        }
        ModalBank* const banks[8] = { fast[0].get(), fast[1].get(), fast[2].get(), fast[3].get(),
                                      fast[4].get(), fast[5].get(), fast[6].get(), fast[7].get() };
        const int length = (int) x[0].size();
        bool retuned = false, opened = false;
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = std::min (pieces[k % std::size (pieces)], length - start);
            if (! retuned && start >= 4000) // one bank retuned alone
            {
                for (auto* bank : { fast[3].get(), plain[3].get() })
                    bank->set (155.0f, 0.5f, 0.0f, c.fraction);
                retuned = true;
            }
            if (! opened && start >= 6000) // from here on every mode sounds
            {
                for (int b = 0; b < 8; ++b)
                    for (auto* bank : { fast[b].get(), plain[b].get() })
                        bank->set (110.0f * (float) (b / 2 + 1), 0.2f + 0.1f * (float) b, 0.0f, 1.0f);
                opened = true;
            }
            float* const io[8] = { x[0].data() + start, x[1].data() + start, x[2].data() + start, x[3].data() + start,
                                   x[4].data() + start, x[5].data() + start, x[6].data() + start, x[7].data() + start };
            ModalBank::process_four_pairs (banks, io, n);
            for (int b = 0; b < 8; ++b)
                plain[b]->process_per_sample (y[b].data() + start, n);
            start += n;
        }
        for (int b = 0; b < 8; ++b)
        {
            const auto m = std::mismatch (x[b].begin(), x[b].end(), y[b].begin(),
                                          [] (float u, float v) { return std::memcmp (&u, &v, sizeof u) == 0; });
            EXPECT_TRUE (m.first == x[b].end()) << "bank " << b << ", sample " << (m.first - x[b].begin()) << ": " << *m.first
                                                << " vs " << y[b][(size_t) (m.first - x[b].begin())];
        }
    }
}

// Four voices' players run together give each player's samples alone, bit for bit: banks of 16
// and 32 modes and of different sizes within a voice, through faint, quiet, loud and silent input
// (the high-pass's flush included), in pieces of a sub-block, of a multiple of eight and of
// neither; then with one voice's resonance gliding from the middle on, and with one voice playing
// one bank on both sides (which the lanes cannot take).
struct FourPlayersCase
{
    const char* name;
    int gliding_voice = -1, shared_voice = -1;
};

TEST (ModalBankPlayer, FourTogetherGiveEachPlayersSamplesAlone)
{
    const int sizes[4][2] = { { 16, 16 }, { 32, 32 }, { 5, 29 }, { 16, 7 } };
    const int pieces[] = { 32, 24, 13, 32, 8, 1, 32, 19 };
    for (const auto& c : { FourPlayersCase { "settled" }, FourPlayersCase { "one gliding", 2 },
                           FourPlayersCase { "one bank on both sides", -1, 1 } })
    {
        SCOPED_TRACE (c.name);
        LockedSharedPtr<ModalBank> slots[2][4][2];
        std::unique_ptr<ModalBankPlayer> players[2][4];
        std::vector<float> io[2][4][2];
        for (int way = 0; way < 2; ++way)
            for (int v = 0; v < 4; ++v)
            {
                auto left = spread_bank (sizes[v][0], 48000.0);
                auto right = v == c.shared_voice ? left : spread_bank (sizes[v][1], 48000.0);
                slots[way][v][0].publish_to_both (left);
                slots[way][v][1].publish_to_both (right);
                players[way][v] = std::make_unique<ModalBankPlayer> (slots[way][v][0], slots[way][v][1]);
                players[way][v]->prepare (48000.0);
                players[way][v]->set_note_frequency (110.0f * (float) (v + 1));
                players[way][v]->set_resonance (0.2f + 0.2f * (float) v);
                for (int ch = 0; ch < 2; ++ch)
                    io[way][v][ch] = bank_input (40 + 2 * v + ch, 12000);
            }

        const int length = (int) io[0][0][0].size();
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = std::min (pieces[k % std::size (pieces)], length - start);
            if (start >= length / 2 && c.gliding_voice >= 0)
                for (int way = 0; way < 2; ++way)
                    players[way][c.gliding_voice]->set_resonance (0.9f - 0.3f * (float) start / (float) length);
            StereoBuffer buffers[2][4];
            for (int way = 0; way < 2; ++way)
                for (int v = 0; v < 4; ++v)
                    buffers[way][v] = StereoBuffer::view (io[way][v][0].data() + start, io[way][v][1].data() + start, n);
            StereoBuffer* const together[4] = { &buffers[0][0], &buffers[0][1], &buffers[0][2], &buffers[0][3] };
            ModalBankPlayer* const four[4] = { players[0][0].get(), players[0][1].get(), players[0][2].get(),
                                               players[0][3].get() };
            ModalBankPlayer::process_four (four, together, n);
            for (int v = 0; v < 4; ++v)
                players[1][v]->process (buffers[1][v], n);
            start += n;
        }
        for (int v = 0; v < 4; ++v)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& a = io[0][v][ch];
                const auto& b = io[1][v][ch];
                const auto m = std::mismatch (a.begin(), a.end(), b.begin(),
                                              [] (float x, float y) { return std::memcmp (&x, &y, sizeof x) == 0; });
                EXPECT_TRUE (m.first == a.end()) << "voice " << v << " channel " << ch << " sample " << (m.first - a.begin());
            }
    }
}

// The player tunes both banks to the note transposed by whole semitones, and follows a new
// transposition from the next block on.
TEST (ModalBankPlayer, TunesTheBanksToTheNoteTransposedByWholeSemitonesEveryBlock)
{
    LockedSharedPtr<ModalBank> left, right;
    left.publish_to_both (ModalBank::make_default());
    right.publish_to_both (ModalBank::make_default());
    ModalBankPlayer player (left, right);
    player.prepare (48000.0);
    player.set_note_frequency (220.0f);
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    auto io = StereoBuffer::view (l.data(), r.data(), 32);

    for (const auto& [transpose, semitones] : { std::pair { 0.0f, 0 }, std::pair { 11.6f, 12 }, std::pair { 12.2f, 12 },
                                                std::pair { -7.4f, -7 }, std::pair { 0.3f, 0 } })
    {
        player.transpose = transpose;
        player.process (io, 32);
        const float expected = 220.0f * std::pow (2.0f, (float) semitones / 12.0f);
        EXPECT_FLOAT_EQ (left.load()->get_mode_frequency (0), expected) << "transpose " << transpose;
        EXPECT_FLOAT_EQ (right.load()->get_mode_frequency (0), expected) << "transpose " << transpose;
    }
}

} // namespace
} // namespace tessaron
