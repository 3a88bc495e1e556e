#pragma once

#include "dsp/core/Buffer.h"

#include <juce_dsp/juce_dsp.h>

namespace tessaron
{

/** One channel's Linkwitz-Riley crossover at the given frequency, for sub-blocks. */
inline void prepare_crossover (juce::dsp::LinkwitzRileyFilter<float>& f, double rate, float hz)
{
    f.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    f.setCutoffFrequency (hz);
    f.prepare ({ rate, (juce::uint32) kSubBlockSize, 1 });
}

/** Splits `io` in place: the crossover's low or high output goes to `band`, the other one
    replaces the sample. */
inline void split_band (juce::dsp::LinkwitzRileyFilter<float>& f, float* io, float* band, int n, bool band_is_low) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float lo = 0.0f, hi = 0.0f;
        f.processSample (0, io[i], lo, hi);
        band[i] = band_is_low ? lo : hi;
        io[i] = band_is_low ? hi : lo;
    }
    f.snapToZero();
}

/** Adds the split-off bands back into the middle band. */
inline void add_bands_back (StereoBuffer& io, const StereoBuffer& low_band, const StereoBuffer& high_band, bool low_split,
                            bool high_split, int n) noexcept
{
    if (high_split)
    {
        add_buffer_into (io.l, high_band.l, n);
        add_buffer_into (io.r, high_band.r, n);
    }
    if (low_split)
    {
        add_buffer_into (io.l, low_band.l, n);
        add_buffer_into (io.r, low_band.r, n);
    }
}

} // namespace tessaron
