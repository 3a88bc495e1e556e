/*
 * Plays notes through a small synthesiser and checks the samples that come out and the state the
 * voices are left in. MIDI queued by the fixture reaches the synthesiser in the next render call,
 * which cuts the block at its events; each piece clears the shared buses, lets the active voices
 * add to them and copies the main bus out. Parameters, mono state, tuning and voice counters are
 * reached through one shared struct, so it has to be wired before the first voice is built. Some
 * tests skip MIDI and call a voice's own steps to look at pitch, fades or killing.
 */
#include "support/SilentProcessor.h"
#include "engine/midi/MpeSynthBase.h"
#include "engine/midi/MtsEsp.h"
#include "engine/TheVoice.h"
#include "params/IModSys.h"
#include "modulation/ISynth.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/sources/MonoNoteState.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "support/AllocationGuard.h"
#include "engine/osc/OscSpectrum.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessaron
{
namespace
{

// The bare MPE synthesiser base, rendering the voices the way the instrument's synthesiser
// does: per piece between MIDI events, the buses cleared, the voices added in, the main bus out.
struct BusSynth : MpeSynthBase, ISynth
{
    BusSynth (SynthShared& s, const juce::Array<Voice*>& v)
        : shared (s),
          list (v)
    {
    }

    int get_voice_count() const override { return list.size(); }
    int get_active_voice_count() const override { return shared.active_voices.load(); }
    // An index outside the list answers false here, and null in get_voice_envelope, so callers may
    // probe voice numbers without checking the count first.
    bool is_voice_active (int v) const override { return v >= 0 && v < list.size() && list[v]->is_active(); }
    double get_sample_rate() const override { return rate; }
    MonoNoteState& get_mono_state() override { return *shared.mono; }
    AnalogADSR* get_voice_envelope (int v) override { return v >= 0 && v < list.size() ? &list[v]->envelope : nullptr; }
    std::shared_ptr<PluginParam> get_param (const juce::String& id) const override { return shared.params->get_param (id); }
    ModSrcProvider* get_mod_src_provider() const override { return shared.sources; }

    // The start offset applies to the output buffer alone. The buses are filled from index 0 for
    // each piece, so a piece at start 20 with n = 12 reads bus samples 0 to 11 and writes output
    // samples 20 to 31.
    void renderNextSubBlock (juce::AudioBuffer<float>& out, int start, int n) override
    {
        // Voices add to what is already on a bus, so without this the previous piece would sound
        // again under the new one. The effects bus is cleared too, though just the main bus is
        // copied out.
        shared.main_bus.clear (n);
        shared.fx_bus.clear (n);
        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* v = getVoice (i); v->isActive())
            {
                if (voice_out == nullptr)
                {
                    v->renderNextBlock (out, start, n);
                    continue;
                }
                // Each voice alone on the bus, its share kept, then added to the others'.
                std::vector<float> others (shared.main_bus.l, shared.main_bus.l + n);
                shared.main_bus.clear (n);
                v->renderNextBlock (out, start, n);
                // The recording is indexed by voice number, so the vector needs one entry per
                // voice before it is attached. A voice that is not active appends nothing, so two
                // recordings line up sample for sample only if their voices start and stop
                // together.
                auto& mine = (*voice_out)[(size_t) i];
                mine.insert (mine.end(), shared.main_bus.l, shared.main_bus.l + n);
                for (int k = 0; k < n; ++k)
                    shared.main_bus.l[k] += others[(size_t) k];
            }
        for (int i = 0; i < n; ++i)
        {
            // Overwrites the output instead of adding to it: the sum of the voices was already
            // formed on the bus.
            out.setSample (0, start + i, shared.main_bus.l[i]);
            out.setSample (1, start + i, shared.main_bus.r[i]);
        }
        // The glide is shared by the voices, so it moves on once per piece, after the loop. Inside
        // the loop its speed would depend on how many voices are active.
        if (shared.mono != nullptr)
            shared.mono->skip_glide (n);
    }

    // Both are references to the fixture's members, so those must be declared before the
    // synthesiser and outlive it.
    SynthShared& shared;
    const juce::Array<Voice*>& list;
    // Separate from the rate given to setCurrentPlaybackSampleRate, so it has to be kept equal to
    // VoiceRig::rate by hand.
    double rate = 48000.0;
    // When set, every voice's own share of the main bus's left channel, appended as rendered.
    std::vector<std::vector<float>>* voice_out = nullptr;
};

// One cycle of a sine over 2048 samples. With a single partial in the table, the strongest line in
// the output's spectrum is the note's own frequency, which is what the pitch tests measure.
std::shared_ptr<TessaronWaveTable> voice_sine_table()
{
    juce::Array<float> level0;
    for (int i = 0; i < 2048; ++i)
        level0.add (std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 2048.0f));
    auto t = std::make_shared<TessaronWaveTable>();
    EXPECT_TRUE (t->build_levels (level0, 2048, 10).wasOk());
    return t;
}

// Each test gets a new rig with 24 prepared voices. The member order matters: the registry needs
// the state, the state needs the processor, and the synthesiser holds references to the shared
// struct and the voice list above it.
class VoiceRig : public ::testing::Test
{
protected:
    // Runs before the first fixture object is built. The parameter layout is made in a member
    // initialiser, so defining the parameters in SetUp would come too late.
    static void SetUpTestSuite() { define_all_params(); }

    static constexpr double rate = 48000.0;

    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    ModSrcProvider provider { hub };
    MonoNoteState mono { 24 };
    WavetableSlot slot;
    SynthShared shared;
    juce::Array<Voice*> voices;
    BusSynth synth { shared, voices };
    std::shared_ptr<ModSrcMainADSR> envelope;
    // Stays null unless a test makes one. The shared struct receives a bare pointer, so the object
    // is kept here for as long as the voices may use it.
    std::unique_ptr<MtsEsp> tuning;

    // Fills the shared struct before creating the voices, since each of them is handed it in its
    // constructor.
    void SetUp() override
    {
        slot.publish_to_both (voice_sine_table());
        shared.params = &registry;
        shared.sources = &provider;
        shared.mono = &mono;
        shared.wavetable = &slot;
        shared.voices = &voices;
        hub->voices = &voices;
        // Legacy mode plays ordinary MIDI channels with a bend range of 2 semitones. The end of a
        // juce::Range is exclusive, so 1 to 17 covers channels 1 to 16.
        synth.enableLegacyMode (2, juce::Range<int> (1, 17));
        synth.setCurrentPlaybackSampleRate (rate);
        for (int i = 0; i < 24; ++i)
        {
            // The same pointer goes into the synthesiser and the list in the same order, so voice
            // i means the same object in getVoice, in the list and in a recording. The list itself
            // does not own the voices.
            auto* v = new TheVoice (shared, i);
            synth.addVoice (v);
            voices.add (v);
            v->set_index (i);
        }
        mono.set_sample_rate (rate);
        prepare();
        // Short times keep the tests brief: at 48 kHz the attack takes 48 samples and the release
        // 2400, so a render of 9600 after a note-off covers the release four times over.
        set ("z00_main_adsr_A", 0.001f);
        set ("z00_main_adsr_R", 0.05f);
        // Held in a member as well as given to the provider, because the mono start test reaches
        // its parameters directly.
        envelope = std::make_shared<ModSrcMainADSR> (juce::ValueTree(), "main", &synth);
        provider.add_mod_src (envelope);
    }

    void prepare()
    {
        for (auto* v : voices)
            v->prepare (rate);
    }

    // The cast holds because SetUp puts nothing but TheVoice objects into the list.
    TheVoice& voice (int i) { return *static_cast<TheVoice*> (voices[i]); }

    // Takes the value in the parameter's own unit, such as decibels or seconds, not as 0 to 1. The
    // id must exist, because the lookup's result is used unchecked.
    void set (const char* id, float plain) { registry.get_param (id)->set_value (plain); }

    // Only queues the event. Notes queued before the same render call all start at its first
    // sample, which is how the tests press chords.
    void note_on (int note, int channel = 1)
    {
        pending.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
    }
    void note_off (int note, int channel = 1) { pending.addEvent (juce::MidiMessage::noteOff (channel, note), 0); }

    // Renders in 32-sample sub-blocks; pending MIDI goes at the start of the first.
    std::vector<float> render (int samples)
    {
        std::vector<float> out;
        out.reserve ((size_t) samples);
        juce::AudioBuffer<float> buffer (2, kSubBlockSize);
        for (int pos = 0; pos < samples; pos += kSubBlockSize)
        {
            // The last block may be shorter: 240 samples give seven blocks of 32 and one of 16.
            const int n = std::min (kSubBlockSize, samples - pos);
            buffer.clear();
            synth.renderNextBlock (buffer, pending, 0, n);
            // Without this the same events would be played again in each following block.
            pending.clear();
            // Keeps the left channel only, so tests built on render say nothing about the right
            // one.
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    // Counts active voices, not audible ones: in mono play a voice that merely holds a key is
    // included.
    int sounding() const
    {
        int count = 0;
        for (auto* v : voices)
            count += v->is_active() ? 1 : 0;
        return count;
    }

    juce::MidiBuffer pending;
};

double peak_hz (const std::vector<float>& x)
{
    return test::Spectrum (x, 48000.0).peak_hz();
}

TEST_F (VoiceRig, NoteSixtyNineOnASineTablePlaysFourForty)
{
    // The first 4800 samples are thrown away so that the attack does not blur the spectrum. The
    // second that follows is long enough to place the peak within one cent.
    note_on (69);
    render (4800);
    const auto out = render (48000);
    EXPECT_NEAR (test::cents (peak_hz (out), 440.0), 0.0, 1.0);
    EXPECT_FLOAT_EQ (voice (0).get_base_note(), 69.0f);
}

// A tuning master whose note 69 is 432 Hz.
struct Master432
{
    // Static because the table is returned as a bare pointer by a lambda without captures, so it
    // must outlive any copy of the interface.
    static inline std::array<double, 128> table {};
    static std::shared_ptr<const platform::TuningMasterApi> api()
    {
        for (int n = 0; n < 128; ++n)
            table[(size_t) n] = 432.0 * std::pow (2.0, (n - 69) / 12.0);
        auto api = std::make_shared<platform::TuningMasterApi>();
        api->has_master = [] { return true; };
        api->get_tuning_table = []() -> const double* { return table.data(); };
        // Filters note 70 whatever the second argument is, and leaves 69 playable, so the same
        // master serves the retuning test and the filtering test.
        api->should_filter_note = [] (char note, char) { return note == 70; };
        return api;
    }
};

TEST_F (VoiceRig, ATuningMasterRetunesTheNote)
{
    tuning = std::make_unique<MtsEsp> (Master432::api());
    shared.tuning = tuning.get();
    note_on (69);
    render (4800);
    const auto out = render (48000);
    EXPECT_NEAR (test::cents (peak_hz (out), 432.0), 0.0, 1.0);
}

TEST_F (VoiceRig, ANoteTheMasterFiltersStaysSilent)
{
    tuning = std::make_unique<MtsEsp> (Master432::api());
    shared.tuning = tuning.get();
    note_on (70);
    const auto out = render (4800);
    EXPECT_TRUE (voice (0).is_mts_filtered());
    for (float x : out)
        ASSERT_EQ (x, 0.0f);

    // The filtered note still ends, so its voice is free again for the next one.
    note_off (70);
    // 9600 samples, four times the release, so the voice has had time to end. The next note then
    // takes voice 0 again, and its filtered mark must be worked out afresh rather than carried
    // over from note 70.
    render ((int) (0.2 * rate));
    EXPECT_FALSE (voice (0).is_active());
    EXPECT_EQ (shared.active_voices.load(), 0);
    note_on (69);
    render (480);
    EXPECT_FALSE (voice (0).is_mts_filtered());
}

TEST_F (VoiceRig, VoiceGainAtItsMinimumGivesExactZeros)
{
    set ("osc_gain", -120.0f);
    note_on (60);
    const auto out = render (4800);
    // Tells a voice that runs at zero gain from no voice at all. A plain conversion of -120 dB
    // would give a factor of 0.000001 and tiny samples, so the exact comparison shows that the
    // minimum means off.
    EXPECT_EQ (sounding(), 1);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);
}

TEST_F (VoiceRig, VoiceGainFollowsChangesOverFiveMilliseconds)
{
    note_on (60);
    render (480);
    EXPECT_FLOAT_EQ (voice (0).get_gain().get_current(), 1.0f);
    set ("osc_gain", -6.0f);
    render (32);
    // After one block of 32 samples the 240-sample ramp is still moving; the next 240 take it past
    // its end. The target is 10^(-6/20), about 0.501.
    EXPECT_TRUE (voice (0).get_gain().is_smoothing());
    render ((int) (0.005 * rate));
    EXPECT_FALSE (voice (0).get_gain().is_smoothing());
    EXPECT_NEAR (voice (0).get_gain().get_current(), std::pow (10.0f, -0.3f), 1.0e-4f);
}

// The filter section's crossfade (w filtered + (1 - w) unfiltered, w gliding over 20 ms when the
// section is switched): settled, moving, and switched back mid-glide, each sample as the fade's
// own per-sample steps give it.
TEST_F (VoiceRig, TheFilterCrossfadeGivesEverySampleOfItsSteps)
{
    set ("fil_on", 1.0f);
    note_on (60);
    render (64);
    auto& v = voice (0);

    Smoother fade { 0.02f };
    fade.prepare (rate);
    fade.set_target (1.0f);
    // Blocks: settled on, switched off, gliding, switched on mid-glide, gliding, settled again.
    const bool on[] = { true, false, false, true, true, true };
    // The fade lasts 960 samples, or 30 blocks. Switched off for 1 + 10 blocks it is still under
    // way when the section comes back on, and the following 1 + 40 blocks are more than it needs
    // to settle.
    const int blocks_of[] = { 3, 1, 10, 1, 40, 3 };
    StereoBuffer buf (kSubBlockSize);
    int block = 0;
    for (int phase = 0; phase < 6; ++phase)
    {
        set ("fil_on", on[phase] ? 1.0f : 0.0f);
        for (int b = 0; b < blocks_of[phase]; ++b, ++block)
        {
            buf.clear (kSubBlockSize);
            // The test stands in for the filter between the voice's two steps: it asks whether a
            // filtered signal is wanted, writes both sides of the mix itself, then lets the voice
            // blend them.
            const bool filtered = v.sources_after_oscs (buf, kSubBlockSize);
            fade.set_target (on[phase] ? 1.0f : 0.0f);
            ASSERT_EQ (filtered, on[phase] || fade.is_smoothing()) << "block " << block;
            if (! filtered)
                continue;
            auto& dry = v.get_filter_input();
            float expected[2][kSubBlockSize];
            for (int i = 0; i < kSubBlockSize; ++i)
            {
                const float k = (float) (block * kSubBlockSize + i);
                // Past the smooth signals: a negative zero over a positive sample, an infinity and
                // a NaN on either side.
                const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
                buf.l[i] = i == 5 ? inf : i == 9 ? nan : std::sin (0.01f * k);
                buf.r[i] = i == 5 ? -inf : i == 9 ? nan : std::cos (0.013f * k);
                dry.l[i] = i == 3 ? -0.0f : i == 7 ? nan : 0.5f * std::sin (0.02f * k);
                dry.r[i] = i == 3 ? -0.0f : i == 7 ? nan : -0.25f * std::cos (0.007f * k);
                const float w = fade.next();
                // The buffer named dry carries weight w and buf carries 1 - w. Special values make
                // shortcuts visible: with w at 1, sample 3 is -0 + 0 x positive = +0, and sample 5
                // is finite + 0 x infinity = NaN, so simply copying the first buffer would give
                // different bits.
                expected[0][i] = w * dry.l[i] + (1.0f - w) * buf.l[i];
                expected[1][i] = w * dry.r[i] + (1.0f - w) * buf.r[i];
            }
            v.sources_after_filter (buf, kSubBlockSize);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kSubBlockSize; ++i)
                {
                    const float got = (c == 0 ? buf.l : buf.r)[i];
                    // Compares bits because == would take -0 for +0 and would call two equal NaNs
                    // different.
                    ASSERT_EQ (std::memcmp (&got, &expected[c][i], sizeof got), 0)
                        << "block " << block << " channel " << c << " sample " << i << ": " << got << " for " << expected[c][i];
                }
        }
    }
    EXPECT_FALSE (fade.is_smoothing());
}

TEST_F (VoiceRig, AfterNoteOffAndReleaseTheVoiceIsFreeAndSilent)
{
    note_on (60);
    auto out = render (4800);
    EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.001f);
    EXPECT_EQ (shared.active_voices.load(), 1);

    note_off (60);
    render (32);
    EXPECT_TRUE (voice (0).is_released());
    render ((int) (0.1 * rate));
    EXPECT_FALSE (voice (0).is_active());
    // Both flags are checked because they serve different readers: the synthesiser renders by
    // isActive(), while sounding() counts by is_active().
    EXPECT_FALSE (voices[0]->isActive());
    EXPECT_EQ (shared.active_voices.load(), 0);
    EXPECT_EQ (shared.held_notes, 0);
    out = render (480);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);
}

TEST_F (VoiceRig, ANoteOffWithoutTailOffClearsAtOnceAndASecondDoesNothing)
{
    note_on (60);
    render (320);
    voices[0]->noteStopped (false);
    EXPECT_FALSE (voice (0).is_active());
    EXPECT_EQ (shared.active_voices.load(), 0);
    // A second stop must not lower the shared counter again, or it would fall below zero and no
    // longer match the voices in use.
    voices[0]->noteStopped (false);
    EXPECT_EQ (shared.active_voices.load(), 0);
}

TEST_F (VoiceRig, AllTwentyFourVoicesSoundAtOnce)
{
    for (int i = 0; i < 24; ++i)
        note_on (36 + i);
    render (4800);
    EXPECT_EQ (sounding(), 24);
    EXPECT_EQ (shared.active_voices.load(), 24);
    for (auto* v : voices)
        EXPECT_GT (v->envelope.get_level(), 0.5f);

    // A 25th note finds no voice and is dropped.
    note_on (100);
    render (32);
    EXPECT_EQ (shared.active_voices.load(), 24);
}

TEST_F (VoiceRig, AKilledSoundingVoiceFadesOutWithoutAClick)
{
    note_on (57);
    render (9600);
    const auto before = render (4800);
    // Stolen at the cap: the synthesiser puts the envelope into release and kills the voice.
    voices[0]->envelope.fast_release();
    voices[0]->kill();
    const auto after = render (4800);

    auto max_step = [] (const std::vector<float>& x) {
        float m = 0.0f;
        for (size_t i = 1; i < x.size(); ++i)
            m = std::max (m, std::abs (x[i] - x[i - 1]));
        return m;
    };
    const float natural = max_step (before);
    // Starts with the last sample before the kill, so a jump exactly at the join is measured as
    // well. The largest step of the untouched note sets the limit, with 5 percent to spare.
    std::vector<float> joined (before.end() - 1, before.end());
    joined.insert (joined.end(), after.begin(), after.end());
    EXPECT_LE (max_step (joined), natural * 1.05f);

    // Gone within the fade (plus one sub-block), and then silent and free.
    const int fade = (int) std::ceil (TheVoice::kill_fade_seconds * rate);
    for (size_t i = (size_t) fade + 2 * kSubBlockSize; i < after.size(); ++i)
        ASSERT_EQ (after[i], 0.0f) << i;
    EXPECT_FALSE (voice (0).is_active());
    // The mark must be gone once the fade has ended, since the voice is then free to take a new
    // note.
    EXPECT_FALSE (voice (0).is_killed());
}

TEST_F (VoiceRig, AnIdleVoiceKilledIsResetAtOnce)
{
    // Nothing is rendered here: an idle voice has no sound to fade, so it must not be left waiting
    // for a fade to finish.
    voices[3]->kill();
    EXPECT_FALSE (voice (3).is_killed());
    EXPECT_FALSE (voice (3).is_active());
}

TEST_F (VoiceRig, OctaveAndTransposeAreClampedBeforeTheBend)
{
    set ("osc_oct", 3.0f);
    set ("osc_trans", 24.0f);
    note_on (100);
    render (32);
    // 100 + 3 x 12 + 24 = 160, which is limited to 120.
    EXPECT_FLOAT_EQ (voice (0).update_pitch (false), 120.0f);
}

// The note frequency the filter section keys on follows the pitch and the reference tuning,
// each conversion as the first of its kind.
TEST_F (VoiceRig, TheNoteFrequencyFollowsThePitchAndTheReference)
{
    auto& v = voice (0);
    const auto expected = [this] (float note) { return std::exp2 ((note - 69.0f) / 12.0f) * shared.a4_frequency; };
    for (float a4 : { 440.0f, 440.0f, 432.0f, 446.5f })
    {
        shared.a4_frequency = a4;
        // Repeated notes and references ask for the same conversion twice running. Each round also
        // ends on 69 and the next begins on 69, so between 440 and 432 only the reference changes;
        // a result remembered by note alone would fail there.
        for (float note : { 69.0f, 69.0f, 60.25f, 60.25f, 81.0f, 69.0f })
            EXPECT_EQ (v.pitch_to_frequency (note), expected (note)) << a4 << " " << note;
    }
}

// A voice that played a note before starts the next as a voice that never played: its pitch at
// the start, its oscillators and what the discarded pre-roll leaves are the same.
TEST_F (VoiceRig, ANoteOnAVoiceThatPlayedBeforeSoundsAsOnANewVoice)
{
    // A fixed start phase makes the two voices comparable sample by sample. The settings below
    // give voice 0 an earlier note unlike the one compared, so that anything left over from it
    // would show.
    set ("osc_phi", 1.0f); // every oscillator starts at phase 0
    set ("unison", 2.0f);
    set ("o2_on", 1.0f);
    set ("o2_unison", 4.0f);
    set ("o2_pwm", 0.9f);
    set ("scan_circle", 0.6f);
    set ("osc_trans", 5.0f);
    note_on (50);
    render (4800);
    note_off (50);
    render (9600);
    ASSERT_EQ (sounding(), 0);

    set ("unison", 0.0f);
    set ("o2_unison", 1.0f);
    set ("o2_pwm", 0.3f);
    set ("scan_circle", 0.2f);
    set ("osc_trans", -7.0f);
    std::vector<std::vector<float>> each (voices.size());
    synth.voice_out = &each;
    note_on (62, 1); // on voice 0, which played the note before
    note_on (62, 2); // on voice 1, new
    render (4800);
    synth.voice_out = nullptr;

    ASSERT_EQ (each[0].size(), 4800u);
    ASSERT_EQ (each[1].size(), 4800u);
    for (size_t i = 0; i < each[0].size(); ++i)
        ASSERT_EQ (each[0][i], each[1][i]) << i;
    // Two silent recordings would also be equal, so this makes sure there was sound.
    EXPECT_GT (*std::max_element (each[0].begin(), each[0].end()), 0.001f);
    // Note 62 transposed by -7 is 55, about 196 Hz. Only 2400 samples are analysed, which resolves
    // frequency coarsely, hence the wide 30 cents.
    EXPECT_NEAR (test::cents (peak_hz (std::vector<float> (each[0].begin() + 2400, each[0].end())),
                              440.0 * std::pow (2.0, (62 - 7 - 69) / 12.0)),
                 0.0, 30.0);
}

TEST_F (VoiceRig, MonoWithoutPortaJumpsToTheNewKeyOnTheSoundingVoice)
{
    mono.set_on (true);
    note_on (60);
    render (4800);
    note_on (72);
    render (4800);
    // The second key's voice only holds its key; the first voice sounds at the new pitch.
    EXPECT_EQ (mono.get_sounding_voice(), 0);
    EXPECT_EQ (mono.get_current_voice(), 1);
    const auto out = render (48000);
    EXPECT_NEAR (test::cents (peak_hz (out), 440.0 * std::pow (2.0, 3.0 / 12.0)), 0.0, 1.0);

    // Releasing the newer key hands the pitch back to the held one.
    note_off (72);
    render (4800);
    const auto back = render (48000);
    EXPECT_NEAR (test::cents (peak_hz (back), 440.0 * std::pow (2.0, -9.0 / 12.0)), 0.0, 1.0);
    EXPECT_FALSE (voice (1).is_active()) << "a key holder is cleared at its release";
}

// In mono play a note that starts the line from silence rises over the attack its sound sets now,
// alone or as the first of a chord pressed at once: not at once on a voice that never played,
// nor over the attack the voice's last note had.
struct MonoStartCase
{
    const char* name;
    float earlier_attack; // seconds; 0: the voice never played
    int notes;            // pressed together
};

// Joins the rig with a test parameter, so that TEST_P can use the same members and helpers as the
// TEST_F cases.
class MonoStart : public VoiceRig, public ::testing::WithParamInterface<MonoStartCase>
{
};

TEST_P (MonoStart, RisesOverTheAttackItsSoundSetsNow)
{
    const auto& c = GetParam();
    mono.set_on (true);
    if (c.earlier_attack > 0.0f)
    {
        set ("z00_main_adsr_A", c.earlier_attack);
        note_on (50);
        // With the 2 s attack this is a tenth of the rise, so the earlier note is released while
        // still in its attack; with the 1 ms attack the rise is long over.
        render (c.earlier_attack > 0.1f ? 9600 : 960);
        note_off (50);
        render (9600);
        ASSERT_EQ (sounding(), 0);
    }

    set ("z00_main_adsr_A", 0.2f);
    envelope->params.next_piece(); // as the synthesiser's next piece does: the change is read
    for (int k = 0; k < c.notes; ++k)
        note_on (60 + 4 * k);
    render (2400); // a quarter of the attack
    ASSERT_EQ (mono.get_sounding_voice(), 0);
    // From here the name means voice 0's own envelope and hides the fixture's modulation source
    // used above.
    const auto& envelope = voices[0]->envelope;
    EXPECT_EQ (envelope.stage, EnvelopeStage::attack);
    EXPECT_GT (envelope.get_level(), 0.05f);
    EXPECT_LT (envelope.get_level(), 0.8f);
    render (9600 - 2400 + 480); // just past the attack
    // The attack is 9600 samples and 10080 have now been rendered. Together the two checks catch
    // either stale time: 1 ms would have left the attack by the first check, and 2 s would still
    // be in it here.
    EXPECT_GT (envelope.stage, EnvelopeStage::attack) << "the attack ran longer than the sound's";
}

INSTANTIATE_TEST_SUITE_P (Voice, MonoStart,
                          ::testing::Values (MonoStartCase { "NeverPlayed", 0.0f, 1 },
                                             MonoStartCase { "NeverPlayedChord", 0.0f, 3 },
                                             MonoStartCase { "AfterAFasterAttack", 0.001f, 1 },
                                             MonoStartCase { "ChordAfterASlowerAttack", 2.0f, 3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (VoiceRig, MonoWithPortaGlidesLegatoWithoutRetriggering)
{
    mono.set_on (true);
    mono.set_glide_on (true);
    mono.set_glide_time (0.1f);
    note_on (60);
    render (9600);
    // The attack must be over before the second key, or the check for a retrigger would prove
    // nothing.
    ASSERT_GT (voices[0]->envelope.stage, EnvelopeStage::attack);

    note_on (72);
    render (32);
    EXPECT_NE (voices[0]->envelope.stage, EnvelopeStage::attack) << "legato keeps the envelope going";
    const double early = mono.get_glide().get_current_value();
    EXPECT_GT (early, 60.0);
    // The glide covers 12 semitones in 4800 samples, so one block of 32 moves it by roughly 0.08
    // if it runs evenly. A jump to the new key would already read 72.
    EXPECT_LT (early, 61.0);
    render (4800 + 64);
    EXPECT_DOUBLE_EQ (mono.get_glide().get_current_value(), 72.0);
    EXPECT_EQ (sounding(), 2) << "the second key's voice holds its key silently";
}

TEST_F (VoiceRig, MonoReleasingTheLastKeyReleasesTheSoundingVoice)
{
    mono.set_on (true);
    note_on (60);
    render (4800);
    note_on (64);
    render (4800);
    note_off (60);
    render (32);
    // The key that started voice 0 is up, yet the voice goes on, because the line ends with the
    // last held key and not with the voice's own.
    EXPECT_NE (voices[0]->envelope.stage, EnvelopeStage::release) << "a key is still held";
    note_off (64);
    render (32);
    EXPECT_EQ (voices[0]->envelope.stage, EnvelopeStage::release);
    render (9600);
    EXPECT_EQ (sounding(), 0);
    EXPECT_EQ (mono.get_sounding_voice(), -1);
}

TEST_F (VoiceRig, RenderingAllocatesNothing)
{
    set ("fil_on", 1.0f);
    set ("vibe_on", 1.0f);
    set ("vibe_mode", 1.0f);
    set ("bite_on", 1.0f);
    set ("phat_on", 1.0f);
    set ("bit8_on", 1.0f);
    for (int i = 0; i < 24; ++i)
        note_on (36 + i);
    // Lets the notes start and the first blocks run outside the guard, so that only steady
    // rendering is counted.
    render (320);

    juce::AudioBuffer<float> buffer (2, kSubBlockSize);
    juce::MidiBuffer none;
    // Made after the buffers, whose own memory would otherwise count. The loop calls the
    // synthesiser directly because render() grows a vector.
    test::AllocationGuard guard;
    for (int pos = 0; pos < 4800; pos += kSubBlockSize)
        synth.renderNextBlock (buffer, none, 0, kSubBlockSize);
    EXPECT_EQ (guard.allocations(), 0u);
}

} // namespace
} // namespace tessaron
