#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaron
{

/** A second-order Butterworth high-pass of the engines; the owner sets cutoff_hz, then prepares. */
struct HighPassFilter
{
    juce::IIRFilter filter;
    double sample_rate = -1.0;
    float cutoff_hz = 10.0f;

    void prepare (double rate);
};

} // namespace tessaron
