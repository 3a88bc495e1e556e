// Every factory preset sounds alike at every sample rate a host may run: a held note's level and
// the length of its tail after the note-off stay where they are at 48 kHz, at 8 kHz (no corner
// set above the Nyquist frequency) and at 192 kHz (no time or frequency kept in samples), heard in
// the band below 3.5 kHz that every one of those rates holds. One case per preset, so that the
// cases run in parallel. A preset that draws at random is judged like the others where its
// figures are alike; where they are apart and its renders differ from run to run, it is not
// judged: its figures move from render to render by the draws alone.
#include "e2e/FactoryPresetList.h"
#include "e2e/InstrumentFixture.h"

#include "measure/SoundMeasure.h"
#include "presets/PresetInfo.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

using namespace tessaron;

// The suite's sources compile in batches: these names stay apart from theirs.
namespace factory_rate
{

namespace
{

constexpr double held_seconds = 2.0;
constexpr double floor_db = -60.0;
// The tail has ended once it has stayed below the floor this long (a looper's gate may reopen
// after a gap of silence); it is cut after the longest tail the library allows.
constexpr double quiet_for = 2.0, longest_tail = 12.0;
constexpr double largest_level_change_db = 3.0;
constexpr double largest_tail_change = 0.10;
// The tail is measured in frames of 10 ms: two of them.
constexpr double tail_frame = 0.01, tail_resolution = 0.02;

struct RateFigures
{
    double held_db = -200.0;
    double tail_seconds = 0.0;
    bool tail_cut = false;
    // The held render as it came out, for telling a preset that draws at random.
    juce::AudioBuffer<float> held;
};

/** The band every rate can hold, the same in Hz at every rate: both channels read at the lowest
    rate judged, 8000 times a second, each reading the render weighed by one linear-phase kernel
    defined in seconds. Its response is that of four second-order sections at 3.5 kHz, faded out
    from 3.2 to 3.5 kHz, so that it ends where an 8 kHz render still holds its band whole (flat to
    3.6 kHz, then the way down's own slope). A band of sections designed at each rate would bend
    near the Nyquist frequency: at 8 kHz four such sections pass 3 kHz 6.5 dB louder than at 48. */
class CommonBand
{
public:
    static constexpr int read_rate = 8000;

    explicit CommonBand (double sample_rate)
        : rate ((long long) std::lround (sample_rate)),
          taps (kernels (rate))
    {
        half = (int) (taps[0].size() / 2) - 1;
        // The sound before the first render is silence.
        for (auto& channel : input)
            channel.assign ((size_t) half + 1, 0.0f);
        input_start = -(half + 1);
    }

    /** Takes the next part of the render and reads every sample its kernel can reach. */
    void process (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < 2; ++ch)
            input[(size_t) ch].insert (input[(size_t) ch].end(), buffer.getReadPointer (ch),
                                       buffer.getReadPointer (ch) + buffer.getNumSamples());
        const long long input_end = input_start + (long long) input[0].size();
        for (;; ++next)
        {
            const long long position = next * rate;
            const long long first = position / read_rate - half;
            const auto& kernel = taps[(size_t) ((position % read_rate) * (long long) taps.size() / read_rate)];
            if (first + (long long) kernel.size() > input_end)
                break;
            for (int ch = 0; ch < 2; ++ch)
                output[(size_t) ch].push_back (dot (kernel, input[(size_t) ch].data() + (first - input_start)));
        }
        const long long keep_from = next * rate / read_rate - half;
        for (auto& channel : input)
            channel.erase (channel.begin(), channel.begin() + (keep_from - input_start));
        input_start = keep_from;
    }

    /** The readings so far, in time order from the first render's first sample. */
    int size() const { return (int) output[0].size(); }
    float at (int ch, int i) const { return output[(size_t) ch][(size_t) i]; }

private:
    // Half the kernel's length, and its response's edges.
    static constexpr double half_length = 0.008, fade_from = 3200.0, fade_to = 3500.0, corner = 3500.0;
    static constexpr double response_step = 2.5;

    /** The kernel at each offset the readings fall at between the rate's samples (a few, repeating),
        each 2 * half + 2 taps from half samples before the reading, computed once a rate. */
    static const std::vector<std::vector<float>>& kernels (long long rate)
    {
        static std::map<long long, std::vector<std::vector<float>>> made;
        auto& taps = made[rate];
        if (! taps.empty())
            return taps;
        const long long step = std::gcd (rate, (long long) read_rate);
        const int half = (int) std::ceil (half_length * (double) rate);
        const auto response = band_response();
        taps.resize ((size_t) (read_rate / step));
        for (size_t p = 0; p < taps.size(); ++p)
        {
            const double offset = (double) ((long long) p * step) / read_rate;
            auto& kernel = taps[p];
            double sum = 0.0;
            for (int k = -half; k <= half + 1; ++k)
            {
                const double t = ((double) k - offset) / (double) rate;
                kernel.push_back ((float) (impulse (response, t) * window (t)));
                sum += kernel.back();
            }
            for (auto& tap : kernel)
                tap = (float) (tap / sum);
        }
        return taps;
    }

    static std::vector<double> band_response()
    {
        std::vector<double> response;
        for (double f = 0.0; f < fade_to; f += response_step)
        {
            const double sections = std::pow (1.0 + std::pow (f / corner, 4.0), -2.0);
            const double fade =
                f <= fade_from ? 1.0
                               : 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (f - fade_from) / (fade_to - fade_from));
            response.push_back (sections * fade);
        }
        return response;
    }

    /** The impulse response of the band (the response is real and even) at a time in seconds. */
    static double impulse (const std::vector<double>& response, double t)
    {
        // cos (2 pi f t) stepped along f by rotation.
        const double angle = juce::MathConstants<double>::twoPi * response_step * t;
        const double c = std::cos (angle), s = std::sin (angle);
        double re = 1.0, im = 0.0, sum = 0.5 * response[0];
        for (size_t i = 1; i < response.size(); ++i)
        {
            const double r = re * c - im * s;
            im = re * s + im * c;
            re = r;
            sum += response[i] * re;
        }
        return sum;
    }

    /** A Kaiser window over the kernel's length, 80 dB down at its side lobes. */
    static double window (double t)
    {
        const auto bessel_i0 = [] (double x) {
            double term = 1.0, sum = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        constexpr double beta = 8.0;
        const double r = t / half_length;
        return r * r >= 1.0 ? 0.0 : bessel_i0 (beta * std::sqrt (1.0 - r * r)) / bessel_i0 (beta);
    }

    static float dot (const std::vector<float>& kernel, const float* x)
    {
        // Four lanes at a time, as the suite's sources are built without the vectoriser.
        using Lanes = float __attribute__ ((vector_size (16)));
        constexpr size_t width = sizeof (Lanes) / sizeof (float);
        Lanes sums {};
        const size_t n = kernel.size(), whole = n - n % width;
        for (size_t i = 0; i < whole; i += width)
        {
            Lanes k, v;
            std::memcpy (&k, kernel.data() + i, sizeof (Lanes));
            std::memcpy (&v, x + i, sizeof (Lanes));
            sums += k * v;
        }
        float sum = sums[0] + sums[1] + sums[2] + sums[3];
        for (size_t i = whole; i < n; ++i)
            sum += kernel[i] * x[i];
        return sum;
    }

    long long rate;
    const std::vector<std::vector<float>>& taps;
    int half = 0;
    std::array<std::vector<float>, 2> input, output;
    long long input_start = 0, next = 0;
};

/** The preset's home note held and released on a fresh instance of the bundle at the rate, heard
    in the common band. The level is the hold's whole, attack and all (a pluck has died away
    before the hold ends); the tail is counted from the note-off. Without `measured`, only the held
    render, as it came out (what tells a preset that draws at random): the rest is not rendered. */
RateFigures play_at (const juce::File& preset, int note, double rate, bool measured = true)
{
    RateFigures f;
    CommonBand band (rate);
    auto plugin = test::load_bundle (rate, measure::block);
    if (plugin == nullptr)
        return f;
    juce::String error;
    EXPECT_TRUE (plugin->load_state_file (preset, error)) << error;
    // The load runs on this, the message thread, and has ended when the call returns; what it
    // posted for the message thread is delivered before the first block.
    EXPECT_TRUE (test::deliver_posted_messages());
    plugin->render ({}, 0.3, measure::block);

    // The note-off falls inside the held render (an event at its very end would not be sent).
    const double off = held_seconds - 0.5 * measure::block / rate;
    f.held = plugin->render (test::held_note (note, off), held_seconds, measure::block);
    if (! measured)
        return f;
    band.process (f.held);

    constexpr double read_rate = CommonBand::read_rate;
    const int off_reading = (int) std::ceil (off * read_rate), frame = (int) std::lround (tail_frame * read_rate);
    const float floor = (float) std::pow (10.0, floor_db / 20.0);
    double rendered = 0.0, last_loud = 0.0;
    for (int from = off_reading; rendered - last_loud < quiet_for && rendered < longest_tail;)
    {
        band.process (plugin->render ({}, 0.5, measure::block));
        for (; from + frame <= band.size(); from += frame)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = from; i < from + frame; ++i)
                    peak = std::max (peak, std::abs (band.at (ch, i)));
            if (peak >= floor)
                last_loud = (from + frame) / read_rate - off;
        }
        rendered = from / read_rate - off;
    }
    f.tail_seconds = last_loud;
    f.tail_cut = rendered - last_loud < quiet_for;

    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < off_reading; ++i)
            sum += (double) band.at (ch, i) * band.at (ch, i);
    f.held_db = 10.0 * std::log10 (sum / (2.0 * off_reading) + 1.0e-20);
    return f;
}

/** Whether the figures at a rate lie within what expect_alike allows of the ones at 48 kHz. */
bool alike (const RateFigures& at, const RateFigures& reference)
{
    return std::abs (at.held_db - reference.held_db) <= largest_level_change_db && at.tail_cut == reference.tail_cut
        && std::abs (at.tail_seconds - reference.tail_seconds) <= largest_tail_change * reference.tail_seconds + tail_resolution;
}

/** Holds the figures at a rate to the ones at 48 kHz. */
void expect_alike (const RateFigures& at, const RateFigures& reference, double rate)
{
    const auto khz = juce::String (rate / 1000.0, 3) + " kHz";
    EXPECT_NEAR (at.held_db, reference.held_db, largest_level_change_db) << "the held level at " << khz;
    EXPECT_EQ (at.tail_cut, reference.tail_cut) << "the tail ends at one rate and not at the other (" << khz << ")";
    EXPECT_NEAR (at.tail_seconds, reference.tail_seconds, largest_tail_change * reference.tail_seconds + tail_resolution)
        << "the tail at " << khz;
}

void print (const juce::String& name, double rate, const RateFigures& f)
{
    std::printf ("%s at %7.3f kHz: held %7.2f dB, tail %6.2f s%s\n", name.toRawUTF8(), rate / 1000.0, f.held_db, f.tail_seconds,
                 f.tail_cut ? " (cut)" : "");
}

/** The note a preset is judged on: the home note of its type. */
int home_note_of (const juce::File& preset)
{
    const auto info = read_preset_info (preset);
    return measure::home_note (info->tags.isEmpty() ? juce::String() : info->tags[0]);
}

/** Plays the preset at 48 kHz and at each rate, and holds every rate to 48 kHz, on the note
    given (by default its home note). */
void expect_alike_at (const juce::String& path, std::initializer_list<double> rates, int note_played = -1)
{
    test::InstalledFactoryLibrary folders;
    const auto file = folders.data().getChildFile (path);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto name = file.getFileNameWithoutExtension();
    const int note = note_played >= 0 ? note_played : home_note_of (file);

    const auto reference = play_at (file, note, 48000.0);
    print (name, 48000.0, reference);
    ASSERT_GT (reference.held_db, -60.0) << "the held note is silent at 48 kHz";

    // A second render tells most presets that draw at random; one that draws only now and then
    // (a sequence's occasional random step) may repeat by chance, so a preset whose figures are
    // apart is held against three renders more at 48 kHz and a second render at each rate where it
    // is apart before it is judged.
    const auto differ = [&] (double rate, const RateFigures& first) {
        if (const float repeat = test::largest_difference (play_at (file, note, rate, false).held, first.held); repeat > 0.0f)
        {
            std::printf ("%s draws at random: two renders at %g kHz differ by %g\n", name.toRawUTF8(), rate / 1000.0,
                         (double) repeat);
            return true;
        }
        return false;
    };
    std::vector<std::pair<double, RateFigures>> figures;
    for (const double rate : rates)
    {
        figures.emplace_back (rate, play_at (file, note, rate));
        print (name, rate, figures.back().second);
    }
    bool random = false;
    for (const auto& [rate, at] : figures)
        if (! alike (at, reference))
        {
            for (int r = 0; r < 3 && ! random; ++r)
                random = differ (48000.0, reference);
            random = random || differ (rate, at);
        }
    if (random)
        GTEST_SKIP() << "the preset draws at random";
    for (const auto& [rate, at] : figures)
        expect_alike (at, reference, rate);
}

class FactoryRate : public ::testing::TestWithParam<juce::String>
{
};

} // namespace

TEST_P (FactoryRate, SoundsAlikeAt8And192kHz)
{
    expect_alike_at (GetParam(), { 8000.0, 192000.0 });
}

INSTANTIATE_TEST_SUITE_P (Library, FactoryRate, ::testing::ValuesIn (test::factory_preset_paths()),
                          [] (const auto& info) { return test::preset_case_name (info.param); });

// A pad whose row runs a chorus, a looper, a second chorus and a limiter, at every rate from a
// telephone's to four times a studio's (below 32 kHz the engine runs at 2x to 6x the rate).
TEST (FactoryRateRange, TapeMemorySoundsAlikeFrom8To384kHz)
{
    expect_alike_at ("FACTORY/Noor Halden/TAPE MEMORY.tessaron",
                     { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 });
}

// A piano whose release ends on a shelf of its reverb near -60 dB, where how loud the tail is
// depends on where the note's partials fall among the combs' narrow modes (with the combs cut to
// whole samples, C4's tail read 0.14 / 0.10 / 0.09 / 0.14 s at 44.1 / 48 / 96 / 192 kHz, C#4's
// 0.16 / 0.21 / 0.21 s at the first three), and on where the string's own narrow modes ring (with
// their poles in float at 384 kHz, C#4's and F4's tails read 0.15 / 0.11 s against 0.21 / 0.18).
TEST (FactoryRateRange, ConcertGrandPianoSoundsAlikeFrom8To384kHz)
{
    expect_alike_at ("FACTORY/Ines Calder/CONCERT GRAND PIANO.tessaron",
                     { 8000.0, 11025.0, 44100.0, 96000.0, 192000.0, 384000.0 });
    for (const int note : { 61, 65 })
        expect_alike_at ("FACTORY/Ines Calder/CONCERT GRAND PIANO.tessaron", { 11025.0, 44100.0, 96000.0, 192000.0, 384000.0 },
                         note);
}

namespace
{
class FactoryRateBlocks : public ::testing::TestWithParam<const char*>
{
};

/** The preset at 8 kHz on a fresh instance prepared at the block: a chord from the first sample,
    two notes off the host's and the engine's grids, the chord's release. */
juce::AudioBuffer<float> render_at_8khz (const juce::File& preset, int block)
{
    constexpr double rate = 8000.0;
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    juce::String error;
    EXPECT_TRUE (plugin->load_state_file (preset, error)) << error;
    EXPECT_TRUE (test::deliver_posted_messages());
    juce::MidiMessageSequence seq;
    const auto note = [&seq] (int key, int on, int off) {
        seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), on / rate);
        seq.addEvent (juce::MidiMessage::noteOff (1, key), off / rate);
    };
    for (int key : { 48, 55, 60, 64 })
        note (key, 0, 9000);
    note (67, 2057, 6001);
    note (72, 4999, 10003);
    seq.updateMatchedPairs();
    return plugin->render (seq, 1.6, block);
}
} // namespace

// At a low rate the engine runs at a multiple of the host's and the decimator brings it down:
// whatever the host's block, the engine's sub-blocks, events and the decimator's groups fall on
// the same samples, so every block renders as blocks of 512 do.
TEST_P (FactoryRateBlocks, At8kHzEveryHostBlockRendersAsBlocksOf512)
{
    test::InstalledFactoryLibrary folders;
    const auto preset = folders.data().getChildFile (GetParam());
    ASSERT_TRUE (preset.existsAsFile()) << preset.getFullPathName();
    const auto expected = render_at_8khz (preset, 512);
    ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f) << "the preset is silent";
    for (int block : { 1, 7, 33 })
        EXPECT_LE (test::largest_difference (render_at_8khz (preset, block), expected), 1.0e-6f) << "block " << block;
}

// A sync lead and a sequence whose steps follow the engine's own samples.
INSTANTIATE_TEST_SUITE_P (Presets, FactoryRateBlocks,
                          ::testing::Values ("FACTORY/Teo Varga/SYNC SCREAMER.tessaron",
                                             "FACTORY/Noor Halden/INDEX SEQUENCE.tessaron"),
                          [] (const auto& info) { return test::preset_case_name (info.param); });

} // namespace factory_rate
