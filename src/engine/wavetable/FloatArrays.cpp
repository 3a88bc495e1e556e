/*
 * Finds peaks, builds a window and tests for non-finite values on float arrays, keeping no state
 * between calls.
 */
#include "engine/wavetable/FloatArrays.h"

#include <cmath>

namespace tessaron
{

juce::Array<int> find_peaks (const juce::Array<float>& s)
{
    juce::Array<int> peaks;
    const int n = s.size();

    int k = 1;
    while (k < n - 1)
    {
        if (s[k - 1] < s[k])
        {
            int e = k;
            while (e + 1 < n - 1 && s[e + 1] == s[k])
                ++e;

            // For 0, 1, 1, 1, 0 k is 1 and e is 3, giving index 2; a plateau of even length gives
            // the lower middle.
            if (e + 1 < n && s[e + 1] < s[k])
                peaks.add ((k + e) / 2);

            k = e + 1;
            continue;
        }
        ++k;
    }
    return peaks;
}

juce::Array<float> hann_window (int n)
{
    juce::Array<float> w;
    w.ensureStorageAllocated (std::max (n, 0));
    for (int m = 0; m < n; ++m)
    {
        // Dividing by n, not n - 1, makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5.
        const double s = std::sin (juce::MathConstants<double>::pi * m / n);
        w.add ((float) (s * s));
    }
    return w;
}

bool all_finite (const juce::Array<float>& values)
{
    for (auto v : values)
        if (! std::isfinite (v))
            return false;
    return true;
}

} // namespace tessaron
