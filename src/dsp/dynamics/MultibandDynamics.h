#pragma once

#include "dsp/dynamics/BandDynamics.h"
#include "dsp/core/Buffer.h"

#include <juce_dsp/juce_dsp.h>

namespace tessaron
{

// Up to three bands split by Linkwitz-Riley crossovers, each with its own BandDynamics, summed
// again. With both splits off it is one full-band BandDynamics plus the optional output clip.
class MultibandDynamics
{
public:
    MultibandDynamics();

    void prepare (double rate);
    void reset() noexcept;
    void process (StereoBuffer& io, int n) noexcept;

    float low_control = 0.0f, mid_control = 1.0f, high_control = 0.0f;
    bool low_split = false, high_split = false, output_clip = true;
    float low_crossover = 400.0f, high_crossover = 4000.0f;
    BandDynamics low, mid, high;

private:
    using Crossover = juce::dsp::LinkwitzRileyFilter<float>;
    Crossover low_left, low_right, high_left, high_right;
    // Whether a split has run the crossovers since they were last cleared; a reset clears them
    // only then (their states are heap blocks of their own).
    bool crossovers_processed = false;
    StereoBuffer low_band { kSubBlockSize }, high_band { kSubBlockSize };
};

} // namespace tessaron
