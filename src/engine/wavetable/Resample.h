#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The whole signal converted from one rate to the other in one pass, round (n x to / from)
    samples long. Equal rates give a copy; a rate that is not positive and finite gives an empty
    array. This is the one place that chooses the resampler. */
juce::Array<float> resample (const juce::Array<float>& samples, double from_rate, double to_rate);

/** The length resample gives for n samples. */
juce::int64 resampled_length (juce::int64 n, double from_rate, double to_rate);

} // namespace tessaron
