#pragma once

#include "engine/wavetable/TessaronWaveTable.h"
#include "modulation/ScanVisuData.h"
#include "support/MessageLoop.h"
#include "ui/widgets/displays/TessaronVisualizer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>

namespace tessaron::test
{

/** A table whose first half of frames is a sine and whose second half the inverted sine: at
    phase 0.25 the first frame is bright and the last dark, at phase 0.75 the other way round. */
inline std::shared_ptr<TessaronWaveTable> orientation_table (int levels = 10, int frames = 8)
{
    constexpr int length = 256;
    juce::Array<float> level0;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < length; ++i)
        {
            const float s = std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / (float) length);
            level0.add (f < frames / 2 ? s : -s);
        }

    auto table = std::make_shared<TessaronWaveTable>();
    table->build_levels (level0, length, levels);
    return table;
}

/** Voice v sounding at level, with n points written: point k at ((k mod 1024) * 64 + 32,
    v * 2048 + 32), the middle of pixel (k mod 1024) of a picture 1024 wide. */
inline void fill_line (ScanVisuData& data, int v, int n, float level)
{
    data.push_voice (v);
    for (int k = 0; k < n; ++k)
        data.add_point (v, (float) ((k & 1023) * 64 + 32) / 65535.0f, (float) (v * 2048 + 32) / 65535.0f);
    data.set_level (v, level);
}

/** Whether the view's table pictures are all built within the time, stretched by `wait_scale`:
    a build runs on the view's own thread, and a sanitizer build on a busy machine takes many
    seconds over a picture. */
inline ::testing::AssertionResult picture_built (TessaronVisualizer& view, int timeout_milliseconds)
{
    const int bound = timeout_milliseconds * wait_scale;
    if (view.wait_for_picture (bound))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << bound / 1000.0 << " s for the table picture to be built";
}

} // namespace tessaron::test
