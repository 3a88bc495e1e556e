#include "engine/wavetable/Resample.h"

#include <soxr.h>

#include <cmath>

namespace tessaron
{

juce::int64 resampled_length (juce::int64 n, double from_rate, double to_rate)
{
    return (juce::int64) ((double) n * to_rate / from_rate + 0.5);
}

juce::Array<float> resample (const juce::Array<float>& samples, double from_rate, double to_rate)
{
    const auto usable = [] (double r) { return std::isfinite (r) && r > 0.0; };
    if (! usable (from_rate) || ! usable (to_rate))
        return {};

    if (from_rate == to_rate || samples.isEmpty())
        return from_rate == to_rate ? samples : juce::Array<float> {};

    juce::Array<float> out;
    out.insertMultiple (0, 0.0f, (int) resampled_length (samples.size(), from_rate, to_rate));
    if (out.isEmpty())
        return out;

    // Very high quality, linear phase: a sine frame must come back a sine frame.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    size_t done = 0;
    const auto error = soxr_oneshot (from_rate, to_rate, 1, samples.begin(), (size_t) samples.size(), nullptr, out.begin(),
                                     (size_t) out.size(), &done, &io, &quality, nullptr);
    if (error != nullptr)
        return {};

    return out; // any tail soxr did not fill stays silent
}

} // namespace tessaron
