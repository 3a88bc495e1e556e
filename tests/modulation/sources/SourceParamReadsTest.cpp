// The modulation sources' parameters in the table of readings: the macros, the random, function
// and MIDI sources, the universal slots' type and amount, and the pause switches, each moved alone,
// move exactly their own value of what the sources read in a sub-block. And the two choices the
// sources read (the universal slot's type, the random source's trigger) give the choice at or below
// a host's value.

#include "modulation/ClockedSourceFixture.h"
#include "support/ParamReadsTable.h"

#include "modulation/sources/ModSrcMacro.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "modulation/sources/ModSrcUniversal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaron::test
{
namespace
{

constexpr int source_read_slots = 5;

std::string source_read_id (const char* prefix, int n, const char* suffix)
{
    return prefix + std::to_string (n) + suffix;
}

/** Voice 0's rise and fall times, as its last read left them. */
void add_source_slew_times (ReadValues& v, const std::string& name, const ModSrcOutput& output)
{
    const auto* slew = output.get_slew();
    const int slot = 0;
    v.push_back ({ name + "_rise", slew->rise_ms (slot) });
    v.push_back ({ name + "_fall", slew->fall_ms (slot) });
}

} // namespace

class SourceParamReads : public ClockedSourceFixture
{
protected:
    template <class Make>
    void check (const std::vector<ReadRow>& rows, Make make)
    {
        check_reading_rows (*params, rows, make);
    }

    /** A reading over sources made anew for each row, each read by `read`. */
    template <class Source, class Create, class Read>
    auto reading (int count, Create create, Read read)
    {
        return [count, create, read] {
            auto sources = std::make_shared<std::vector<std::shared_ptr<Source>>>();
            for (int n = 1; n <= count; ++n)
                sources->push_back (create (n));
            return std::function<ReadValues()> ([sources, read] {
                ReadValues v;
                for (auto& s : *sources)
                    read (*s, v);
                return v;
            });
        };
    }

    std::function<std::shared_ptr<ModSrcRandom2> (int)> random_source = [this] (int n) {
        return std::make_shared<ModSrcRandom2> (numbered_tree ("RND", n), "RND_" + juce::String (n), &synth);
    };

    static void read_random (ModSrcRandom2& s, ReadValues& v)
    {
        // One global sub-block (the input and the times are followed while the source runs globally).
        s.process_global (block);
        const auto name = "rnd" + std::to_string (s.index);
        const int global = ModSrcRandom2::global_slot;
        v.push_back ({ name + "_trigger", (float) s.get_trigger() });
        v.push_back ({ name + "_input", s.last_input[(size_t) global] });
        v.push_back ({ name + "_rise", s.followers.attack_ms (global) });
        v.push_back ({ name + "_fall", s.followers.release_ms (global) });
        v.push_back ({ name + "_bpm", (float) s.phasor->rate.get_bpm() });
        v.push_back ({ name + "_hz", (float) s.phasor->rate.get_hz (-1) });
        v.push_back ({ name + "_poly", (float) s.phasor->is_polyphonic() });
        v.push_back ({ name + "_bipolar", (float) s.is_bipolar() });
    }

    std::function<std::shared_ptr<ModSrcUniversal> (int)> universal_source = [this] (int n) {
        auto tree = make_default_universal_tree();
        tree.setProperty (ids::MOD_SRC_INDEX, n, nullptr);
        return std::make_shared<ModSrcUniversal> (tree, "UNI_" + juce::String (n), &synth);
    };

    static void read_universal (ModSrcUniversal& s, ReadValues& v)
    {
        s.update_type();
        const auto name = "uni" + std::to_string (s.index);
        v.push_back ({ name + "_type", (float) s.get_active_type() });
        // A value of 0.4 scaled by the amount (the active part, the still LFO, is unipolar).
        v.push_back ({ name + "_amount", s.apply_amount (0.4f, no_voice) });
    }
};

TEST_F (SourceParamReads, EachMacroMovesItsOwnValue)
{
    std::vector<ReadRow> rows;
    for (int n = 1; n <= 3; ++n)
        rows.push_back ({ source_read_id ("mac", n, ""),
                          { source_read_id ("mac", n, "") },
                          {},
                          0.3f * (float) n,
                          { { source_read_id ("mac", n, ""), 0.3f * (float) n } } });

    check (rows, reading<ModSrcMacro> (
                     3,
                     [this] (int n) {
        return std::make_shared<ModSrcMacro> (numbered_tree ("MAC", n), "MAC_" + juce::String (n), &synth);
                     },
                     [] (ModSrcMacro& s, ReadValues& v) {
        s.process_global (block);
        v.push_back ({ "mac" + std::to_string (s.index), s.get_value() });
    }));
}

TEST_F (SourceParamReads, EachRandomSourceParameterMovesItsOwnValue)
{
    // The clock, polyphony and polarity are the LFO's of the same number. The tempo counts
    // while the source runs on its own, the host's (120) while synced: moved away from 120 for
    // the sync switch to show.
    std::vector<ReadRow> rows;
    for (int n = 1; n <= source_read_slots; ++n)
    {
        const auto r = source_read_id ("rnd", n, "_"), c = source_read_id ("cfo", n, "_");
        const auto rows_n = std::vector<ReadRow> {
            { r + "INPUT", { r + "input" } },
            { r + "TRIGGER", { r + "trigger" } },
            { r + "RISE", { r + "rise" } },
            { r + "FALL", { r + "fall" } },
            { c + "BPM", { r + "bpm", r + "hz" } },
            { c + "RATE", { r + "hz" } },
            { c + "SYNC", { r + "bpm", r + "hz" }, { { c + "BPM", 0.9f } }, -1.0f, { { r + "bpm", 120.0f } } },
            { c + "POLY", { r + "poly" } },
            { c + "BIPOLAR", { r + "bipolar" } },
        };
        rows.insert (rows.end(), rows_n.begin(), rows_n.end());
    }
    check (rows, reading<ModSrcRandom2> (source_read_slots, random_source, read_random));
}

TEST_F (SourceParamReads, EachFunctionAndMidiSourceParameterMovesItsOwnValue)
{
    // The function part: its input, its rise and fall, its polarity (the LFO's of its number);
    // the MIDI part: its rise and fall.
    std::vector<ReadRow> rows;
    for (int n = 1; n <= source_read_slots; ++n)
    {
        const auto f = source_read_id ("fun", n, "_"), m = source_read_id ("midi", n, "_");
        rows.push_back ({ f + "INPUT", { f + "input" } });
        rows.push_back ({ f + "RISE", { f + "rise" } });
        rows.push_back ({ f + "FALL", { f + "fall" } });
        rows.push_back ({ source_read_id ("cfo", n, "_BIPOLAR"), { f + "bipolar" } });
        rows.push_back ({ m + "RISE", { m + "rise" } });
        rows.push_back ({ m + "FALL", { m + "fall" } });
    }

    struct Parts
    {
        std::shared_ptr<ModSrcFun> fun;
        std::shared_ptr<ModSrcUniMidi> midi;
    };
    check (rows, reading<Parts> (
                     source_read_slots,
                     [this] (int n) {
        auto tree = make_default_universal_tree();
        tree.setProperty (ids::MOD_SRC_INDEX, n, nullptr);
        return std::make_shared<Parts> (Parts { std::make_shared<ModSrcFun> (tree, "FUN_" + juce::String (n), &synth),
                                                std::make_shared<ModSrcUniMidi> (tree, "MID_" + juce::String (n), &synth) });
                     },
                     [] (Parts& p, ReadValues& v) {
        const auto f = "fun" + std::to_string (p.fun->index) + "_";
        // Voice 0's value read, as a voice reads it: its input, its times.
        p.fun->process_voice (0, block);
        p.fun->get_voice_value (0);
        v.push_back ({ f + "input", p.fun->output.get_raw (0) });
        add_source_slew_times (v, f.substr (0, f.size() - 1), p.fun->output);
        v.push_back ({ f + "bipolar", (float) p.fun->is_bipolar() });

        p.midi->process_voice (0, block);
        p.midi->get_voice_value (0);
        add_source_slew_times (v, "midi" + std::to_string (p.midi->index), p.midi->output);
    }));
}

TEST_F (SourceParamReads, EachUniversalSlotsTypeAndAmountMoveTheirOwnValue)
{
    // The type moved to MIDI (3 of 6); the amount to 0.25: the value 0.4 scaled to 0.1.
    std::vector<ReadRow> rows;
    for (int n = 1; n <= source_read_slots; ++n)
    {
        const auto u = source_read_id ("uni", n, "_");
        rows.push_back ({ u + "type", { u + "type" }, {}, 0.6f, { { u + "type", 3.0f } } });
        rows.push_back ({ u + "amt", { u + "amount" }, {}, 0.25f, { { u + "amount", 0.1f } } });
    }
    check (rows, reading<ModSrcUniversal> (source_read_slots, universal_source, read_universal));
}

TEST_F (SourceParamReads, EachPauseSwitchPausesItsOwnSource)
{
    // The sources of the strip's slots, each tied to its pause switch as the provider ties them,
    // after the provider's sub-block.
    struct Slot
    {
        const char* type;
        int index;
    };
    static const Slot strip_slots[] = { { "EXP", 1 },       { "EXP", 2 }, { "EXP", 3 }, { "MAC", 1 }, { "MAC", 2 }, { "MAC", 3 },
                                        { "MAIN_ADSR", 1 }, { "UNI", 1 }, { "UNI", 2 }, { "UNI", 3 }, { "UNI", 4 }, { "UNI", 5 } };

    std::vector<ReadRow> rows;
    for (const auto& s : strip_slots)
    {
        const auto name = std::string (s.type) + "_" + std::to_string (s.index);
        rows.push_back ({ std::string (s.type) == "MAIN_ADSR" ? "z11_MAIN_ADSR_pause" : "z11_" + name + "_pause", { name } });
    }

    check (rows, [this] {
        auto sources = std::make_shared<ModSrcProvider> (hub);
        auto names = std::make_shared<std::vector<std::pair<std::string, std::shared_ptr<IModSrc>>>>();
        for (const auto& s : strip_slots)
        {
            juce::ValueTree child (s.type);
            auto source = std::make_shared<SettableSource> (juce::String (s.type) + "_" + juce::String (s.index), s.type);
            source->index = s.index;
            source->pause_param = params->get_param (ModSrcProvider::pause_param_id (child, *source));
            sources->add_mod_src (source);
            names->push_back ({ std::string (s.type) + "_" + std::to_string (s.index), source });
        }
        return std::function<ReadValues()> ([sources, names] {
            sources->process_global (block);
            ReadValues v;
            for (const auto& [name, source] : *names)
                v.push_back ({ name, (float) source->paused.load() });
            return v;
        });
    });
}

// The universal slot's type and the random source's trigger play the choice at or below a host's value.
TEST_F (SourceParamReads, EachSourceChoiceReadsTheChoiceAtOrBelowTheHostsValue)
{
    auto& host_state = *processor.state;
    check_choice_reads (host_state, "uni2_type", "uni2_type", ModSrcUniversal::num_kinds, false,
                        reading<ModSrcUniversal> (source_read_slots, universal_source, read_universal));
    check_choice_reads (host_state, "rnd3_TRIGGER", "rnd3_trigger", 5, false,
                        reading<ModSrcRandom2> (source_read_slots, random_source, read_random));
}

} // namespace tessaron::test
