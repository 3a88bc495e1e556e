#include "state/TheModel.h"

#include <algorithm>

namespace tessaron
{

TheModel::TheModel (PluginProcessor& processor_)
    : Model (processor_)
{
}

TheModel::~TheModel() = default;

void TheModel::prepare_to_play (double rate)
{
    sample_rate = rate;
}

void TheModel::process_block (juce::MidiBuffer& midi, int n)
{
    // Silence until the engine exists; no MIDI leaves the instrument.
    std::fill_n (output_left.data(), n, 0.0f);
    std::fill_n (output_right.data(), n, 0.0f);
    midi.clear();
}

} // namespace tessaron
