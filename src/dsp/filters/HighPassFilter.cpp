/*
 * Computes the high-pass coefficients from rate and cutoff_hz, then clears the filter's history.
 */
#include "dsp/filters/HighPassFilter.h"

namespace tessaron
{

void HighPassFilter::prepare (double rate)
{
    filter.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, (double) cutoff_hz));
    filter.reset();
    sample_rate = rate;
}

} // namespace tessaron
