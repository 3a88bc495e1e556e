// The distortion blocks through the built bundle, as a host drives it: a host state with the
// block in the effect strip renders the block's effect, and moving one of its host parameters
// changes the sound.

#include "e2e/InstrumentFixture.h"
#include "support/MessageLoop.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <functional>

namespace tessaron
{
namespace distort_blocks_host_test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int note = 57; // 220 Hz
constexpr double note_hz = 220.0;

using Measure = std::function<double (const std::vector<float>&)>;

/** The value below which the given share of the samples lies (a peak that ignores the rare
    overshoot of band-limited edges). */
double percentile (std::vector<float> x, double share)
{
    const auto k = (size_t) std::clamp ((double) x.size() * share, 0.0, (double) x.size() - 1.0);
    std::nth_element (x.begin(), x.begin() + (long) k, x.end());
    return x[k];
}

/** How far the positive and negative peaks differ, as a share of both: 0 for a wave whose halves
    reach equally far, large when one half is flattened and the other kept. (Counting the time
    above and below 0 instead heard the output's high-pass settling after the note's start.) */
double asymmetry (const std::vector<float>& x)
{
    const auto [low, high] = std::minmax_element (x.begin(), x.end());
    const double up = std::max (0.0f, *high), down = std::max (0.0f, -*low);
    return up + down > 0.0 ? std::abs (up - down) / (up + down) : 0.0;
}

/** The share of samples within 20 % of the (95th percentile) peak: near 1 for a square. */
double squareness (const std::vector<float>& x)
{
    std::vector<float> magnitude (x.size());
    std::transform (x.begin(), x.end(), magnitude.begin(), [] (float v) { return std::abs (v); });
    const double peak = percentile (magnitude, 0.95);
    return (double) std::count_if (magnitude.begin(), magnitude.end(), [peak] (float v) { return v >= 0.8 * peak; })
         / (double) x.size();
}

double dft_magnitude (const std::vector<float>& x, double hz)
{
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        acc += (double) x[i] * std::polar (1.0, -2.0 * M_PI * hz * (double) i / rate);
    return std::abs (acc);
}

/** The second harmonic against the fundamental, in dB. */
double octave_db (const std::vector<float>& x)
{
    return 20.0 * std::log10 (dft_magnitude (x, 2.0 * note_hz) / std::max (1.0e-9, dft_magnitude (x, note_hz)));
}

/** The share of the power away from the harmonics of the note, in dB. */
double inharmonic_db (const std::vector<float>& x)
{
    constexpr int order = 14, n = 1 << order;
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n && i < (int) x.size(); ++i)
    {
        const double t = 2.0 * M_PI * i / n;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (w * x[(size_t) i]);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    const double bin_hz = rate / n;
    double harmonic = 0.0, other = 0.0;
    for (int k = 2; k < n / 2; ++k)
    {
        const double hz = k * bin_hz;
        const double nearest = std::round (hz / note_hz) * note_hz;
        const double p = (double) data[(size_t) k] * data[(size_t) k];
        (std::abs (hz - nearest) <= 6.0 * bin_hz && nearest > 0.0 ? harmonic : other) += p;
    }
    return 10.0 * std::log10 (std::max (other, 1.0e-30) / (harmonic + other));
}

struct HostCase
{
    const char* instance_id;
    /** Settings of the block's parameters in the saved state (specific id suffix -> plain). */
    std::vector<std::pair<const char*, float>> settings;
    Measure measure;
    const char* measure_name;
    /** The measure with the effect must exceed the measure without it by this much. */
    double effect_margin;
    /** The host parameter (specific id) the host moves, and the normalised value it sets. */
    const char* automated;
    float automated_value;
};

void PrintTo (const HostCase& c, std::ostream* os)
{
    *os << c.instance_id;
}

/** A host state of the start patch with the effect strip on and fully wet, and, unless the
    instance id is empty, that block in the strip with the settings. */
juce::MemoryBlock state_with (const juce::String& instance_id, const std::vector<std::pair<const char*, float>>& settings)
{
    TheProcessor editor;
    auto& model = *editor.model;
    model.get_param ("fx1_on")->set_value01 (1.0f);
    model.get_param ("fx_wet")->set_value (1.0f);

    if (instance_id.isNotEmpty())
    {
        auto block = model.fx_chain->get_block_by_instance_id (instance_id);
        EXPECT_NE (block, nullptr);
        EXPECT_TRUE (model.fx_strip->add_module (*block).isValid());

        for (auto& [generic, value] : settings)
            block->find_param (block->to_specific_id (generic))->set_value (value);
    }

    juce::MemoryBlock state;
    editor.getStateInformation (state);
    return state;
}

std::vector<float> steady_part (const juce::AudioBuffer<float>& out)
{
    const int start = (int) (0.35 * rate), length = 1 << 14;
    return std::vector<float> (out.getReadPointer (0, start), out.getReadPointer (0, start) + length);
}

class DistortThroughTheBundle : public ::testing::TestWithParam<HostCase>
{
};

TEST_P (DistortThroughTheBundle, StateRendersTheEffectAndAutomationChangesIt)
{
    const auto c = GetParam();
    test::InstrumentFolders folders;
    const auto plain_state = state_with ({}, {});
    const auto effect_state = state_with (c.instance_id, c.settings);

    auto render = [&] (const juce::MemoryBlock& state, juce::AudioProcessorParameter** automated) {
        auto plugin = test::load_bundle (rate, 256);
        EXPECT_NE (plugin, nullptr);
        plugin->set_chunk (state);
        EXPECT_TRUE (test::deliver_posted_messages()); // a host state load has ended when the call returns
        auto first = plugin->render (test::held_note (note, 0.9), 1.0, 256);

        std::vector<float> second;
        if (automated != nullptr)
        {
            auto* p = plugin->find_parameter (c.automated);
            EXPECT_NE (p, nullptr) << c.automated;
            if (p != nullptr)
                p->setValueNotifyingHost (c.automated_value);
            auto note_again = test::held_note (note, 0.9);
            note_again.addTimeToMessages (1.0);
            second = steady_part (plugin->render (note_again, 1.0, 256));
        }
        return std::pair { steady_part (first), second };
    };

    const auto plain = render (plain_state, nullptr).first;
    juce::AudioProcessorParameter* dummy = nullptr;
    const auto [effect, automated] = render (effect_state, &dummy);

    ASSERT_GT (*std::max_element (plain.begin(), plain.end()), 0.01f) << "the start patch plays";
    const double m_plain = c.measure (plain), m_effect = c.measure (effect), m_automated = c.measure (automated);
    std::printf ("%s %s: without %.3f, with %.3f, automated %.3f\n", c.instance_id, c.measure_name, m_plain, m_effect,
                 m_automated);

    EXPECT_GT (m_effect, m_plain + c.effect_margin) << c.measure_name;
    EXPECT_LT (m_automated, m_effect - 0.5 * c.effect_margin) << "moving " << c.automated << " changes the sound";
}

INSTANTIATE_TEST_SUITE_P (
    Blocks, DistortThroughTheBundle,
    ::testing::Values (
        HostCase { "AsymDrive_1",
                   { { "Drive", 10.0f }, { "Asym", 0.2f } },
                   asymmetry,
                   "asymmetry",
                   0.1,
                   "z10_01_fx1_AsymDrive_1_Wet",
                   0.0f },
        HostCase {
            "Saturate_1", { { "Drive", 100.0f }, { "Type", 4.0f } }, squareness, "squareness", 0.3, "fx1_Saturate_1_Drive", 0.0f },
        HostCase { "Malsync_1", {}, octave_db, "octave dB", 10.0, "fx1_Malsync_1_Wet", 0.0f },
        HostCase { "NoisifyBlk_1",
                   { { "Wet", 1.0f }, { "Bright", 1.0f }, { "Dark", 1.0f }, { "Perlin", 1.0f } },
                   inharmonic_db,
                   "inharmonic dB",
                   15.0,
                   "fx1_NoisifyBlk_1_Wet",
                   0.0f },
        HostCase { "OrbMod_1", { { "Amt", 0.5f } }, inharmonic_db, "inharmonic dB", 15.0, "fx1_OrbMod_1_Amt", 0.0f }));

} // namespace
} // namespace distort_blocks_host_test
} // namespace tessaron
