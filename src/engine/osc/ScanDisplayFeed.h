#pragma once

#include "modulation/ScanVisuData.h"

namespace tessaron
{

/** One voice's feed into the scan trails: every (mask + 1)-th scan point of the block that
    feeds, so that the trail covers about the same time at every sample rate. */
class ScanDisplayFeed
{
public:
    void set_data (ScanVisuData* d, int voice_index) noexcept { data = d, voice = voice_index; }
    void prepare (double rate) noexcept { mask = rate > 192000.0 ? 7u : rate > 96000.0 ? 3u : rate > 48000.0 ? 1u : 0u; }
    void start_note() noexcept
    {
        if (data != nullptr)
            data->push_voice (voice);
    }
    void stop() noexcept
    {
        if (data != nullptr)
            data->remove_voice (voice);
    }
    /** The trail's x is the frame coordinate, its y the phase coordinate. */
    void feed (const float* phase, const float* frame, int n) noexcept
    {
        if (data != nullptr)
            data->add_points (voice, frame, phase, n, mask, counter);
    }

private:
    ScanVisuData* data = nullptr;
    int voice = -1;
    unsigned mask = 0, counter = 0;
};

} // namespace tessaron
