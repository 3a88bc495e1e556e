#pragma once

#include "FakeSynth.h"
#include "ModulationFixture.h"

namespace tessaron::test
{

/** The fake synthesiser with a host tempo and a held-note count the test sets. */
class TempoSynth : public FakeSynth
{
public:
    using FakeSynth::FakeSynth;

    double get_host_bpm() const override { return host_bpm; }
    int get_held_note_count() const override { return held_notes; }

    double host_bpm = 120.0;
    int held_notes = 0;
};

/** Clocked sources over the real parameters, on a synthesiser of 24 voices at 48 kHz. */
class ClockedSourceFixture : public ModulationFixture
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 32;

    ClockedSourceFixture()
    {
        synth.sample_rate = rate;
        synth.get_mono_state().set_sample_rate (rate);
    }

    void set (const juce::String& id, float plain) { param (id)->set_value (plain); }

    /** A tree of the numbered slot: not fresh, so the parameters keep what the test set. */
    static juce::ValueTree numbered_tree (const juce::Identifier& type, int index)
    {
        juce::ValueTree tree (type);
        tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        return tree;
    }

    /** The sub-block as the synthesiser runs it for the given voices. */
    template <typename Source>
    void run_block (Source& source, std::initializer_list<int> voices = {}, int n = block)
    {
        source.process_global (n);
        for (int v : voices)
        {
            source.process_voice (v, n);
            source.post_process_voice (v, n);
        }
        source.post_process_global (n);
    }

    TempoSynth synth { 24, params.get(), provider.get() };
};

} // namespace tessaron::test
