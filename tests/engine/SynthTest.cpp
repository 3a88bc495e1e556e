#include "support/AllocationGuard.h"
#include "support/LockWatch.h"
#include "engine/osc/OscSpectrum.h"
#include "engine/TheSynth.h"
#include "engine/TheVoice.h"
#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockChainDef.h"
#include "foundation/threads/ReleasePool.h"
#include "foundation/app/TheLog.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/ModSrcProvider.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"
#include "state/TheInstanceVals.h"
#include "support/SilentProcessor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tessaron
{
namespace
{

/** A source that notes the synthesiser's global events. */
struct ListeningSource final : IModSrc
{
    ListeningSource()
        : IModSrc ("listener")
    {
    }
    juce::String get_type_name() const override { return "TEST"; }
    void pitch_wheel_changed (float bend) override { bends.push_back (bend); }
    void controller_changed (int channel, int controller, int value) override
    {
        controllers.push_back ({ channel, controller, value });
    }
    void process_global (int n) override
    {
        before += n;
        largest_piece = std::max (largest_piece, n);
    }
    void post_process_global (int n) override { after += n; }

    std::vector<float> bends;
    std::vector<std::array<int, 3>> controllers;
    int before = 0, after = 0, largest_piece = 0;
};

/** Delays both channels by a fixed number of samples and says so. */
struct DelayBlock final : VoiceBlock
{
    explicit DelayBlock (int samples)
        : VoiceBlock ("delay", "delay_1", "DELAY_TEST", "Delay", "DLY", 1, 0, {}, -1, {}, {}, {}, nullptr),
          latency (samples),
          left (1024, samples),
          right (1024, samples)
    {
    }

    ParamSpecList get_param_defs() const override { return {}; }
    ExtraProperties get_extra_properties() const override { return {}; }
    int get_latency_samples() const override { return latency; }
    void reset() override
    {
        left.clear();
        right.clear();
    }
    void process (StereoBuffer& b, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            left.push (b.l[i]);
            right.push (b.r[i]);
            b.l[i] = left.pop();
            b.r[i] = right.pop();
        }
    }

    int latency;
    RingBuffer left, right;
};

std::shared_ptr<TessaronWaveTable> synth_sine_table()
{
    juce::Array<float> level0;
    for (int i = 0; i < 2048; ++i)
        level0.add (std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 2048.0f));
    auto table = std::make_shared<TessaronWaveTable>();
    EXPECT_TRUE (table->build_levels (level0, 2048, 10).wasOk());
    return table;
}

juce::PropertiesFile::Options settings_options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tessaron";
    options.filenameSuffix = ".settings";
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

/** The instrument's synthesiser (TheSynth, or a kind of it) with its 24 real voices, the
    instrument's parameters, an effect strip and the instance values, at 48 kHz. The parameters
    must have been defined (SynthFixture does it). */
template <typename SynthType>
struct SynthRig
{
    SynthRig()
    {
        for (int i = 0; i < TheSynth::max_voices; ++i)
            synth.add_voice (new TheVoice (synth.shared, i));
        hub->voices = &synth.voice_list;
        synth.wavetable.publish_to_both (synth_sine_table());
        set ("z00_main_adsr_A", 0.001f);
        set ("z00_main_adsr_R", 0.05f);
        envelope = std::make_shared<ModSrcMainADSR> (juce::ValueTree(), "main", &synth);
        provider->add_mod_src (envelope);
        provider->add_mod_src (listener);
        synth.set_sample_rate (48000.0);
    }

    ~SynthRig() { hub->voices = nullptr; }

    void set (const juce::String& id, float plain) { registry->get_param (id)->set_value (plain); }

    /** Renders sub-blocks of 32 samples; events go into the first. */
    void render (int blocks, juce::MidiBuffer midi = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            synth.render (out, midi, 32);
            midi.clear();
        }
    }

    int sounding_voices() const
    {
        int count = 0;
        for (auto* v : synth.the_voices)
            count += v->is_active() && ! v->is_killed() ? 1 : 0;
        return count;
    }

    juce::SharedResourcePointer<ReleasePool> pool;
    test::TempFolder temp;
    TheLog logger { temp / "log.txt", "Test Host" };
    juce::PropertiesFile settings { temp / "Tessaron.settings", settings_options() };
    std::shared_ptr<tessaron::Setup> instance_setup = std::make_shared<tessaron::Setup> (setup_ids::instance_vals_type);
    std::shared_ptr<TheInstanceVals> vals = std::make_shared<TheInstanceVals> (instance_setup, settings);
    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (state, nullptr, 24, hub);
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (hub);
    std::shared_ptr<Playhead> playhead = std::make_shared<Playhead> (holder);
    std::shared_ptr<BlockChain> strip = std::make_shared<BlockChain> (nullptr, registry->get_param ("fx1_on"));
    SynthType synth { playhead, provider, registry, strip, vals };
    std::shared_ptr<ListeningSource> listener = std::make_shared<ListeningSource>();
    std::shared_ptr<ModSrcMainADSR> envelope;
    StereoBuffer out { 32 };
};

class SynthFixture : public ::testing::Test, public SynthRig<TheSynth>
{
protected:
    static void SetUpTestSuite()
    {
        static BlockChainDefs chain_defs; // registers "fx1_on" with the other parameters
        define_all_params();
    }
};

TEST_F (SynthFixture, BindsItsParametersAndNumbersItsVoices)
{
    EXPECT_TRUE (synth.params_found);
    ASSERT_NE (synth.fx1_on, nullptr);
    ASSERT_EQ (synth.voice_list.size(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (synth.voice_list[i]->index, i);
    EXPECT_EQ (synth.get_max_voices(), 24);
    EXPECT_EQ (synth.get_first_voice(), synth.the_voices[0]);
}

struct BendCase
{
    int channel;
    int value14;
    float bend;
    bool heard_by_sources;
};

class PitchBend : public SynthFixture, public ::testing::WithParamInterface<BendCase>
{
};

TEST_P (PitchBend, ReachesTheChannelTableOrTheSources)
{
    const auto& c = GetParam();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (c.channel, c.value14), 3);
    render (1, midi);

    if (c.heard_by_sources)
    {
        ASSERT_EQ (listener->bends.size(), 1u);
        EXPECT_FLOAT_EQ (listener->bends[0], c.bend);
        EXPECT_EQ (synth.get_channel_pitch_bend (c.channel), 0.0f);
    }
    else
    {
        EXPECT_TRUE (listener->bends.empty());
        EXPECT_FLOAT_EQ (synth.get_channel_pitch_bend (c.channel), c.bend);
    }
}

INSTANTIATE_TEST_SUITE_P (Values, PitchBend,
                          ::testing::Values (BendCase { 1, 0x2000, 0.0f, true }, BendCase { 1, 0x3FFF, 8191.0f / 8192.0f, true },
                                             BendCase { 1, 0, -1.0f, true }, BendCase { 2, 0x2000, 0.0f, false },
                                             BendCase { 2, 0, -1.0f, false }, BendCase { 16, 0x3FFF, 8191.0f / 8192.0f, false }));

TEST_F (SynthFixture, ControllersAndTimingReachEverySource)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 74, 100), 0);
    render (3, midi);

    ASSERT_EQ (listener->controllers.size(), 1u);
    EXPECT_EQ (listener->controllers[0], (std::array<int, 3> { 5, 74, 100 }));
    EXPECT_EQ (listener->before, 96);
    EXPECT_EQ (listener->after, 96);
    EXPECT_EQ (provider->get_sample_counter(), 96);
}

TEST_F (SynthFixture, APolyphonyCapOfFourReleasesOneVoicePerSubBlockSparingTheOutermostNotes)
{
    vals->PolyCap.set (4);
    ASSERT_EQ (synth.get_voice_cap(), 4);

    juce::MidiBuffer midi;
    for (int note : { 60, 62, 64, 65, 67, 69 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

    std::vector<int> sounding;
    render (1, midi);
    sounding.push_back (sounding_voices());
    for (int b = 0; b < 4; ++b)
    {
        render (1);
        sounding.push_back (sounding_voices());
    }

    EXPECT_EQ (sounding, (std::vector<int> { 5, 4, 4, 4, 4 }));

    std::vector<int> notes;
    for (auto* v : synth.the_voices)
        if (v->is_active() && ! v->is_killed())
            notes.push_back (v->getCurrentlyPlayingNote().initialNote);
    EXPECT_EQ (notes, (std::vector<int> { 60, 65, 67, 69 }));
}

// A change of mode kills every voice; killed voices fade out over 5 ms and free themselves, also
// once mono play has no place for them (a held key and a note ringing out alike).
TEST_F (SynthFixture, SwitchingToMonoFadesEveryVoiceOutAndFreesIt)
{
    set ("z00_main_adsr_R", 3.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    render (20, midi);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    render (4, midi);
    ASSERT_EQ (synth.get_active_voice_count(), 2);

    auto energy = [this] {
        float e = 0;
        for (int i = 0; i < 32; ++i)
            e += out.l[i] * out.l[i] + out.r[i] * out.r[i];
        return e;
    };
    const float before = energy();
    ASSERT_GT (before, 0.0f);

    set ("mono_mode", 1);
    render (1);
    EXPECT_TRUE (synth.mono_state.is_on());
    // One block of two notes can sit near a trough of their beat: a cut gives silence, a fade
    // keeps most of the level, so the bound is far below any phase the notes can take.
    EXPECT_GT (energy(), 1e-3f * before) << "cut instead of faded";
    EXPECT_EQ (synth.get_active_voice_count(), 2) << "killed voices count until they are free";

    render (48000 / 100 / 32); // 10 ms
    EXPECT_EQ (synth.get_active_voice_count(), 0);
    EXPECT_EQ (synth.get_held_notes(), 0);
    EXPECT_EQ (synth.mono_state.held_count(), 0);
    EXPECT_EQ (energy(), 0.0f);

    // The key held through the switch is released later without reviving anything.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    render (2, midi);
    EXPECT_EQ (synth.get_active_voice_count(), 0);
}

TEST_F (SynthFixture, GlideTimeAndLegatoFollowTheirParametersEverySubBlock)
{
    set ("mono_mode", 1);
    set ("legato_time", 0.5f);
    set ("porta_mode", 1);
    render (1);
    const double time = synth.mono_state.get_glide_time();
    EXPECT_NEAR (time, 0.5, 1e-6);
    EXPECT_TRUE (synth.mono_state.is_glide_on());
    EXPECT_EQ (synth.mono_state.get_glide().get_steps_per_ramp(), (int) std::floor (time * 48000.0));
}

// The glide time moves once per grid cell, taken with the cell's first piece: a change that
// reaches a later piece of a cell the host's blocks cut waits for the next cell, as it does for
// a cell rendered whole.
TEST_F (SynthFixture, TheGlideTimeIsTakenWithTheFirstPieceOfItsCell)
{
    set ("mono_mode", 1);
    set ("porta_mode", 1);
    set ("legato_time", 0.5f);
    render (1);
    ASSERT_NEAR (synth.mono_state.get_glide_time(), 0.5, 1e-6);

    synth.render (out, {}, 7);
    set ("legato_time", 0.2f);
    synth.render (out, {}, 25);
    EXPECT_NEAR (synth.mono_state.get_glide_time(), 0.5, 1e-6) << "the cell's later piece";
    synth.render (out, {}, 32);
    EXPECT_NEAR (synth.mono_state.get_glide_time(), 0.2, 1e-6) << "the next cell";
}

struct StripCase
{
    int latency;
    float fx_wet;
    bool strip_on;
    int heard_at;
    float gain;
};

class EffectStrip : public SynthFixture, public ::testing::WithParamInterface<StripCase>
{
protected:
    void SetUp() override
    {
        block = std::make_shared<DelayBlock> (GetParam().latency);
        strip->add_block_instance (block, "UTILS");
        strip->insert_block ("delay_1", 0);
        strip->prepare (48000.0);
        set ("fx_wet", GetParam().fx_wet);
        set ("fx1_on", GetParam().strip_on ? 1.0f : 0.0f);
        synth.prepare (48000.0);

        // The strip's own fades settle on silence first.
        for (int b = 0; b < 400; ++b)
            mix_block ({ -1, -1 });
    }

    /** One sub-block of the buses through the strip: an impulse of 1 on the main bus and one
        of 2 on the send bus at the given samples (-1: none), so the mix tells the two apart. */
    std::array<std::vector<float>, 2> mix_block (std::pair<int, int> impulses)
    {
        synth.clear_buses (out, 32);
        if (impulses.first >= 0)
            synth.shared.main_bus.l[impulses.first] = synth.shared.main_bus.r[impulses.first] = 1.0f;
        if (impulses.second >= 0)
            synth.shared.fx_bus.l[impulses.second] = synth.shared.fx_bus.r[impulses.second] = 2.0f;
        synth.process_fx_bus (out, 32);
        return { std::vector<float> (out.l, out.l + 32), std::vector<float> (out.r, out.r + 32) };
    }

    std::shared_ptr<DelayBlock> block;
};

TEST_P (EffectStrip, AnImpulseOnBothBusesComesOutOnceAtTheStripsLatencyWithWetAndDryAdding)
{
    const auto& c = GetParam();
    std::vector<float> left, right;
    for (int b = 0; b < 4; ++b)
    {
        const auto [l, r] = mix_block (b == 0 ? std::pair<int, int> { 0, 0 } : std::pair<int, int> { -1, -1 });
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
    }

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float want = (int) i == c.heard_at ? c.gain : 0.0f;
        EXPECT_NEAR (left[i], want, 1e-6f) << "sample " << i;
        EXPECT_NEAR (right[i], want, 1e-6f) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Mixes, EffectStrip,
                          ::testing::Values (StripCase { 0, 1.0f, true, 0, 2.0f }, StripCase { 7, 0.5f, true, 7, 1.5f },
                                             StripCase { 45, 0.25f, true, 45, 1.25f }, StripCase { 7, 0.0f, true, 7, 1.0f },
                                             // An idle strip has no latency: the dry bus is not held back.
                                             StripCase { 7, 1.0f, false, 0, 1.0f }));

TEST_F (SynthFixture, SoundingVoicesReachTheOutputAndEndAfterTheirRelease)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    render (1, midi);
    float peak = 0.0f;
    for (int b = 0; b < 50; ++b)
    {
        render (1);
        peak = std::max (peak, std::abs (out.l[0]) + std::abs (out.r[31]));
    }
    EXPECT_EQ (synth.get_active_voice_count(), 1);
    EXPECT_GT (peak, 0.0f);

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    render (1, midi);
    render (48000 / 32 * 5);
    EXPECT_EQ (synth.get_active_voice_count(), 0);
    EXPECT_EQ (synth.get_held_notes(), 0);
}

// The voices' filter sections read their parameters once per sub-block for all: a host change
// between sub-blocks reaches every sounding voice's section in the next one.
TEST_F (SynthFixture, AHostChangeReachesEverySoundingVoicesFilterSectionInTheNextSubBlock)
{
    set ("fil_on", 1);
    juce::MidiBuffer midi;
    for (int k = 0; k < 3; ++k)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + 4 * k, 0.9f), 0);
    render (2, midi);
    for (const auto& [cutoff, model] : { std::pair { 700.0f, 4 }, std::pair { 2500.0f, 1 } })
    {
        set ("fil_cutoff_a", cutoff);
        set ("fil_type_a", (float) model);
        render (1);
        int sounding = 0;
        for (auto* v : synth.the_voices)
        {
            if (! v->is_active())
                continue;
            ++sounding;
            EXPECT_NEAR (v->filter.settings.cutoff_a, cutoff, cutoff * 1.0e-3f) << "voice " << v->get_index();
            EXPECT_EQ (v->filter.settings.type_a, model) << "voice " << v->get_index();
        }
        EXPECT_EQ (sounding, 3);
    }
}

TEST_F (SynthFixture, ANewReferenceTuningRetunesEveryVoice)
{
    synth.set_tuning (432.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.9f), 0);
    render (150, midi);

    std::vector<float> left;
    for (int b = 0; b < 1500; ++b)
    {
        render (1);
        left.insert (left.end(), out.l, out.l + 32);
    }
    EXPECT_NEAR (test::cents (test::Spectrum (left, 48000.0).peak_hz(), 432.0), 0.0, 1.0);
}

TEST_F (SynthFixture, ResetSilencesEveryVoiceAndForgetsTheDelayedDryBus)
{
    juce::MidiBuffer midi;
    for (int note : { 50, 57, 62 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);
    render (20, midi);
    ASSERT_EQ (sounding_voices(), 3);

    synth.reset_voices();
    EXPECT_EQ (synth.get_held_notes(), 0);
    render (20); // past the killed voices' short fade
    EXPECT_EQ (synth.get_active_voice_count(), 0);
    EXPECT_EQ (out.l[31], 0.0f);
    EXPECT_EQ (out.r[31], 0.0f);
}

// A rotation that runs on from note to note belongs to the sound it ran in: after a reset the
// next note starts its scanline as a synthesiser that never played starts it.
TEST_F (SynthFixture, AfterAResetTheNextNoteStartsAsOnASynthThatNeverPlayed)
{
    SynthRig<TheSynth> fresh;
    for (auto* rig : { static_cast<SynthRig<TheSynth>*> (this), &fresh })
    {
        rig->set ("osc_phi", 1.0f); // no random start phase
        rig->set ("rot", 0.3f);
        rig->set ("rot_retrig", 0.0f);  // the rotation runs on into the next note
        rig->set ("scan_circle", 0.8f); // a bent scanline, which the rotation turns
    }

    juce::MidiBuffer before;
    before.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
    render (300, before);
    synth.reset_voices();
    render (20); // past the killed voice's fade
    ASSERT_EQ (synth.get_active_voice_count(), 0);
    synth.reset_voices();

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 62, 0.9f), 0);
    float largest = 0.0f, peak = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        render (1, b == 0 ? note : juce::MidiBuffer());
        fresh.render (1, b == 0 ? note : juce::MidiBuffer());
        for (int i = 0; i < 32; ++i)
        {
            largest = std::max (largest, std::abs (out.l[i] - fresh.out.l[i]));
            peak = std::max (peak, std::abs (fresh.out.l[i]));
        }
    }
    ASSERT_GT (peak, 0.01f);
    EXPECT_LT (largest, 1.0e-5f * peak);
}

TEST_F (SynthFixture, ALongerBlockIsRenderedInPiecesTheBusesHold)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
    StereoBuffer long_out (100);
    // The global modulation moves on a cell of 32 at a time: 32 blocks of 100 are 100 cells.
    for (int b = 0; b < 32; ++b)
    {
        synth.render (long_out, midi, 100);
        midi.clear();
    }

    EXPECT_LE (listener->largest_piece, 32);
    EXPECT_EQ (provider->get_sample_counter(), 3200);
    float tail = 0.0f;
    for (int i = 64; i < 100; ++i)
        tail = std::max (tail, std::abs (long_out.l[i]));
    EXPECT_GT (tail, 0.0f);
}

// The synthesiser rendering each active voice whole, one after another (the base's way).
struct VoiceByVoiceSynth : TheSynth
{
    using TheSynth::TheSynth;
    void render_voices (juce::AudioBuffer<float>& output, int start, int n) override { Synth::render_voices (output, start, n); }
};

// The voices of a piece render in stages (each voice up to its scanlines' phase steps, the steps
// of all of them side by side, the scanlines' analytic pairs side by side, then each voice's
// rest): a chord of more scanlines than one register holds, its notes starting and ending inside
// host blocks, with voices whose scanlines step alone among them, sounds bit for bit as when each
// voice renders whole in turn.
TEST_F (SynthFixture, AChordStartingAndEndingInsideBlocksSoundsAsVoiceByVoice)
{
    SynthRig<VoiceByVoiceSynth> reference;
    struct Note
    {
        int key, on, off;
    };
    const Note notes[] { { 36, 0, 3000 },   { 43, 5, 2900 },   { 50, 37, 3100 },  { 55, 37, 1500 },
                         { 60, 100, 2222 }, { 62, 131, 3003 }, { 64, 255, 2000 }, { 67, 256, 2600 },
                         { 69, 300, 2700 }, { 72, 301, 1999 }, { 76, 999, 2800 } };
    constexpr int block = 256, length = 4096;
    const auto play = [&] (auto& rig) {
        rig.set ("osc_phi", 1.0f);  // every oscillator starts at phase 0 in both
        rig.set ("unison", 2.0f);   // three scanlines a voice
        rig.set ("scan_bio", 0.6f); // the scanlines' analytic pairs are heard
        rig.set ("z00_main_adsr_R", 0.01f);
        StereoBuffer host (block);
        std::vector<float> heard;
        for (int at = 0; at < length; at += block)
        {
            juce::MidiBuffer midi;
            for (int k = 0; k < (int) std::size (notes); ++k)
            {
                const auto& note = notes[k];
                if (note.on >= at && note.on < at + block)
                    midi.addEvent (juce::MidiMessage::noteOn (2 + k, note.key, 0.8f), note.on - at);
                if (note.off >= at && note.off < at + block)
                    midi.addEvent (juce::MidiMessage::noteOff (2 + k, note.key), note.off - at);
            }
            // Between the two notes starting at 37, the scanlines of every voice move: their
            // blocks step alone until they settle.
            if (at == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 36);
            if (at == 1024)
                rig.set ("scan_y", 0.3f);
            rig.synth.render (host, midi, block);
            heard.insert (heard.end(), host.l, host.l + block);
            heard.insert (heard.end(), host.r, host.r + block);
        }
        return heard;
    };

    const auto staged = play (*this);
    const auto inTurn = play (reference);
    float peak = 0.0f;
    for (float x : inTurn)
        peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.01f);
    for (size_t i = 0; i < staged.size(); ++i)
        ASSERT_EQ (staged[i], inTurn[i]) << "sample " << i / (2 * block) * block + i % block
                                         << (i % (2 * block) < (size_t) block ? " left" : " right");
}

// The notes that start together leave their pre-rolls to the synthesiser, which runs them all at
// once (the oscillators' scanlines side by side, the filter sections four in one loop) before it
// renders: every sample is as when each voice runs its own pre-roll as it starts. An odd voice
// out, a note bent at the instant it starts, chords of more scanlines than one group of lanes
// takes, and patches where the two sections cannot run together are among the cases, and
// filter settings moved just before the chord, so that what each voice last read is stale.
struct OnsetCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<int> notes;
    int bent = -1; // a note bent by an event right after the chord's note-ons
    // Set just before the chord is struck, and back to `settings` (or 0) after its blocks.
    std::vector<std::pair<const char*, float>> moved {};
};

class ChordOnset : public SynthFixture, public ::testing::WithParamInterface<OnsetCase>
{
protected:
    std::vector<float> play (bool deferred)
    {
        for (auto* v : synth.the_voices)
            v->defer_preroll = deferred;
        for (const auto& [id, value] : GetParam().moved)
            set (id, value);
        juce::MidiBuffer midi;
        for (size_t i = 0; i < GetParam().notes.size(); ++i)
            midi.addEvent (juce::MidiMessage::noteOn (2 + (int) i, GetParam().notes[i], 0.8f), 0);
        if (GetParam().bent >= 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (2 + GetParam().bent, 12000), 0);
        std::vector<float> heard;
        for (int b = 0; b < 40; ++b)
        {
            synth.render (out, midi, 32);
            midi.clear();
            heard.insert (heard.end(), out.l, out.l + 32);
            heard.insert (heard.end(), out.r, out.r + 32);
        }
        if (GetParam().bent >= 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (2 + GetParam().bent, 8192), 0);
        if (! GetParam().moved.empty())
        {
            // Back, and read so by the sounding voices before the next chord.
            for (const auto& [id, value] : GetParam().moved)
            {
                const auto it = std::find_if (GetParam().settings.begin(), GetParam().settings.end(),
                                              [&] (const auto& s) { return juce::String (s.first) == id; });
                set (id, it != GetParam().settings.end() ? it->second : 0.0f);
            }
            render (4);
        }
        synth.reset_voices();
        render (48000 / 32, midi);
        return heard;
    }
};

TEST_P (ChordOnset, SoundsAsWhenEachVoiceRunsItsPreRollAsItStarts)
{
    set ("osc_phi", 1.0f); // every oscillator starts at phase 0, so that a chord can be played again
    for (const auto& [id, value] : GetParam().settings)
        set (id, value);
    const auto alone = play (false);
    const auto together = play (true);
    const auto again = play (false);
    ASSERT_EQ (alone, again) << "the rig does not repeat itself";
    float peak = 0.0f;
    for (float x : alone)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ (together[i], alone[i]) << "sample " << i / 64 * 32 + i % 32 << (i % 64 < 32 ? " left" : " right");
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ChordOnset,
    ::testing::Values (
        OnsetCase { "BothFiltersAndResonatorFiveNotes",
                    { { "unison", 2.0f },
                      { "fil_on", 1.0f },
                      { "fil_first_fil_on", 1.0f },
                      { "fil_second_fil_on", 1.0f },
                      { "fil_res_on", 1.0f } },
                    { 36, 43, 50, 57, 64 } },
        OnsetCase { "FirstFilterOnlyFourNotes",
                    { { "fil_on", 1.0f }, { "fil_first_fil_on", 1.0f }, { "fil_second_fil_on", 0.0f } },
                    { 48, 55, 60, 67 } },
        OnsetCase { "FilterOffThreeNotes", { { "fil_on", 0.0f } }, { 48, 52, 55 } },
        OnsetCase { "UnisonThreeOnFourteenNotes",
                    { { "unison", 2.0f }, { "fil_on", 1.0f }, { "fil_first_fil_on", 1.0f }, { "fil_res_on", 1.0f } },
                    { 31, 36, 40, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 } },
        OnsetCase { "UnisonTwoOnSevenNotes", { { "unison", 1.0f }, { "fil_on", 1.0f } }, { 40, 47, 52, 55, 59, 62, 64 } },
        OnsetCase { "ANoteBentAsItStarts", { { "fil_on", 1.0f }, { "fil_res_on", 1.0f } }, { 40, 47, 52, 59 }, 2 },
        OnsetCase { "InharmAndChainsawNineNotes",
                    { { "fil_on", 1.0f }, { "fil_inharm_on", 1.0f }, { "fil_chainsaw_on", 1.0f }, { "fil_drive_on_two", 1.0f } },
                    { 36, 40, 43, 48, 52, 55, 60, 64, 67 } },
        OnsetCase { "FilterSettingsMovedJustBeforeTheChord",
                    { { "fil_on", 1.0f },
                      { "fil_drive_on", 1.0f },
                      { "fil_drive", 2.0f },
                      { "fil_inharm_on", 1.0f },
                      { "fil_inharm", 0.0f },
                      { "fil_res_on", 1.0f },
                      { "fil_res_amount", 0.2f } },
                    { 36, 43, 48, 52, 55, 60 },
                    -1,
                    { { "fil_drive", 40.0f }, { "fil_inharm", 7.0f }, { "fil_res_amount", 0.9f } } }),
    [] (const auto& info) { return std::string (info.param.name); });

// A voice ends with the piece in which its envelope fell silent, and where that piece ends depends
// on how the host's blocks are cut (the processor cuts them into pieces of at most 32 samples,
// and events cut those). What the voice's scanlines carry into its next note must not: three notes
// one after another on voice 0, rendered from host blocks of 512, 100 and 77 samples, give voice
// 0's scanline the same rotation as it ends each note, and the same samples.
struct CarryCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

void PrintTo (const CarryCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceEnd : public SynthFixture, public ::testing::WithParamInterface<CarryCase>
{
protected:
    struct Played
    {
        std::vector<float> left, right, rotations_at_end;
    };

    static Played play (SynthRig<TheSynth>& rig, int host)
    {
        struct Note
        {
            int key, on, off;
        };
        const Note notes[] { { 60, 10, 1517 }, { 64, 6033, 7555 }, { 67, 12071, 13090 } };
        constexpr int length = 16000;
        rig.set ("osc_phi", 1.0f); // every oscillator starts at phase 0 in each rig
        for (const auto& [id, value] : GetParam().settings)
            rig.set (id, value);
        StereoBuffer piece (kSubBlockSize);
        Played played;
        bool sounding = false;
        for (int at = 0; at < length; at += host)
            for (int start = at; start < std::min (at + host, length); start += kSubBlockSize)
            {
                const int n = std::min ({ kSubBlockSize, at + host - start, length - start });
                juce::MidiBuffer midi;
                for (const auto& note : notes)
                {
                    if (note.on >= start && note.on < start + n)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note.key, 0.8f), note.on - start);
                    if (note.off >= start && note.off < start + n)
                        midi.addEvent (juce::MidiMessage::noteOff (1, note.key), note.off - start);
                }
                rig.synth.render (piece, midi, n);
                played.left.insert (played.left.end(), piece.l, piece.l + n);
                played.right.insert (played.right.end(), piece.r, piece.r + n);
                auto* voice = rig.synth.the_voices[0];
                if (sounding && ! voice->is_active())
                    played.rotations_at_end.push_back (voice->osc.a.get_scan().get_rotation());
                sounding = voice->is_active();
            }
        return played;
    }
};

TEST_P (VoiceEnd, LeavesItsNextNoteAsItWouldWhateverTheHostBlock)
{
    const auto reference = play (*this, 512);
    ASSERT_EQ (reference.rotations_at_end.size(), 3u) << "each note plays on voice 0 and ends";
    float peak = 0.0f;
    for (float x : reference.left)
        peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.01f);

    for (int host : { 100, 77 })
    {
        SynthRig<TheSynth> rig;
        const auto cut = play (rig, host);
        ASSERT_EQ (cut.rotations_at_end.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (cut.rotations_at_end[k], reference.rotations_at_end[k]) << "host block " << host << ", note " << k;
        for (size_t i = 0; i < reference.left.size(); ++i)
        {
            ASSERT_EQ (cut.left[i], reference.left[i]) << "host block " << host << ", left, sample " << i;
            ASSERT_EQ (cut.right[i], reference.right[i]) << "host block " << host << ", right, sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Carried, VoiceEnd,
                          ::testing::Values (CarryCase { "RotationNotRestarted", { { "rot", 0.4f }, { "rot_retrig", 0.0f } } },
                                             CarryCase { "RotationNotRestartedThreeScanlines",
                                                         { { "rot", 0.7f }, { "rot_retrig", 0.0f }, { "unison", 2.0f } } },
                                             CarryCase { "AnalyticPair", { { "scan_bio", 0.6f } } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The instrument-wide switches are read once per piece for all voices: one flipped between two
// pieces is heard from the very next piece, and not before.
struct SwitchCase
{
    const char* id;
    std::vector<std::pair<const char*, float>> settings; // what makes the switch audible
};

class SwitchFlip : public SynthFixture, public ::testing::WithParamInterface<SwitchCase>
{
protected:
    static constexpr int flip_at = 12;

    // A chord of three notes over 24 pieces, the switch flipped before piece `flipAt` (-1: never).
    std::vector<float> play (int flipAt)
    {
        const auto* id = GetParam().id;
        set (id, 0.0f);
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (2 + i, 48 + 7 * i, 0.8f), 0);
        std::vector<float> heard;
        for (int b = 0; b < 24; ++b)
        {
            if (b == flipAt)
                set (id, 1.0f);
            synth.render (out, midi, 32);
            midi.clear();
            heard.insert (heard.end(), out.l, out.l + 32);
            heard.insert (heard.end(), out.r, out.r + 32);
        }
        synth.reset_voices();
        set (id, 0.0f);
        render (48000 / 32);
        return heard;
    }
};

TEST_P (SwitchFlip, IsHeardFromTheNextPiece)
{
    set ("osc_phi", 1.0f); // every oscillator starts at phase 0, so that the chord can be played again
    for (const auto& [id, value] : GetParam().settings)
        set (id, value);
    const auto steady = play (-1);
    const auto flipped = play (flip_at);
    ASSERT_EQ (steady, play (-1)) << "the rig does not repeat itself";
    size_t first = steady.size();
    for (size_t i = 0; i < steady.size() && first == steady.size(); ++i)
        if (flipped[i] != steady[i])
            first = i;
    ASSERT_LT (first, steady.size()) << "the flipped switch is never heard";
    EXPECT_EQ (first / 64, (size_t) flip_at) << "first heard at sample " << first / 64 * 32 + first % 32;
}

INSTANTIATE_TEST_SUITE_P (Switches, SwitchFlip,
                          ::testing::Values (SwitchCase { "fil_on", {} },
                                             SwitchCase { "fil_inharm_on", { { "fil_on", 1.0f }, { "fil_inharm", 5.0f } } },
                                             SwitchCase { "bit8_on", {} }, SwitchCase { "sync_sine", {} },
                                             SwitchCase { "o2_on", { { "o2_mix", 0.7f } } },
                                             SwitchCase { "fx1_on", { { "fx_wet", 0.5f } } }, SwitchCase { "vibe_on", {} },
                                             SwitchCase { "bite_on", {} }, SwitchCase { "phat_on", {} }),
                          [] (const auto& info) { return std::string (info.param.id); });

// The synthesiser keeping each piece's buses as its voices left them, before the effect strip.
struct BusKeepingSynth : TheSynth
{
    using TheSynth::TheSynth;
    void process_fx_bus (StereoBuffer& io, int n) override
    {
        main.insert (main.end(), shared.main_bus.l, shared.main_bus.l + n);
        fx.insert (fx.end(), shared.fx_bus.l, shared.fx_bus.l + n);
        TheSynth::process_fx_bus (io, n);
    }
    std::vector<float> main, fx;
};

class SendRamp : public ::testing::TestWithParam<bool>, public SynthRig<BusKeepingSynth>
{
protected:
    static void SetUpTestSuite()
    {
        static BlockChainDefs chain_defs; // registers "fx1_on" with the other parameters
        define_all_params();
    }
};

// A voice's effect send follows the switch over 10 ms, as its main send would: on a voice's
// first note, and on a note of a voice that has played before with the switch as it is now.
TEST_P (SendRamp, TheSwitchTurnedOffMidNoteFadesTheVoicesSendOverTenMilliseconds)
{
    set ("fx1_on", 1.0f);
    juce::MidiBuffer midi;
    if (GetParam())
    {
        // Every voice plays a note and ends it first.
        for (int i = 0; i < TheSynth::max_voices; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, 0.8f), 0);
        render (20, midi);
        midi.clear();
        for (int i = 0; i < TheSynth::max_voices; ++i)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + i), 0);
        render (48000 / 32, midi);
        midi.clear();
        ASSERT_EQ (sounding_voices(), 0);
    }
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    render (20, midi);
    synth.main.clear(), synth.fx.clear();
    set ("fx1_on", 0.0f);
    render (2);

    // Both sends carry the same voice's samples: the effect send's share is its ramp's value.
    const int steps = ramp_steps_for (0.01f, 48000.0);
    int judged = 0;
    for (size_t i = 0; i < synth.main.size(); ++i)
        if (std::abs (synth.main[i]) > 1.0e-4f)
        {
            ASSERT_NEAR (synth.fx[i] / synth.main[i], 1.0f - (float) (i + 1) / (float) steps, 1.0e-3f) << "sample " << i;
            ++judged;
        }
    EXPECT_GT (judged, 32);
}

INSTANTIATE_TEST_SUITE_P (Voices, SendRamp, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "VoiceThatPlayedBefore" : "FirstNote"); });

// A path that moves x from 0 to 0.5 over one second, y staying at 0.
std::shared_ptr<PathData> sideways_path()
{
    auto path = std::make_shared<PathData>();
    for (int i = 0; i <= 1000; ++i)
        path->add_point (0.0005f * (float) i, 0.0f, 0.001f * (float) i);
    return path;
}

class PathPlayback : public SynthFixture, public ::testing::WithParamInterface<const char*>
{
};

// The recorded path moves the scan position in both modes: read per voice ("POLY") or once for
// all voices by the synthesiser ("GLOBAL"); rendering it allocates nothing.
TEST_P (PathPlayback, MovesTheScanPositionAlongThePath)
{
    synth.set_path_data (sideways_path());
    set ("path_on", 1);
    auto poly = registry->get_param ("path_poly");
    poly->set_choice_index (poly->def.choices.indexOf (GetParam()));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    render (2, midi);
    const float* frames = synth.the_voices[0]->osc.a.get_frames();
    EXPECT_NEAR (frames[31], 0.5f, 0.01f);

    test::AllocationGuard guard;
    render (48000 * 6 / 10 / 32 - 2); // 0.6 s into the note
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_NEAR (frames[31], 0.5f + 0.3f, 0.02f);

    // Playback off (while a path is recorded): the scan position is its own again.
    synth.set_path_playback (false);
    render (2);
    EXPECT_NEAR (frames[31], 0.5f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Modes, PathPlayback, ::testing::Values ("POLY", "GLOBAL"));

// A sounding voice is on the scan display's list and writes its trail while a display watches;
// it leaves the list when its note ends.
TEST_F (SynthFixture, SoundingVoicesFeedTheScanDisplayAndLeaveItWhenTheyEnd)
{
    auto& display = *synth.scan_data;
    display.watch();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 0);
    render (10, midi);
    midi.clear();
    ASSERT_EQ (display.stack_size(), 2);
    EXPECT_EQ (display.stack_entry (0), 0);
    EXPECT_EQ (display.stack_entry (1), 1);
    EXPECT_GE (display.write_count[0].load(), 320); // every point at 48 kHz
    EXPECT_GE (display.get_level (1), 0.1f);
    const auto word = display.get_point (0, 5);
    EXPECT_NEAR ((float) (word & 0xFFFFu) / 65535.0f, 0.5f, 0.01f); // frame coordinate

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    render (1, midi);
    render (48000 / 32);
    EXPECT_EQ (display.stack_size(), 1);
    EXPECT_EQ (display.stack_entry (0), 1); // the last entry moved into the gap
    EXPECT_EQ (display.stack_entry (1), -1);
    EXPECT_EQ (display.point_count (0), 0);
}

// With the filter section off, then on with both filters (ten voices: two groups of four and a
// pair through the filter sections).
TEST_F (SynthFixture, RenderingSubBlocksAllocatesNothing)
{
    juce::MidiBuffer expression;
    expression.ensureSize (256);
    listener->bends.reserve (64);
    listener->controllers.reserve (64);
    for (bool filter : { false, true })
    {
        set ("fil_on", filter ? 1.0f : 0.0f);
        set ("fil_first_fil_on", 1.0f);
        set ("fil_second_fil_on", filter ? 1.0f : 0.0f);
        juce::MidiBuffer notes;
        for (int note : { 48, 55, 60, 64, 67 })
            notes.addEvent (juce::MidiMessage::noteOn (2, note + (filter ? 12 : 0), 0.8f), 0);
        render (2, notes);

        test::AllocationGuard guard;
        for (int b = 0; b < 300; ++b)
        {
            expression.clear();
            if (b % 10 == 0)
            {
                expression.addEvent (juce::MidiMessage::pitchWheel (1, 4000 + b), 5);
                expression.addEvent (juce::MidiMessage::controllerEvent (2, 74, b % 128), 9);
            }
            synth.render (out, expression, 32);
        }
        EXPECT_EQ (guard.allocations(), 0u) << (filter ? "filter on" : "filter off");
    }
}

// MPE phrases on a thread of its own, as a host plays them: chords on member channels with their
// own bends, pressure and timbre, notes struck again while they sound, the sustain and sostenuto
// pedals, more notes than voices, all-notes-off. Not one lock entry, not one allocation.
TEST_F (SynthFixture, PlayingMpePhrasesTakesNoLockAndAllocatesNothing)
{
    if (! test::LockWatch::available())
        GTEST_SKIP() << "the sanitizer runtime owns the lock entry points";

    std::vector<juce::MidiBuffer> blocks (600);
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        auto& midi = blocks[b];
        const int i = (int) b;
        const int channel = 2 + i % 15, note = 36 + (i * 7) % 48;
        if (i % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + i % 80)), i % 32);
        if (i % 5 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, (i * 997) % 16384), (i * 3) % 32);
        if (i % 4 == 1)
        {
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, i % 128), 7);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, (i * 5) % 128), 11);
        }
        if (i % 9 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (2 + (i - 9 + 150) % 15, 36 + ((i - 9 + 600) * 7) % 48, (juce::uint8) 90),
                           20);
        if (i % 6 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (2 + (i + 140) % 15, 36 + ((i + 590) * 7) % 48), 25);
        if (i % 50 == 10)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 2);
        if (i % 50 == 35)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 2);
        if (i % 70 == 20)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 127), 4);
        if (i % 70 == 50)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 0), 4);
        if (i % 40 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + i), 30);
        if (i % 150 == 149)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 31);
    }
    listener->bends.reserve (blocks.size());
    listener->controllers.reserve (4 * blocks.size());

    int most_held = 0;
    std::size_t allocations = 0;
    test::LockWatch watch;
    std::thread audio ([&] {
        watch.watch_this_thread();
        test::AllocationGuard guard;
        for (const auto& midi : blocks)
        {
            synth.render (out, midi, 32);
            most_held = std::max (most_held, synth.getInstrument().getNumPlayingNotes());
        }
        allocations = guard.allocations();
        watch.stop_watching_this_thread();
    });
    audio.join();

    EXPECT_GT (most_held, TheSynth::max_voices) << "the phrase holds more notes than there are voices";
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (watch.watched_entries(), 0u) << "the first lock entry:\n" << watch.first_watched_stack();
}

} // namespace
} // namespace tessaron
