#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessaron
{

/** Indices of the local maxima, a plateau counted once at its middle; the ends never count. */
juce::Array<int> find_peaks (const juce::Array<float>& values);

/** sin^2 (pi m / n) for m = 0 .. n - 1. */
juce::Array<float> hann_window (int n);

/** True when every value is a finite number. */
bool all_finite (const juce::Array<float>& values);

/** Index of the first element whose name is the given text, -1 when there is none. */
template <typename Named>
int index_of_name (const juce::Array<std::shared_ptr<Named>>& list, const juce::String& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i) != nullptr && list.getReference (i)->name == name)
            return i;
    return -1;
}

} // namespace tessaron
