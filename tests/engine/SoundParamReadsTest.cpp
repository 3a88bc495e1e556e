// Every sound parameter of a section, moved alone from its default, changes exactly the values of
// that section's reading that it should (the reading the voices make once per sub-block, through
// the synthesiser's shared reading): a parameter read from its neighbour's key, or two reads
// swapped, moves the wrong value and shows here, whichever way the values go.

#include "support/SilentProcessor.h"
#include "engine/TheOut.h"
#include "engine/filter/FilterSection.h"
#include "engine/osc/Osc2Block.h"
#include "engine/osc/ScanGenerator.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"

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

using Values = std::vector<std::pair<std::string, float>>;

struct Row
{
    const char* id;
    std::set<std::string> moves;   // the values of the reading that the parameter moves
    Values setting {};             // other parameters (normalised) that the parameter needs to act
    float to01 = -1.0f;            // where it is moved to (normalised); else well away from its default
};

Values scan_values (const ScanGenerator::Settings& s)
{
    return { { "scan_x", s.scan_x }, { "scan_y", s.scan_y }, { "smooth_x", (float) s.smooth_x }, { "wrap_y", (float) s.wrap_y },
             { "size", s.size }, { "form", s.form }, { "circle", s.circle }, { "angle", s.angle },
             { "fm_amount01", s.fm_amount01 }, { "fm_semi", s.fm_semi }, { "fm_stabilize", (float) s.fm_stabilize },
             { "noise_amount", s.noise_amount }, { "noise_density", s.noise_density }, { "square", s.square }, { "bio", s.bio },
             { "rose", s.rose }, { "rose_amount", s.rose_amount }, { "rose_shape", s.rose_shape },
             { "rose_stabilize", (float) s.rose_stabilize }, { "rose_inharmonic", (float) s.rose_inharmonic },
             { "rot", s.rot }, { "rot_retrig", (float) s.rot_retrig }, { "reduce", s.reduce }, { "reduce01", s.reduce01 },
             { "grid", (float) s.grid }, { "sync", s.sync }, { "pwm", s.pwm }, { "phi", (float) s.phi }, { "bit8", (float) s.bit8 },
             { "path_on", (float) s.path_on }, { "path_poly", (float) s.path_poly }, { "path_mode", (float) s.path_mode },
             { "path_rate", s.path_rate }, { "path_scale", s.path_scale } };
}

Values osc2_values (const Osc2Block::Settings& s)
{
    return { { "on", (float) s.on }, { "mix", s.mix }, { "detune", s.detune }, { "spread", s.spread }, { "pwm", s.pwm },
             { "wave", (float) s.wave }, { "unison", (float) s.unison }, { "oct", s.oct }, { "tune", s.tune },
             { "trans", s.trans }, { "osc_tune", s.osc_tune }, { "phi", (float) s.phi }, { "fil_on", (float) s.fil_on },
             { "inharm_on", (float) s.inharm_on }, { "inharm", s.inharm }, { "inharm_fine", s.inharm_fine } };
}

Values filter_values (const FilterSectionSettings& s)
{
    return { { "on", (float) s.on }, { "inharm", s.inharm }, { "inharm_fine", s.inharm_fine }, { "inharm_on", (float) s.inharm_on },
             { "drive", s.drive }, { "drive_on", (float) s.drive_on }, { "drive_type", (float) s.drive_type },
             { "hpf_cutoff", s.hpf_cutoff }, { "hpf_tracking", (float) s.hpf_tracking }, { "hpf_on", (float) s.hpf_on },
             { "cut_mode", (float) s.cut_mode }, { "notch_cutoff", s.notch_cutoff }, { "a_on", (float) s.a_on },
             { "cutoff_a", s.cutoff_a }, { "resonance_a", s.resonance_a }, { "type_a", (float) s.type_a },
             { "tracking", s.tracking }, { "cutoff_b", s.cutoff_b }, { "resonance_b", s.resonance_b },
             { "b_on", (float) s.b_on }, { "serial", (float) s.serial }, { "linked", (float) s.linked },
             { "res_on", (float) s.res_on }, { "res_trans", s.res_trans }, { "res_reso", s.res_reso },
             { "res_amount", s.res_amount }, { "res_gain", s.res_gain }, { "chainsaw", s.chainsaw },
             { "chainsaw_mode", (float) s.chainsaw_mode }, { "chainsaw_on", (float) s.chainsaw_on },
             { "drive_two", s.drive_two }, { "drive_on_two", (float) s.drive_on_two }, { "drive_type_two", (float) s.drive_type_two } };
}

// The filter section: one row per parameter the voices' filters read.
const std::vector<Row> filter_rows {
    { "fil_on", { "on" } },                     { "fil_inharm", { "inharm" } },           { "fil_inharm_fine", { "inharm_fine" } },
    { "fil_inharm_on", { "inharm_on" } },       { "fil_drive", { "drive" } },             { "fil_drive_on", { "drive_on" } },
    { "fil_drive_type", { "drive_type" } },     { "fil_hpf_cutoff", { "hpf_cutoff" } },   { "fil_hpf_tracking", { "hpf_tracking" } },
    { "fil_hpf_on", { "hpf_on" } },             { "fil_cut_mode", { "cut_mode" } },       { "fil_notch_cutoff", { "notch_cutoff" } },
    { "fil_first_fil_on", { "a_on" } },         { "fil_cutoff_a", { "cutoff_a" } },       { "fil_resonance_a", { "resonance_a" } },
    { "fil_type_a", { "type_a" } },             { "fil_tracking", { "tracking" } },       { "fil_cutoff_b", { "cutoff_b" } },
    { "fil_resonance_b", { "resonance_b" } },   { "fil_second_fil_on", { "b_on" } },      { "fil_is_serial", { "serial" } },
    { "fil_is_linked", { "linked" } },          { "fil_res_on", { "res_on" } },           { "fil_res_trans", { "res_trans" } },
    { "fil_res_reso", { "res_reso" } },         { "fil_res_amount", { "res_amount" } },   { "fil_res_gain", { "res_gain" } },
    { "fil_chainsaw", { "chainsaw" } },         { "fil_chainsaw_mode", { "chainsaw_mode" } }, { "fil_chainsaw_on", { "chainsaw_on" } },
    { "fil_drive_two", { "drive_two" } },       { "fil_drive_on_two", { "drive_on_two" } }, { "fil_drive_type_two", { "drive_type_two" } },
};

Values out_values (const TheOut::Settings& s)
{
    return { { "master_gain", s.master_gain }, { "minus_6db", (float) s.minus_6db }, { "limiter_on", (float) s.limiter_on },
             { "out_comp", s.out_comp }, { "out_ott", s.out_ott } };
}

// The master section.
const std::vector<Row> out_rows {
    { "master_gain", { "master_gain" } }, { "minus_6db", { "minus_6db" } }, { "limiter_on", { "limiter_on" } },
    { "out_comp", { "out_comp" } },       { "out_ott", { "out_ott" } },
};

// The scan section: one row per parameter the scanline reads, in the order of its page.
const std::vector<Row> scan_rows {
    { "scan_x", { "scan_x" } },           { "scan_y", { "scan_y" } },             { "smooth_x", { "smooth_x" } },
    { "wrap_y", { "wrap_y" } },           { "scan_size", { "size" } },            { "scan_form", { "form" } },
    { "scan_circle", { "circle" } },      { "scan_angle", { "angle" } },          { "scan_fm_amt", { "fm_amount01" } },
    { "scan_fm_semi", { "fm_semi" } },    { "fm_stabilize", { "fm_stabilize" } }, { "noise_amt", { "noise_amount" } },
    { "noise_frq", { "noise_density" } }, { "scan_square", { "square" } },        { "scan_bio", { "bio" } },
    { "rose", { "rose" } },               { "rose_amt", { "rose_amount" } },      { "rose_sq", { "rose_shape" } },
    { "rose_stabilize", { "rose_stabilize" } }, { "rose_inharmonic", { "rose_inharmonic" } },
    { "rot", { "rot" } },                 { "rot_retrig", { "rot_retrig" } },     { "reduce", { "reduce", "reduce01" } },
    { "crush_grid_mode", { "grid" } },    { "osc_sync", { "sync" } },             { "scan_pwm", { "pwm" } },
    { "osc_phi", { "phi" } },             { "bit8_on", { "bit8" } },              { "path_on", { "path_on" } },
    { "path_poly", { "path_poly" } },     { "path_mode", { "path_mode" } },       { "path_rate", { "path_rate" } },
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

class SoundParamReads : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }

    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };

    /** A normalised value well away from the parameter's default (its other end for a switch). */
    float moved01 (const char* id)
    {
        const float d = registry.get_param (id)->value->get_default_value01();
        return d < 0.5f ? juce::jmin (1.0f, d + 0.6f) : juce::jmax (0.0f, d - 0.6f);
    }

    /** Each row's parameter moved alone in its setting, read by a reading of its own (make gives
        one: a function that reads the next sub-block): the values it changed must be the row's
        own, and its reading must differ from the row's before it. */
    template <class Make>
    void check (const std::vector<Row>& rows, Make make)
    {
        std::vector<Values> moved;
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.id);
            auto param = registry.get_param (row.id);
            ASSERT_NE (param, nullptr);

            // A reading of its own for each row: a block keeps some values while they do not act.
            auto read = make();

            for (const auto& [id, value01] : row.setting)
                registry.get_param (id)->set_value01 (value01);
            const auto before = read();
            param->set_value01 (row.to01 >= 0.0f ? row.to01 : moved01 (row.id));
            const auto after = read();

            param->set_value01 (param->value->get_default_value01());
            for (const auto& [id, value01] : row.setting)
                registry.get_param (id)->set_value01 (registry.get_param (id)->value->get_default_value01());

            std::set<std::string> changed;
            for (size_t i = 0; i < after.size(); ++i)
                if (after[i].second != before[i].second)
                    changed.insert (after[i].first);
            EXPECT_EQ (changed, row.moves);

            if (! moved.empty())
            {
                EXPECT_NE (after, moved.back()) << "the same reading as the row before";
            }
            moved.push_back (after);
        }
    }

    /** A block of voice 0 reading through the synthesiser's shared reading, as the voices do. */
    template <class Block, class Share, class Lister>
    auto block_reading (Lister list)
    {
        return [this, list]
        {
            auto share = std::make_shared<Share> (&registry);
            auto block = std::make_shared<Block> (&registry, 0);
            block->set_share (share.get());
            return std::function<Values()> ([share, block, list]
            {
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
    check (out_rows, [this]
    {
        auto out = std::make_shared<TheOut> (&registry);
        return std::function<Values()> ([out]
        {
            out->read_parameters();
            return out_values (out->settings);
        });
    });
}

TEST_F (SoundParamReads, EachFilterParameterMovesItsOwnValue)
{
    check (filter_rows, [this]
    {
        auto share = std::make_shared<FilterSettingsShare> (&registry);
        return std::function<Values()> ([share]
        {
            share->next_sub_block();
            FilterSectionSettings settings;
            EXPECT_TRUE (share->read (0, settings));
            return filter_values (settings);
        });
    });
}

} // namespace tessaron
