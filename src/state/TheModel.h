#pragma once

#include "state/Model.h"

#include <atomic>

namespace tessaron
{

/** The instrument's model.

    NOT THE INSTRUMENT YET: the synthesiser, sequencer, master section, effect strip, synth setup
    and instance values are built in later work. Until then this model owns only what the base
    builds, renders silence and reports no latency. */
class TheModel final : public Model
{
public:
    explicit TheModel (PluginProcessor& processor);
    ~TheModel() override;

    void prepare_to_play (double sample_rate) override;
    void release_resources() override {}
    void process_block (juce::MidiBuffer& midi, int n) override;
    int get_latency_samples() override { return 0; }
    void prepare_for_close() override { closing = true; }
    bool use_xml_state_format() override { return false; }

    std::atomic<bool> closing { false };
    double sample_rate = 44100.0;
};

} // namespace tessaron
