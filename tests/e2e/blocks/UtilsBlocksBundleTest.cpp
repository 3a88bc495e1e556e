// The utility and dynamics blocks through the built bundle, as a host drives it: a host state
// with the block in the effect strip renders its effect, and moving one of its host parameters
// changes the sound.

#include "e2e/InstrumentFixture.h"
#include "support/MessageLoop.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/FxCatalogue.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>

namespace tessaron
{
namespace utils_blocks_bundle_test
{
namespace
{

constexpr double utils_rate = 48000.0;
constexpr int utils_note = 57; // 220 Hz
constexpr double utils_note_hz = 220.0;

using UtilsSettings = std::vector<std::pair<const char*, float>>;
using Stereo = std::array<std::vector<float>, 2>;
using UtilsMeasure = std::function<double (const Stereo&)>;

/** The plug-in's chunk of the start patch with the effect strip on and fully wet, the given
    instances in the strip in this order, and the parameters (specific ids) at plain values. */
juce::MemoryBlock utils_state_with (const juce::StringArray& instances, const UtilsSettings& settings)
{
    TheProcessor editor;
    auto& model = *editor.model;
    model.get_param ("fx1_on")->set_value01 (1.0f);
    model.get_param ("fx_wet")->set_value (1.0f);

    for (const auto& id : instances)
    {
        auto block = model.fx_chain->get_block_by_instance_id (id);
        EXPECT_NE (block, nullptr) << id;
        if (block != nullptr)
        {
            EXPECT_TRUE (model.fx_strip->add_module (*block).isValid()) << id;
        }
    }
    for (const auto& [id, plain] : settings)
        model.get_param (id)->set_value (plain);

    juce::MemoryBlock state;
    editor.getStateInformation (state);
    return state;
}

double rms_db (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return 10.0 * std::log10 (std::max (sum / (double) x.size(), 1.0e-30));
}

double utils_dft_magnitude (const std::vector<float>& x, double hz)
{
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        acc += (double) x[i] * std::polar (1.0, -2.0 * M_PI * hz * (double) i / utils_rate);
    return std::abs (acc);
}

/** How much louder the left channel is than the right, in dB. */
double left_over_right_db (const Stereo& s)
{
    return rms_db (s[0]) - rms_db (s[1]);
}

/** The n-th harmonic of the note against its fundamental, in dB (both channels summed). */
UtilsMeasure harmonic_db (int n)
{
    return [n] (const Stereo& s) {
        std::vector<float> mono (s[0].size());
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = s[0][i] + s[1][i];
        return 20.0
             * std::log10 (std::max (utils_dft_magnitude (mono, n * utils_note_hz), 1.0e-9)
                           / std::max (utils_dft_magnitude (mono, utils_note_hz), 1.0e-9));
    };
}

double level_db (const Stereo& s)
{
    return rms_db (s[0]);
}

/** The loudest sample of either channel, in dBFS. */
double peak_db (const Stereo& s)
{
    float p = 0.0f;
    for (const auto& ch : s)
        for (float v : ch)
            p = std::max (p, std::abs (v));
    return 20.0 * std::log10 (std::max (p, 1.0e-9f));
}

Stereo steady_stereo (const juce::AudioBuffer<float>& out)
{
    const int start = (int) (0.35 * utils_rate), length = 1 << 14;
    Stereo s;
    for (int ch = 0; ch < 2; ++ch)
        s[(size_t) ch].assign (out.getReadPointer (ch, start), out.getReadPointer (ch, start) + length);
    return s;
}

/** A held note through the bundle loaded with the state; the host first sets the parameter
    (when an id is given) to the normalised value. The steady part of the output. */
Stereo render (const juce::MemoryBlock& state, const char* automated = nullptr, float value = 0.0f)
{
    auto plugin = test::load_bundle (utils_rate, 256);
    EXPECT_NE (plugin, nullptr);
    if (plugin == nullptr)
        return {};
    plugin->set_chunk (state);
    EXPECT_TRUE (test::deliver_posted_messages()); // a host state load has ended when the call returns
    if (automated != nullptr)
    {
        auto* p = plugin->find_parameter (automated);
        EXPECT_NE (p, nullptr) << automated;
        if (p != nullptr)
            p->setValueNotifyingHost (value);
    }
    return steady_stereo (plugin->render (test::held_note (utils_note, 0.9), 1.0, 256));
}

struct UtilsHostCase
{
    const char* name;
    juce::StringArray instances;
    UtilsSettings settings;
    UtilsMeasure measure;
    /** The measure with the effect lies this far from the measure without it, on this side. */
    double effect;
    /** The host parameter (specific id) the host moves, the normalised value it sets, and how
        far that moves the measure at least. */
    const char* automated;
    float automated_value;
    double moved;
};

void PrintTo (const UtilsHostCase& c, std::ostream* os)
{
    *os << c.name;
}

class UtilsThroughTheBundle : public ::testing::TestWithParam<UtilsHostCase>
{
};

TEST_P (UtilsThroughTheBundle, StateRendersTheEffectAndAutomationChangesIt)
{
    const auto c = GetParam();
    test::InstrumentFolders folders;

    const auto plain = render (utils_state_with ({}, {}));
    const auto effect_state = utils_state_with (c.instances, c.settings);
    const auto effect = render (effect_state);
    const auto automated = render (effect_state, c.automated, c.automated_value);
    ASSERT_GT (peak_db (plain), -40.0) << "the start patch plays";

    const double m_plain = c.measure (plain), m_effect = c.measure (effect), m_automated = c.measure (automated);
    std::printf ("%s: without %.2f, with %.2f, automated %.2f\n", c.name, m_plain, m_effect, m_automated);

    EXPECT_GT ((m_effect - m_plain) * (c.effect > 0.0 ? 1.0 : -1.0), std::abs (c.effect)) << "the block's effect";
    EXPECT_GT (std::abs (m_automated - m_effect), c.moved) << "moving " << c.automated;
}

INSTANTIATE_TEST_SUITE_P (
    Blocks, UtilsThroughTheBundle,
    ::testing::Values (
        // Panned hard right: the left channel falls silent; the host centres the pan again.
        UtilsHostCase { "GAIN",
                        { "GainBlock_1" },
                        { { "fx1_GainBlock_1_Pan", 1.0f } },
                        left_over_right_db,
                        -40.0,
                        "fx1_GainBlock_1_Pan",
                        0.5f,
                        40.0 },
        // The low shelf down by 24 dB lifts the 8th harmonic against the fundamental; flat again.
        UtilsHostCase {
            "EQ", { "EQBlock_1" }, { { "fx1_EQBlock_1_band1", -1.0f } }, harmonic_db (8), 6.0, "fx1_EQBlock_1_band1", 0.5f, 3.0 },
        // Presence alone: +6 dB around 4 kHz (the 18th harmonic); the host turns it off.
        UtilsHostCase { "SMART EQ",
                        { "MagicEq_1" },
                        { { "fx1_MagicEq_1_unrumble", 0.0f },
                          { "fx1_MagicEq_1_unmud", 0.0f },
                          { "fx1_MagicEq_1_warmth", 0.0f },
                          { "fx1_MagicEq_1_presence", 1.0f },
                          { "fx1_MagicEq_1_air", 0.0f } },
                        harmonic_db (18),
                        3.0,
                        "fx1_MagicEq_1_presence",
                        0.0f,
                        1.5 },
        // A compressor at -40 dB, 20:1 with its make-up of 32 dB: far louder; the host takes the
        // compressor's wet away.
        UtilsHostCase { "COMPRESSOR",
                        { "CmprBlk_1" },
                        { { "fx1_CmprBlk_1_Threshold", -40.0f }, { "fx1_CmprBlk_1_Ratio", 20.0f } },
                        level_db,
                        6.0,
                        "z10_01_fx1_CmprBlk_1_Wet",
                        0.0f,
                        3.0 },
        // +24 dB of gain into the limiter at -12 dB; when the host takes the limiter's wet away the
        // peaks rise by more than 6 dB: the limiter held them down.
        UtilsHostCase { "LIMITER",
                        { "GainBlock_1", "LimiterBlock_1" },
                        { { "fx1_GainBlock_1_Gain", 24.0f }, { "fx1_LimiterBlock_1_Threshold", -12.0f } },
                        peak_db,
                        6.0,
                        "z10_01_fx1_LimiterBlock_1_Wet",
                        0.0f,
                        6.0 },
        // The mid band fully downward: its make-up brings the level up; the host centres the band.
        UtilsHostCase {
            "OTT", { "OttBlock_1" }, { { "fx1_OttBlock_1_band2", 1.0f } }, level_db, 6.0, "fx1_OttBlock_1_band2", 0.5f, 3.0 }));

//==============================================================================
// The whole catalogue at once: a host state with the first instance of all 22 types in the
// strip loads, renders a sound of its own, and the host's automation of the strip's on switch
// brings the instrument's own sound back.
TEST (CatalogueThroughTheBundle, AStateWithAllTwentyTwoBlocksRendersAndTheStripSwitchTakesThemAway)
{
    test::InstrumentFolders folders;
    juce::StringArray all;
    for (auto* category : fx_categories)
        for (const auto& entry : fx_catalogue_entries (category))
            all.add (entry.type_id + "_1");
    ASSERT_EQ (all.size(), 22);

    const auto plain = render (utils_state_with ({}, {}));
    const auto state = utils_state_with (all, {});
    const auto effect = render (state);
    const auto switched_off = render (state, "fx1_on", 0.0f);

    auto difference_db = [&] (const Stereo& a) {
        double diff = 0.0, energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < plain[(size_t) ch].size(); ++i)
            {
                const double d = (double) a[(size_t) ch][i] - plain[(size_t) ch][i];
                diff += d * d;
                energy += (double) plain[(size_t) ch][i] * plain[(size_t) ch][i];
            }
        return 10.0 * std::log10 (std::max (diff, 1.0e-30) / energy);
    };

    for (const auto& ch : effect)
        for (float v : ch)
            ASSERT_TRUE (std::isfinite (v));
    const double with_blocks = difference_db (effect), without = difference_db (switched_off);
    std::printf ("all 22: difference from the plain sound %.1f dB, with the strip switched off %.1f dB\n", with_blocks, without);
    EXPECT_GT (with_blocks, -10.0) << "the blocks change the sound";
    EXPECT_LT (without, -60.0) << "switched off, the strip passes the instrument's sound";
}

} // namespace
} // namespace utils_blocks_bundle_test
} // namespace tessaron
