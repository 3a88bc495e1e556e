// Every sound parameter of a section, moved alone from its default, changes exactly the values of
// that section's reading that it should (the reading the voices, the envelopes, the LFOs and the
// sequencer make once per sub-block, each as the engine makes it): a parameter read from its
// neighbour's key, or two reads swapped, moves the wrong value and shows here, whichever way the
// values go. And every choice read gives the choice nearest to the host's value.

#include "support/ParamReadsTable.h"
#include "support/SilentProcessor.h"
#include "modulation/FakeSynth.h"
#include "engine/TheOut.h"
#include "engine/VoiceStages.h"
#include "engine/filter/FilterSection.h"
#include "engine/osc/Osc2Block.h"
#include "engine/osc/ScanGenerator.h"
#include "engine/osc/ScanSettingsShare.h"
#include "engine/osc/TheOsc.h"
#include "engine/seq/Sequencer.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/sources/ModSrcCFO.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaron
{
namespace
{

using Values = test::ReadValues;
using Row = test::ReadRow;

Values scan_values (const ScanGenerator::Settings& s)
{
    return { { "scan_x", s.scan_x },
             { "scan_y", s.scan_y },
             { "smooth_x", (float) s.smooth_x },
             { "wrap_y", (float) s.wrap_y },
             { "size", s.size },
             { "form", s.form },
             { "circle", s.circle },
             { "angle", s.angle },
             { "fm_amount01", s.fm_amount01 },
             { "fm_semi", s.fm_semi },
             { "fm_stabilize", (float) s.fm_stabilize },
             { "noise_amount", s.noise_amount },
             { "noise_density", s.noise_density },
             { "square", s.square },
             { "bio", s.bio },
             { "rose", s.rose },
             { "rose_amount", s.rose_amount },
             { "rose_shape", s.rose_shape },
             { "rose_stabilize", (float) s.rose_stabilize },
             { "rose_inharmonic", (float) s.rose_inharmonic },
             { "rot", s.rot },
             { "rot_retrig", (float) s.rot_retrig },
             { "reduce", s.reduce },
             { "reduce01", s.reduce01 },
             { "grid", (float) s.grid },
             { "sync", s.sync },
             { "pwm", s.pwm },
             { "phi", (float) s.phi },
             { "bit8", (float) s.bit8 },
             { "path_on", (float) s.path_on },
             { "path_poly", (float) s.path_poly },
             { "path_mode", (float) s.path_mode },
             { "path_rate", s.path_rate },
             { "path_scale", s.path_scale } };
}

Values osc2_values (const Osc2Block::Settings& s)
{
    return { { "on", (float) s.on },
             { "mix", s.mix },
             { "detune", s.detune },
             { "spread", s.spread },
             { "pwm", s.pwm },
             { "wave", (float) s.wave },
             { "unison", (float) s.unison },
             { "oct", s.oct },
             { "tune", s.tune },
             { "trans", s.trans },
             { "osc_tune", s.osc_tune },
             { "phi", (float) s.phi },
             { "fil_on", (float) s.fil_on },
             { "inharm_on", (float) s.inharm_on },
             { "inharm", s.inharm },
             { "inharm_fine", s.inharm_fine } };
}

Values sound_filter_values (const FilterSectionSettings& s)
{
    return { { "on", (float) s.on },
             { "inharm", s.inharm },
             { "inharm_fine", s.inharm_fine },
             { "inharm_on", (float) s.inharm_on },
             { "drive", s.drive },
             { "drive_on", (float) s.drive_on },
             { "drive_type", (float) s.drive_type },
             { "hpf_cutoff", s.hpf_cutoff },
             { "hpf_tracking", (float) s.hpf_tracking },
             { "hpf_on", (float) s.hpf_on },
             { "cut_mode", (float) s.cut_mode },
             { "notch_cutoff", s.notch_cutoff },
             { "a_on", (float) s.a_on },
             { "cutoff_a", s.cutoff_a },
             { "resonance_a", s.resonance_a },
             { "type_a", (float) s.type_a },
             { "tracking", s.tracking },
             { "cutoff_b", s.cutoff_b },
             { "resonance_b", s.resonance_b },
             { "b_on", (float) s.b_on },
             { "serial", (float) s.serial },
             { "linked", (float) s.linked },
             { "res_on", (float) s.res_on },
             { "res_trans", s.res_trans },
             { "res_reso", s.res_reso },
             { "res_amount", s.res_amount },
             { "res_gain", s.res_gain },
             { "chainsaw", s.chainsaw },
             { "chainsaw_mode", (float) s.chainsaw_mode },
             { "chainsaw_on", (float) s.chainsaw_on },
             { "drive_two", s.drive_two },
             { "drive_on_two", (float) s.drive_on_two },
             { "drive_type_two", (float) s.drive_type_two } };
}

// The filter section: one row per parameter the voices' filters read.
const std::vector<Row> filter_rows {
    { "fil_on", { "on" } },
    { "fil_inharm", { "inharm" } },
    { "fil_inharm_fine", { "inharm_fine" } },
    { "fil_inharm_on", { "inharm_on" } },
    { "fil_drive", { "drive" } },
    { "fil_drive_on", { "drive_on" } },
    { "fil_drive_type", { "drive_type" } },
    { "fil_hpf_cutoff", { "hpf_cutoff" } },
    { "fil_hpf_tracking", { "hpf_tracking" } },
    { "fil_hpf_on", { "hpf_on" } },
    { "fil_cut_mode", { "cut_mode" } },
    { "fil_notch_cutoff", { "notch_cutoff" } },
    { "fil_first_fil_on", { "a_on" } },
    { "fil_cutoff_a", { "cutoff_a" } },
    { "fil_resonance_a", { "resonance_a" } },
    { "fil_type_a", { "type_a" } },
    { "fil_tracking", { "tracking" } },
    { "fil_cutoff_b", { "cutoff_b" } },
    { "fil_resonance_b", { "resonance_b" } },
    { "fil_second_fil_on", { "b_on" } },
    { "fil_is_serial", { "serial" } },
    { "fil_is_linked", { "linked" } },
    { "fil_res_on", { "res_on" } },
    { "fil_res_trans", { "res_trans" } },
    { "fil_res_reso", { "res_reso" } },
    { "fil_res_amount", { "res_amount" } },
    { "fil_res_gain", { "res_gain" } },
    { "fil_chainsaw", { "chainsaw" } },
    { "fil_chainsaw_mode", { "chainsaw_mode" } },
    { "fil_chainsaw_on", { "chainsaw_on" } },
    { "fil_drive_two", { "drive_two" } },
    { "fil_drive_on_two", { "drive_on_two" } },
    { "fil_drive_type_two", { "drive_type_two" } },
};

Values out_values (const TheOut::Settings& s)
{
    return { { "master_gain", s.master_gain },
             { "minus_6db", (float) s.minus_6db },
             { "limiter_on", (float) s.limiter_on },
             { "out_comp", s.out_comp },
             { "out_ott", s.out_ott } };
}

// The master section.
const std::vector<Row> out_rows {
    { "master_gain", { "master_gain" } }, { "minus_6db", { "minus_6db" } }, { "limiter_on", { "limiter_on" } },
    { "out_comp", { "out_comp" } },       { "out_ott", { "out_ott" } },
};

// The scan section: one row per parameter the scanline reads, in the order of its page.
const std::vector<Row> scan_rows {
    { "scan_x", { "scan_x" } },
    { "scan_y", { "scan_y" } },
    { "smooth_x", { "smooth_x" } },
    { "wrap_y", { "wrap_y" } },
    { "scan_size", { "size" } },
    { "scan_form", { "form" } },
    { "scan_circle", { "circle" } },
    { "scan_angle", { "angle" } },
    { "scan_fm_amt", { "fm_amount01" } },
    { "scan_fm_semi", { "fm_semi" } },
    { "fm_stabilize", { "fm_stabilize" } },
    { "noise_amt", { "noise_amount" } },
    { "noise_frq", { "noise_density" } },
    { "scan_square", { "square" } },
    { "scan_bio", { "bio" } },
    { "rose", { "rose" } },
    { "rose_amt", { "rose_amount" } },
    { "rose_sq", { "rose_shape" } },
    { "rose_stabilize", { "rose_stabilize" } },
    { "rose_inharmonic", { "rose_inharmonic" } },
    { "rot", { "rot" } },
    { "rot_retrig", { "rot_retrig" } },
    { "reduce", { "reduce", "reduce01" } },
    { "crush_grid_mode", { "grid" } },
    { "osc_sync", { "sync" } },
    { "scan_pwm", { "pwm" } },
    { "osc_phi", { "phi" } },
    { "bit8_on", { "bit8" } },
    { "path_on", { "path_on" } },
    { "path_poly", { "path_poly" } },
    { "path_mode", { "path_mode" } },
    { "path_rate", { "path_rate" } },
    { "path_scale", { "path_scale" } },
};

// The secondary oscillator.
// The secondary oscillator: its mix and spread act while it is on, the inharmonicity while the
// filter section is on.
const std::vector<Row> osc2_rows {
    // Switched on, the oscillator reads its spread, which a block switched off still holds at the
    // value it started with (0.5; the parameter's default is 0).
    { "o2_on", { "on", "spread" } },
    { "o2_mix", { "mix" }, { { "o2_on", 1.0f } } },
    { "o2_detune", { "detune" } },
    { "o2_spread", { "spread" }, { { "o2_on", 1.0f } } },
    { "o2_pwm", { "pwm" } },
    { "o2_wave", { "wave" } },
    { "o2_unison", { "unison" } },
    { "o2_oct", { "oct" } },
    { "o2_tune", { "tune" } },
    { "o2_trans", { "trans" } },
    { "osc_tune", { "osc_tune" } },
    { "fil_on", { "fil_on" } },
    { "fil_inharm_on", { "inharm_on" } },
    { "fil_inharm", { "inharm" }, { { "fil_on", 1.0f } } },
    { "fil_inharm_fine", { "inharm_fine" }, { { "fil_on", 1.0f } } },
};

Values osc_values (TheOsc& osc)
{
    // The unison choice is read with the pitch, and each block reads its settings with its own
    // pitch: both are read here, whatever the unison plays. A is the centre block, B a spread one.
    osc.set_pitch (60.0f);
    osc.a.read_parameters();
    osc.b.read_parameters();
    const auto& a = osc.a.settings;
    const auto& b = osc.b.settings;
    return { { "unison", (float) osc.unison },
             { "tune_a", a.tune },
             { "pan_a", a.pan },
             { "tune_b", b.tune },
             { "pan_b", b.pan },
             { "pan_centre_b", b.pan_centre },
             { "fil_on", (float) b.fil_on },
             { "inharm_on", (float) b.inharm_on },
             { "inharm", b.inharm },
             { "inharm_fine", b.inharm_fine },
             { "blur", b.blur },
             { "contrast", b.contrast },
             { "bit8", (float) b.bit8 },
             { "sync_sine", (float) b.sync_sine } };
}

// The main oscillator blocks: the spreads move only the spread blocks, the tune and the pan all
// of them; the inharmonic shift's amounts are read while the filter section is on.
const std::vector<Row> osc_rows {
    { "unison", { "unison" } },
    { "osc_tune", { "tune_a", "tune_b" } },
    { "spread_tune", { "tune_b" } },
    { "osc_pan", { "pan_a", "pan_b", "pan_centre_b" } },
    { "spread_pan", { "pan_b" } },
    { "fil_on", { "fil_on" } },
    { "fil_inharm_on", { "inharm_on" } },
    { "fil_inharm", { "inharm" }, { { "fil_on", 1.0f } } },
    { "fil_inharm_fine", { "inharm_fine" }, { { "fil_on", 1.0f } } },
    { "wt_blur", { "blur" } },
    { "wt_contrast", { "contrast" } },
    { "bit8_on", { "bit8" } },
    { "sync_sine", { "sync_sine" } },
};

Values stage_values (VoiceStages& stages)
{
    stages.read_parameters();
    const auto& s = stages.settings;
    return { { "vibe_on", (float) s.vibe_on },
             { "vibe_mode", (float) s.vibe_mode },
             { "vibe_amt", s.vibe_amt },
             { "bite_on", (float) s.bite_on },
             { "phat_on", (float) s.phat_on } };
}

// The character stages: the vibe's mode and amount are read while the vibe is on.
const std::vector<Row> stage_rows {
    { "vibe_on", { "vibe_on" } },
    { "vibe_mode", { "vibe_mode" }, { { "vibe_on", 1.0f } } },
    { "vibe_amt", { "vibe_amt" }, { { "vibe_on", 1.0f } } },
    { "bite_on", { "bite_on" } },
    { "phat_on", { "phat_on" } },
};

Values envelope_values (const AnalogADSR& e)
{
    return { { "attack", (float) e.attack_samples },
             { "decay", (float) e.decay_samples },
             { "sustain", (float) e.sustain },
             { "release", (float) e.release_samples },
             { "attack_ratio", (float) e.attack_ratio },
             { "decay_release_ratio", (float) e.decay_release_ratio },
             { "amount", e.amount },
             { "slow", (float) e.slow } };
}

/** An envelope's rows, its ids prefix + suffix. The slow switch stretches the three times. */
std::vector<Row> envelope_rows (const std::string& prefix, const std::string& amount)
{
    return { { prefix + "A", { "attack" } },
             { prefix + "D", { "decay" } },
             { prefix + "S", { "sustain" } },
             { prefix + "R", { "release" } },
             { prefix + "ratio_a", { "attack_ratio" } },
             { prefix + "ratio_dr", { "decay_release_ratio" } },
             { prefix + amount, { "amount" } },
             { prefix + "slow_adr", { "slow", "attack", "decay", "release" } } };
}

Values lfo_values (ModSrcCFO& lfo)
{
    auto& phasor = *lfo.phasor;
    const double rate = 48000.0;
    phasor.set_sample_rate (rate);
    const auto& global = phasor.get_slot (LFOPhasor::global_slot);

    // A quarter of a cycle in, a note starts: the phase it restarts from.
    phasor.reset_global_phase();
    phasor.process_global (0);
    const double per_sample = global.increment;
    phasor.process_global ((int) (0.25 / per_sample));
    phasor.start_voice (0);
    const double restart = phasor.phase (0);
    // One and a half cycles on: whether the phase stopped at the end.
    phasor.reset_global_phase();
    phasor.process_global ((int) (1.5 / per_sample));
    const bool held = phasor.get_slot (phasor.slot_of (0)).phase == 1.0;
    phasor.stop_voice (0);

    return { { "bpm", (float) phasor.rate.get_bpm() },
             { "hz", (float) phasor.rate.get_hz (-1) },
             { "poly", (float) phasor.is_polyphonic() },
             { "restart", (float) restart },
             { "held", (float) held },
             { "bipolar", (float) lfo.is_bipolar() } };
}

// The LFO: the tempo counts while it runs on its own tempo, the host's (120) while synced; the
// tempo is moved away from 120 for the sync switch to show.
std::vector<Row> lfo_rows (int n)
{
    const std::string p = "cfo" + std::to_string (n) + "_";
    return { { p + "BPM", { "bpm", "hz" } },
             { p + "RATE", { "hz" } },
             { p + "SYNC", { "bpm", "hz" }, { { p + "BPM", 0.9f } }, -1.0f, { { "bpm", 120.0f } } },
             { p + "POLY", { "poly" } },
             { p + "RETRIG", { "restart" } },
             { p + "LOOPS", { "held" } },
             { p + "BIPOLAR", { "bipolar" } } };
}

Values sequencer_values (Sequencer& seq)
{
    Values v { { "on", (float) seq.is_on() },
               { "retrig_mode", (float) seq.get_retrig_mode() },
               { "synced", (float) seq.is_synced() },
               { "bpm", (float) seq.get_bpm() },
               { "step_length", (float) seq.get_step_length() },
               { "steps", (float) seq.get_step_count() } };
    for (int lane = 0; lane < Sequencer::num_lanes; ++lane)
        v.push_back ({ "length" + std::to_string (lane), (float) seq.get_lane_length (lane) });
    // The order the first six counters of a lane of four steps play in, as one number.
    float order = 0.0f;
    for (int counter = 0; counter < 6; ++counter)
        order = order * 4.0f + (float) seq.step_index (counter, 4);
    v.push_back ({ "order", order });
    for (int step = 0; step < Sequencer::max_steps; ++step)
    {
        const auto k = std::to_string (step + 1);
        v.push_back ({ "trans" + k, (float) seq.get_transpose (step) });
        v.push_back ({ "dura" + k, seq.get_duration (step) });
        v.push_back ({ "prob" + k, seq.get_probability (step) });
        v.push_back ({ "on" + k, (float) seq.get_step_on (step) });
        v.push_back ({ "velo" + k, seq.get_velocity (step) });
    }
    return v;
}

// The sequencer's settings, and each lane's sixteen steps: step k's parameters move step k's
// values. The step length is the step's duration times the tuplet's factor: their rows say
// which (1/2 moved from 1/16; dotted 1/16).
std::vector<Row> sequencer_rows()
{
    std::vector<Row> rows {
        { "seq_on", { "on" } },
        { "seq_retrig_mode", { "retrig_mode" } },
        { "seq_sync_bpm", { "synced" } },
        { "seq_bpm", { "bpm" } },
        { "seq_tuplet_type", { "step_length" }, {}, 0.5f, { { "step_length", 0.0625f * 1.5f } } },
        { "seq_step_dur", { "step_length" }, {}, 0.2f, { { "step_length", 0.5f } } },
        { "seq_direction", { "order" } },
        { "seq_seq_size_step", { "steps" } },
        { "seq_mod_size_transpose", { "length0" } },
        { "seq_mod_size_duration", { "length1" } },
        { "seq_mod_size_probability", { "length2" } },
        { "seq_mod_size_velocity", { "length4" } },
    };
    for (const char* lane : { "trans", "dura", "prob", "on", "velo" })
        for (int step = 1; step <= Sequencer::max_steps; ++step)
        {
            const auto k = std::to_string (step);
            rows.push_back ({ std::string ("seq_") + lane + k, { lane + k } });
        }
    return rows;
}

class SoundParamReads : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }

    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    test::FakeSynth synth { 24, &registry };

    template <class Make>
    void check (const std::vector<Row>& rows, Make make)
    {
        test::check_reading_rows (registry, rows, make);
    }

    template <class Make>
    void check_choice (const std::string& id, const std::string& name, int count, bool nearest, Make make)
    {
        test::check_choice_reads (state, id, name, count, nearest, make);
    }

    /** A block of voice 0 reading through the synthesiser's shared reading, as the voices do. */
    template <class Block, class Share, class Lister>
    auto block_reading (Lister list)
    {
        return [this, list] {
            auto share = std::make_shared<Share> (&registry);
            auto block = std::make_shared<Block> (&registry, 0);
            block->set_share (share.get());
            return std::function<Values()> ([share, block, list] {
                share->next_sub_block();
                block->read_parameters();
                return list (block->settings);
            });
        };
    }
};

} // namespace

TEST_F (SoundParamReads, EachScanParameterMovesItsOwnValue)
{
    check (scan_rows, block_reading<ScanGenerator, ScanSettingsShare> (scan_values));
}

TEST_F (SoundParamReads, EachSecondOscillatorParameterMovesItsOwnValue)
{
    check (osc2_rows, block_reading<Osc2Block, Osc2SettingsShare> (osc2_values));
}

TEST_F (SoundParamReads, EachMasterSectionParameterMovesItsOwnValue)
{
    check (out_rows, [this] {
        auto out = std::make_shared<TheOut> (&registry);
        return std::function<Values()> ([out] {
            out->read_parameters();
            return out_values (out->settings);
        });
    });
}

TEST_F (SoundParamReads, EachFilterParameterMovesItsOwnValue)
{
    check (filter_rows, [this] {
        auto share = std::make_shared<FilterSettingsShare> (&registry);
        return std::function<Values()> ([share] {
            share->next_sub_block();
            FilterSectionSettings settings;
            EXPECT_TRUE (share->read (0, settings));
            return sound_filter_values (settings);
        });
    });
}

TEST_F (SoundParamReads, EachMainOscillatorParameterMovesItsOwnValue)
{
    check (osc_rows, [this] {
        auto slot = std::make_shared<WavetableSlot>();
        auto osc = std::make_shared<TheOsc> (&registry, 0, slot.get());
        return std::function<Values()> ([slot, osc] { return osc_values (*osc); });
    });
}

TEST_F (SoundParamReads, EachCharacterStageParameterMovesItsOwnValue)
{
    check (stage_rows, [this] {
        auto stages = std::make_shared<VoiceStages> (&registry);
        return std::function<Values()> ([stages] { return stage_values (*stages); });
    });
}

TEST_F (SoundParamReads, EachEnvelopeParameterMovesItsOwnValue)
{
    // The main envelope, and the numbered ones, each from its own parameter set.
    auto reading = [this] (auto make_source) {
        return [this, make_source] {
            auto source = make_source();
            auto env = std::make_shared<AnalogADSR>();
            env->sample_rate = 48000.0;
            return std::function<Values()> ([source, env] {
                source->params.next_piece();
                source->params.apply (*env, 0, kSubBlockSize);
                return envelope_values (*env);
            });
        };
    };
    {
        SCOPED_TRACE ("main envelope");
        check (envelope_rows ("z00_main_adsr_", "amt"),
               reading ([this] { return std::make_shared<ModSrcMainADSR> (juce::ValueTree ("MAIN_ADSR"), "MAIN", &synth); }));
    }
    for (int n = 1; n <= 5; ++n)
    {
        SCOPED_TRACE ("envelope " + std::to_string (n));
        check (envelope_rows ("z01_ADSR_0" + std::to_string (n) + "_", "adsr_amt"), reading ([this, n] {
                   juce::ValueTree tree ("ADSR");
                   tree.setProperty (ids::MOD_SRC_INDEX, n, nullptr);
                   return std::make_shared<ModSrcADSR> (tree, "ADSR_" + juce::String (n), &synth);
               }));
    }
}

TEST_F (SoundParamReads, EachLfoParameterMovesItsOwnValue)
{
    for (int n = 1; n <= 5; ++n)
    {
        SCOPED_TRACE ("LFO " + std::to_string (n));
        check (lfo_rows (n), [this, n] {
            juce::ValueTree tree ("CFO");
            tree.setProperty (ids::MOD_SRC_INDEX, n, nullptr);
            auto lfo = std::make_shared<ModSrcCFO> (tree, "CFO_" + juce::String (n), &synth);
            return std::function<Values()> ([lfo] { return lfo_values (*lfo); });
        });
    }
}

TEST_F (SoundParamReads, EachSequencerParameterMovesItsOwnValue)
{
    check (sequencer_rows(), [this] {
        auto seq = std::make_shared<Sequencer> (nullptr, registry);
        return std::function<Values()> ([seq] { return sequencer_values (*seq); });
    });
}

// The oscillator's unison, the path mode and the vibe mode play the choice at or below a host's
// value; the sequencer's retrigger mode and step count the nearest.
TEST_F (SoundParamReads, EachChoiceReadsItsChoiceForTheHostsValue)
{
    check_choice ("unison", "unison", 3, false, [this] {
        auto slot = std::make_shared<WavetableSlot>();
        auto osc = std::make_shared<TheOsc> (&registry, 0, slot.get());
        return std::function<Values()> ([slot, osc] { return osc_values (*osc); });
    });
    check_choice ("path_mode", "path_mode", 3, false, block_reading<ScanGenerator, ScanSettingsShare> (scan_values));
    registry.get_param ("vibe_on")->set_value01 (1.0f);
    check_choice ("vibe_mode", "vibe_mode", 4, false, [this] {
        auto stages = std::make_shared<VoiceStages> (&registry);
        return std::function<Values()> ([stages] { return stage_values (*stages); });
    });
    registry.get_param ("vibe_on")->set_value01 (0.0f);
    auto sequencer = [this] {
        auto seq = std::make_shared<Sequencer> (nullptr, registry);
        return std::function<Values()> ([seq] { return sequencer_values (*seq); });
    };
    check_choice ("seq_retrig_mode", "retrig_mode", 4, true, sequencer);
    check_choice ("seq_seq_size_step", "steps", 16, true, [&] {
        // The step count is the choice's text: "16" down to "1".
        auto read = sequencer();
        return std::function<Values()> ([read] {
            auto v = read();
            for (auto& [n, x] : v)
                if (n == "steps")
                    x = 16.0f - x;
            return v;
        });
    });
}

} // namespace tessaron
