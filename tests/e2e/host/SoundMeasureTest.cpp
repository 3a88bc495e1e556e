// The measuring tool's reading of silences in a held stretch: a sound that drops out and comes
// back is a gap; a decaying tail that wobbles about the silence's line is not. And its renders,
// each a take of its own that hears nothing of the one before.

#include "e2e/InstrumentFixture.h"

#include "measure/SoundMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tessaron;

namespace
{

/** A 1 kHz tone whose level (dB against full scale) follows `level_at` over `seconds`. */
template <typename Level>
juce::AudioBuffer<float> tone (double seconds, Level level_at)
{
    const double rate = measure::rate;
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float x = (float) (std::pow (10.0, level_at (t) / 20.0)
                                 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

struct SilenceCase
{
    const char* what;
    double (*level_at) (double t);
    int gaps;
};

const std::vector<SilenceCase> silence_cases {
    // Full level, 0.3 s of nothing, full level again.
    { "a drop-out", [] (double t) { return t > 0.5 && t < 0.8 ? -120.0 : -6.0; }, 1 },
    // Decays 40 dB in 1 s and stays there, wobbling 6 dB about the line 30 dB below the start.
    { "a wobbling tail",
      [] (double t) {
    return -6.0 - std::min (36.0 * t, 30.0) + 3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t);
     },
      0 },
    // Decays below the line, then is struck again to full level.
    { "a decay struck again", [] (double t) { return t < 1.0 ? -6.0 - 40.0 * t : -6.0; }, 1 },
    };

} // namespace

TEST (HeldSilences, CountsADropOutThatComesBackNotATailAboutTheLine)
{
    for (const auto& c : silence_cases)
    {
        const auto b = tone (1.6, c.level_at);
        const auto s = measure::held_silences (b, 0.0, 1.6);
        EXPECT_EQ (s.gaps, c.gaps) << c.what;
        EXPECT_GT (s.seconds, 0.1) << c.what;
    }
}

// A render follows one whose chord rings on for seconds after its keys lift (the amplitude
// envelope's release at its longest, through the factory start patch's reverb): it sounds as the
// same note does after silence. The repeat render the measuring tool judges velocity, the wheel
// and pressure against would otherwise carry the tail of the render before it.
TEST (RenderFromSilence, HearsNothingOfTheRenderBefore)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (measure::rate, measure::block);
    ASSERT_NE (plugin, nullptr);
    auto* release = plugin->find_parameter ("z00_main_adsr_R");
    ASSERT_NE (release, nullptr);
    release->setValueNotifyingHost (1.0f);

    measure::Phrase note;
    note.notes.push_back ({ 60, 0.0, 0.3, 100 });
    note.seconds = 0.6;
    measure::Phrase chord;
    for (int key : { 48, 55, 64, 72 })
        chord.notes.push_back ({ key, 0.0, 0.3, 127 });
    chord.seconds = 0.4;

    measure::render_from_silence (*plugin, note);
    const auto after_silence = measure::render_from_silence (*plugin, note);
    measure::render_from_silence (*plugin, chord);
    const auto after_chord = measure::render_from_silence (*plugin, note);

    const double peak = after_silence.getMagnitude (0, after_silence.getNumSamples());
    ASSERT_GT (peak, 0.01);
    const double difference = test::largest_difference (after_silence, after_chord);
    EXPECT_LT (juce::Decibels::gainToDecibels (difference / peak, -200.0), -60.0) << "the chord's tail reaches the next render";
}
