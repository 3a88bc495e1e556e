#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "model/TheModel.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** An instance prepared to play at 48 kHz, driven sub-block by sub-block. */
struct SourcesModel : ::testing::Test
{
    SourcesModel()
    {
        processor.setPlayConfigDetails (0, 2, 48000.0, 32);
        processor.prepareToPlay (48000.0, 32);
        test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms);
        // The start patch's own modulations would add to the ones under test.
        model().modulation_registry->remove_all_modulations();
    }

    TheModel& model() { return *processor.model; }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return model().get_param (id); }
    std::shared_ptr<IModSrc> source (const juce::String& id) { return model().mod_src_provider->get_mod_src (id); }

    void process (std::initializer_list<juce::MidiMessage> events = {}, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& e : events)
                    midi.addEvent (e, 0);
            model().process (midi, 32);
        }
    }

    /** The modulation of a destination from one source, the only one on it. */
    void modulate (const juce::String& src, const juce::String& dst, float depth)
    {
        model().modulation_registry->add_modulation (src, dst, depth);
        ASSERT_TRUE (param (dst)->has_modulation());
    }

    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    TheProcessor processor;
};

} // namespace

TEST_F (SourcesModel, EveryStateHoldsTheNumberedSourcesBuiltFromTheirKinds)
{
    struct Expected
    {
        const char* id;
        const char* type_name;
        int index;
    };

    for (const auto& e : { Expected { "EXP_1", "EXP", 1 }, Expected { "EXP_3", "EXP", 3 }, Expected { "MAC_2", "MACRO", 2 },
                           Expected { "UNI_1", "UNI", 1 }, Expected { "UNI_5", "UNI", 5 } })
    {
        const auto s = source (e.id);
        ASSERT_NE (s, nullptr) << e.id;
        EXPECT_EQ (s->get_type_name(), e.type_name);
        EXPECT_EQ (s->index, e.index);
        ASSERT_NE (s->pause_param, nullptr) << e.id;
        EXPECT_EQ (s->pause_param->def.id, "z11_" + juce::String (e.id) + "_pause");
    }

    for (const auto& s : *model().mod_src_provider->get_sources())
    {
        if (s->get_type_name() == "MAIN_ADSR")
        {
            ASSERT_NE (s->pause_param, nullptr);
            EXPECT_EQ (s->pause_param->def.id, "z11_MAIN_ADSR_pause");
        }
    }

    // The setup chooses what the expression slots follow.
    auto exp3 = std::dynamic_pointer_cast<ModSrcExp> (source ("EXP_3"));
    ASSERT_NE (exp3, nullptr);
    EXPECT_EQ (exp3->get_kind(), midi_pressure);
    model().setup->E3Mode.set (midi_glide);
    EXPECT_EQ (exp3->get_kind(), midi_glide);
    EXPECT_TRUE (exp3->is_bipolar());
}

TEST_F (SourcesModel, MacroDrivesItsDestinationAndItsPauseSwitchStopsIt)
{
    modulate ("MAC_1", "fil_cutoff_a", 0.5f);
    param ("mac1")->set_value01 (0.8f);
    process();
    EXPECT_FLOAT_EQ (param ("fil_cutoff_a")->offsets.mono.load(), 0.4f);

    // Paused through its host parameter, with no editor open.
    param ("z11_MAC_1_pause")->set_value01 (1.0f);
    process();
    EXPECT_FLOAT_EQ (source ("MAC_1")->get_value(), 0.0f);
    EXPECT_FLOAT_EQ (param ("fil_cutoff_a")->offsets.mono.load(), 0.0f);

    param ("z11_MAC_1_pause")->set_value01 (0.0f);
    process();
    EXPECT_FLOAT_EQ (param ("fil_cutoff_a")->offsets.mono.load(), 0.4f);
}

TEST_F (SourcesModel, ModulationWheelReachesTheSecondExpressionSlotsDestination)
{
    modulate ("EXP_2", "fil_cutoff_a", 1.0f);
    process ({ juce::MidiMessage::controllerEvent (1, 1, 0) }, 2);
    const float low = source ("EXP_2")->get_value();
    EXPECT_FLOAT_EQ (param ("fil_cutoff_a")->offsets.mono.load(), low);

    // On another channel: the controller's channel does not matter.
    process ({ juce::MidiMessage::controllerEvent (5, 1, 127) }, 2);
    const float high = source ("EXP_2")->get_value();
    EXPECT_GT (high, low + 0.5f) << "the value runs through the slot's shaping strip";
    EXPECT_FLOAT_EQ (param ("fil_cutoff_a")->offsets.mono.load(), high);
}

TEST_F (SourcesModel, UniversalKeyboardSlotGivesEachVoiceItsKey)
{
    param ("uni2_type")->set_choice_index (ModSrcUniversal::kind_kbd);
    param ("mono_mode")->set_value01 (0.0f);
    param ("z11_UNI_2_pause")->set_value01 (0.0f);
    model()
        .mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_2")
        .setProperty (ids::UNI_KBD_CURVE, LinearCurveData::make_default().to_var(), nullptr);
    modulate ("UNI_2", "fil_cutoff_a", 1.0f);

    process ({ juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 96, (juce::uint8) 100) }, 2);

    auto uni = std::dynamic_pointer_cast<ModSrcUniversal> (source ("UNI_2"));
    ASSERT_NE (uni, nullptr);
    EXPECT_EQ (uni->get_active_type(), ModSrcUniversal::kind_kbd);

    // Two voices, each with the offset of its own key.
    std::vector<float> offsets;
    auto& synth = *model().synth;
    for (int v = 0; v < synth.get_voice_count(); ++v)
        if (synth.is_voice_active (v))
            offsets.push_back (param ("fil_cutoff_a")->offsets.get_voice_offset (v));
    ASSERT_EQ (offsets.size(), 2u);
    std::sort (offsets.begin(), offsets.end());
    // The identity curve's table entries under the keys' centres 21.5 / 71 and 56.5 / 71.
    EXPECT_NEAR (offsets[0], 38.0f / 127.0f, 1e-5f);
    EXPECT_NEAR (offsets[1], 101.0f / 127.0f, 1e-5f);
}

TEST_F (SourcesModel, CorruptNumberedSourcesLoadAndPlay)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    auto strip = tree.getChildWithName (ids::PARTS).getChildWithName ("mod_strip");
    ASSERT_TRUE (strip.isValid());

    // Slots without index (one too many), with a text index, without any curve or kind.
    for (const auto& type : { ids::UNI, ids::EXP, ids::MAC })
    {
        juce::ValueTree extra (type);
        extra.setProperty (ids::object_id, "stray_" + type.toString(), nullptr);
        strip.appendChild (extra, nullptr);
    }
    auto uni3 = strip.getChildWithProperty (ids::object_id, "UNI_3");
    ASSERT_TRUE (uni3.isValid());
    for (const auto& property : { ids::MIDI_SRC, ids::CC_NUM, ids::UNI_MIDI_CURVE, ids::UNI_FUN_CURVE, ids::LINEAR_CURVE })
        uni3.removeProperty (property, nullptr);
    uni3.setProperty (ids::UNI_KBD_CURVE, "not a curve", nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    processor.setStateInformation (stream.getData(), (int) stream.getDataSize());
    test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms);

    std::map<juce::String, int> counts;
    for (const auto& s : *model().mod_src_provider->get_sources())
        ++counts[s->get_type_name()];
    EXPECT_EQ (counts["UNI"], 5);
    EXPECT_EQ (counts["EXP"], 3);
    EXPECT_EQ (counts["MACRO"], 3);

    const auto live_uni3 = model().mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_3");
    EXPECT_EQ ((int) live_uni3[ids::MIDI_SRC], 1);
    EXPECT_TRUE (live_uni3.hasProperty (ids::UNI_FUN_CURVE));

    for (int kind = 0; kind < ModSrcUniversal::num_kinds; ++kind)
    {
        param ("uni3_type")->set_choice_index (kind);
        process ({ juce::MidiMessage::noteOn (1, 60 + kind, (juce::uint8) 90) }, 4);
        for (int v = 0; v < 24; ++v)
            ASSERT_TRUE (std::isfinite (source ("UNI_3")->get_voice_value (v)));
    }
    for (int ch = 0; ch < 2; ++ch)
        for (float x : (ch == 0 ? model().output_left : model().output_right))
            ASSERT_TRUE (std::isfinite (x));
}

TEST_F (SourcesModel, UniversalSlotPlaysItsLfoAndRandomKinds)
{
    // The slot's type takes effect at the next voice start; its value is sampled once a
    // sub-block over two seconds, long enough for a whole cycle at the default rate.
    struct Case
    {
        int kind;
        const char* name;
    };
    for (const auto c : { Case { ModSrcUniversal::kind_lfo, "LFO" }, Case { ModSrcUniversal::kind_rnd, "RND" } })
    {
        SCOPED_TRACE (c.name);
        param ("uni3_type")->set_choice_index (c.kind);
        param ("uni3_amt")->set_value01 (1.0f);
        param ("z11_UNI_3_pause")->set_value01 (0.0f);
        process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });

        auto uni = std::dynamic_pointer_cast<ModSrcUniversal> (source ("UNI_3"));
        ASSERT_NE (uni, nullptr);
        EXPECT_EQ (uni->get_active_type(), c.kind);
        // A generator seeded at random can draw values close together for two seconds.
        if (auto* random = dynamic_cast<ModSrcRandom2*> (uni->get_part (c.kind)))
            random->random.setSeed (7);

        float low = 1e9f, high = -1e9f;
        for (int b = 0; b < 3000; ++b)
        {
            process();
            const float v = uni->get_value();
            ASSERT_TRUE (std::isfinite (v));
            low = std::min (low, v);
            high = std::max (high, v);
        }
        EXPECT_GT (high - low, 0.2f) << "the slot's value never moved";
        process ({ juce::MidiMessage::noteOff (1, 60) }, 10);
    }
}

namespace
{

/** A point of a per-voice envelope's curve over a held note: from `at` seconds the voice's
    offset lies within [low, high]. */
struct CurvePoint
{
    double at;
    float low, high;
};

} // namespace

// A universal slot's envelope moves each voice's modulation on over the whole held note, cell by
// cell: it rises through its 0.1 s attack, falls through its decay and holds its sustain of a half
// for as long as the key is held.
TEST_F (SourcesModel, AVoicesEnvelopeFollowsItsCurveOverAHeldNote)
{
    param ("uni2_type")->set_choice_index (ModSrcUniversal::kind_env);
    param ("mono_mode")->set_value01 (0.0f);
    param ("z11_UNI_2_pause")->set_value01 (0.0f);
    param ("z01_ADSR_02_A")->set_value (0.1f);
    param ("z01_ADSR_02_D")->set_value (0.2f);
    param ("z01_ADSR_02_S")->set_value (0.5f);
    modulate ("UNI_2", "fil_cutoff_a", 1.0f);

    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    auto& synth = *model().synth;
    int voice = -1;
    for (int v = 0; v < synth.get_voice_count(); ++v)
        if (synth.is_voice_active (v))
            voice = v;
    ASSERT_GE (voice, 0);

    // The voice's offset after each cell, one second of the held note.
    std::vector<float> curve;
    for (int cell = 1; cell < 1500; ++cell)
    {
        process();
        curve.push_back (param ("fil_cutoff_a")->offsets.get_voice_offset (voice));
    }
    const auto at = [&curve] (double seconds) { return curve[(size_t) std::lround (seconds * 48000.0 / 32.0) - 1]; };

    for (const auto& p : { CurvePoint { 0.01, 0.02f, 0.3f }, CurvePoint { 0.05, 0.2f, 0.8f }, CurvePoint { 0.1, 0.9f, 1.0f },
                           CurvePoint { 0.2, 0.5f, 0.9f }, CurvePoint { 0.6, 0.48f, 0.52f }, CurvePoint { 0.99, 0.49f, 0.51f } })
    {
        EXPECT_GE (at (p.at), p.low) << "at " << p.at << " s";
        EXPECT_LE (at (p.at), p.high) << "at " << p.at << " s";
    }
    // The attack rises cell by cell (to 0.09 s), the decay falls (from 0.12 s to 0.3 s).
    for (size_t cell = 8; cell < 135; ++cell)
        ASSERT_GT (curve[cell + 1], curve[cell]) << "cell " << cell;
    for (size_t cell = 180; cell < 450; ++cell)
        ASSERT_LE (curve[cell + 1], curve[cell]) << "cell " << cell;
}
