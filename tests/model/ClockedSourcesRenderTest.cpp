#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcMacro.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/ModSrcRegistry.h"
#include "modulation/ModStripState.h"
#include "modulation/ModulationRegistry.h"
#include "plugin/TheProcessor.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "model/TheModel.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>

using namespace tessaron;

namespace
{

/** The instrument in process, with the factory start patch and the first filter at 1 kHz. The
    LFO and random sources are built from a tree inserted into the modulation strip, through the
    registry's factory, the provider and the modulation registry as the model wires them. */
struct ClockedSourcesRender : ::testing::Test
{
    static constexpr double rate = 48000.0;
    static constexpr int host_block = 256;

    ClockedSourcesRender() { set_up (processor); }

    /** Prepares an instrument for these renders: the first filter alone at 1 kHz, no resonance,
        and the LFO and random kinds registered. */
    static void set_up (TheProcessor& p)
    {
        p.setPlayConfigDetails (0, 2, rate, host_block);
        p.prepareToPlay (rate, host_block);
        test::pump_until ([&p] { return ! p.model->is_loading(); }, test::load_wait_ms);
        // Over the init patch: the start patch's own modulations and effects would move the
        // spectrum too.
        p.model->load_init_patch ({});
        test::pump_until ([&p] { return ! p.model->is_loading(); }, test::load_wait_ms);

        set01 (p, "fil_on", 1.0f);
        set01 (p, "fil_first_fil_on", 1.0f);
        set01 (p, "fil_second_fil_on", 0.0f);
        set01 (p, "fil_resonance_a", 0.0f);
        set (p, "fil_cutoff_a", 1000.0f);

        auto& kinds = *p.model->mod_src_registry;
        kinds.register_kind (make_object_tree ("CFO"), "CFO",
                             [] (juce::ValueTree tree, juce::String uuid, ISynth* synth) -> IModSrc* {
                                 return new ModSrcCFO (tree, uuid, synth);
                             });
        kinds.register_kind (make_object_tree ("RND"), "RND",
                             [] (juce::ValueTree tree, juce::String uuid, ISynth* synth) -> IModSrc* {
                                 return new ModSrcRandom2 (tree, uuid, synth);
                             });
        kinds.register_kind (make_object_tree ("FUN"), "FUN",
                             [] (juce::ValueTree tree, juce::String uuid, ISynth* synth) -> IModSrc* {
                                 return new ModSrcFun (tree, uuid, synth);
                             });
    }

    TheModel& model() { return *processor.model; }
    static void set (TheProcessor& p, const juce::String& id, float plain) { p.model->get_param (id)->set_value (plain); }
    static void set01 (TheProcessor& p, const juce::String& id, float v) { p.model->get_param (id)->set_value01 (v); }
    void set (const juce::String& id, float plain) { set (processor, id, plain); }
    void set01 (const juce::String& id, float v) { set01 (processor, id, v); }

    /** Inserts a source tree of the type into the strip; returns its uuid. */
    static juce::String insert_source (TheProcessor& p, const juce::Identifier& type)
    {
        auto tree = make_object_tree (type);
        p.model->mod_strip->tree.appendChild (tree, nullptr);
        const auto uuid = get_object_id (tree);
        EXPECT_TRUE (p.model->mod_src_provider->has_mod_src (uuid));
        return uuid;
    }
    juce::String insert_source (const juce::Identifier& type) { return insert_source (processor, type); }

    /** Note 48 held for the length, rendered through the processor in host blocks; with a tail,
        the note is released and the tail rendered too (and dropped). */
    juce::AudioBuffer<float> render (double seconds, double tail = 0.0) { return render (processor, seconds, tail); }

    /** The same through any instrument; after_block runs between host blocks, on this thread,
        with the number of the block just rendered. */
    static juce::AudioBuffer<float> render (TheProcessor& processor, double seconds, double tail = 0.0,
                                            const std::function<void (int)>& after_block = {})
    {
        const int held = (int) (seconds * rate);
        const int total = held + (int) (tail * rate);
        juce::AudioBuffer<float> out (2, total), block (2, host_block);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += host_block)
        {
            midi.clear();
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
            if (tail > 0.0 && start <= held && held < start + host_block)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48), held - start);
            block.clear();
            processor.processBlock (block, midi);
            const int n = std::min (host_block, total - start);
            out.copyFrom (0, start, block, 0, 0, n);
            out.copyFrom (1, start, block, 1, 0, n);
            if (after_block)
                after_block (start / host_block);
        }
        out.setSize (2, held, true);
        return out;
    }

    /** How bright a stretch is: the energy of the first difference over the energy. */
    static double brightness (const juce::AudioBuffer<float>& out, int start, int length)
    {
        const float* x = out.getReadPointer (0);
        double diff = 0.0, energy = 0.0;
        for (int i = start + 1; i < start + length; ++i)
        {
            diff += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            energy += (double) x[i] * x[i];
        }
        return energy > 0.0 ? diff / energy : 0.0;
    }

    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    TheProcessor processor;
};

} // namespace

TEST_F (ClockedSourcesRender, AnLFOOnTheCutoffMovesTheSpectrumWithItsPeriod)
{
    const auto uuid = insert_source ("CFO");
    auto lfo = std::dynamic_pointer_cast<ModSrcCFO> (model().mod_src_provider->get_mod_src (uuid));
    ASSERT_NE (lfo, nullptr);
    EXPECT_EQ (lfo->index, 1);
    EXPECT_TRUE (lfo->is_bipolar()) << "a fresh source starts from the parameters' defaults";

    // One cycle per second: RATE 2 at 120 bpm, a sine restarted by the note.
    set ("cfo1_RATE", 2.0f);
    lfo->tree.setProperty (ids::MSEG, to_var (make_sine_shape()), nullptr);

    const auto still = render (0.3, 1.0);

    model().modulation_registry->add_modulation (uuid, "fil_cutoff_a", 0.5f);
    const auto out = render (3.3);

    // The sine is at its top a quarter into each second and at its bottom three quarters in.
    // The sine is at its top a quarter into each second and at its bottom three quarters in.
    const int window = 2048;
    auto around = [&] (double t) { return brightness (out, (int) (t * rate) - window / 2, window); };
    for (int cycle = 0; cycle <= 1; ++cycle)
    {
        const double top = around (cycle + 0.25), bottom = around (cycle + 0.75);
        EXPECT_GT (top, 4.0 * bottom) << "cycle " << cycle;
        EXPECT_NEAR (around (cycle + 1.25) / top, 1.0, 0.15) << "the same a period later";
        EXPECT_NEAR (around (cycle + 1.75) / bottom, 1.0, 0.15);
    }

    // Without the modulation the cutoff stays at 1 kHz, between the two.
    const double unmodulated = brightness (still, (int) (0.25 * rate) - window / 2, window);
    EXPECT_GT (around (0.25), 1.5 * unmodulated);
    EXPECT_LT (around (0.75), unmodulated / 1.5);
}

namespace
{
struct HostAt60Bpm : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (60.0);
        info.setIsPlaying (true);
        return info;
    }
};
} // namespace

TEST_F (ClockedSourcesRender, ASyncedLFORunsAtTheTempoTheHostReports)
{
    const auto uuid = insert_source ("CFO");
    auto lfo = std::dynamic_pointer_cast<ModSrcCFO> (model().mod_src_provider->get_mod_src (uuid));
    ASSERT_NE (lfo, nullptr);
    set01 ("cfo1_RETRIG", 0.0f);

    HostAt60Bpm host;
    processor.setPlayHead (&host);
    auto cycles_in_one_second = [&] {
        const double before = lfo->phasor->phase (no_voice);
        render (1.0);
        return lfo->phasor->phase (no_voice) - before;
    };

    // RATE 1 is one cycle per bar: 0.5 at the BPM parameter's 120, 0.25 at the host's 60 (the render
    // rounds up to whole host blocks).
    EXPECT_NEAR (cycles_in_one_second(), 0.5, 0.005);
    set01 ("cfo1_SYNC", 1.0f);
    EXPECT_NEAR (cycles_in_one_second(), 0.25, 0.005);
    processor.setPlayHead (nullptr);
}

TEST_F (ClockedSourcesRender, AClockedRandomSourceOnTheCutoffStepsTheSpectrumEachQuarterCycle)
{
    const auto uuid = insert_source ("RND");
    auto rnd = std::dynamic_pointer_cast<ModSrcRandom2> (model().mod_src_provider->get_mod_src (uuid));
    ASSERT_NE (rnd, nullptr);
    rnd->random.setSeed (2024);

    // A new value every 0.25 s (RATE 1 at 240 bpm), stepping (no rise or fall), unipolar.
    set ("cfo1_BPM", 240.0f);
    set01 ("cfo1_BIPOLAR", 0.0f);
    set ("fil_cutoff_a", 100.0f);
    model().modulation_registry->add_modulation (uuid, "fil_cutoff_a", 0.6f);

    const auto out = render (2.3);

    // Before and after each clock time (the value changes there) and around mid-step (it does not).
    const int window = 2048;
    auto at = [&] (double t) { return brightness (out, (int) (t * rate) - window / 2, window); };
    auto jumps = [&] (double t) { return std::abs (std::log (at (t + 0.1) / at (t - 0.05))) > std::log (1.5); };

    std::vector<double> levels;
    int jumps_at_clock = 0;
    for (int k = 1; k <= 8; ++k)
    {
        const double clock_time = 0.25 * k;
        jumps_at_clock += jumps (clock_time) ? 1 : 0;
        EXPECT_FALSE (jumps (clock_time + 0.125)) << "within step " << k;
        levels.push_back (at (clock_time + 0.125));
    }
    EXPECT_GE (jumps_at_clock, 5) << "a new value at (nearly) every clock time";

    const auto [low, high] = std::minmax_element (levels.begin(), levels.end());
    EXPECT_GT (*high, 4.0 * *low) << "the values spread over the cutoff's range";
}

TEST_F (ClockedSourcesRender, PublishingValuesForTheDisplaysLeavesTheSoundAsItIs)
{
    // Two instruments alike: an LFO on the cutoff through its curve, a random source with rise and
    // fall on the resonance, a function source whose input moves, through its curve and rise/fall
    // slew, on the cutoff too; all polyphonic, so that every output stage (curve, slew, loudest
    // voice) is read. The second publishes its values for the displays after every host block,
    // on top of the audio thread's own publication: reading for a display must move nothing.
    TheProcessor other;
    set_up (other);

    auto build = [] (TheProcessor& p) {
        const auto lfo_id = insert_source (p, "CFO");
        const auto rnd_id = insert_source (p, "RND");
        const auto fun_id = insert_source (p, "FUN");
        auto lfo = std::dynamic_pointer_cast<ModSrcCFO> (p.model->mod_src_provider->get_mod_src (lfo_id));
        auto rnd = std::dynamic_pointer_cast<ModSrcRandom2> (p.model->mod_src_provider->get_mod_src (rnd_id));
        if (lfo == nullptr || rnd == nullptr || p.model->mod_src_provider->get_mod_src (fun_id) == nullptr)
            return false;
        lfo->tree.setProperty (ids::MSEG, to_var (make_sine_shape()), nullptr);
        rnd->random.setSeed (77);
        set (p, "cfo1_RATE", 8.0f);
        set (p, "cfo1_BPM", 300.0f);
        set01 (p, "cfo1_POLY", 1.0f);
        set (p, "rnd1_RISE", 40.0f);
        set (p, "rnd1_FALL", 90.0f);
        set (p, "fun1_RISE", 60.0f);
        set (p, "fun1_FALL", 150.0f);
        p.model->modulation_registry->add_modulation (lfo_id, "fil_cutoff_a", 0.4f);
        p.model->modulation_registry->add_modulation (rnd_id, "fil_resonance_a", 0.5f);
        p.model->modulation_registry->add_modulation (fun_id, "fil_cutoff_a", 0.5f);
        return true;
    };
    ASSERT_TRUE (build (processor));
    ASSERT_TRUE (build (other));

    // The function's input steps every 40 blocks, in both.
    auto move_input = [] (TheProcessor& p, int block) { set01 (p, "fun1_INPUT", (block / 40) % 2 == 0 ? 0.9f : 0.1f); };
    const auto plain = render (processor, 1.5, 0.5, [&] (int block) { move_input (processor, block); });
    const auto watched = render (other, 1.5, 0.5, [&] (int block) {
        move_input (other, block);
        if (auto sources = other.model->mod_src_provider->get_sources())
            for (const auto& s : *sources)
                s->publish_shown_value();
    });

    ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.01f);
    int first_difference = -1;
    for (int c = 0; c < 2 && first_difference < 0; ++c)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            if (plain.getSample (c, i) != watched.getSample (c, i))
            {
                first_difference = i;
                break;
            }
    EXPECT_EQ (first_difference, -1) << "the renders part at sample " << first_difference;
}
