/*
 * Sizes and silences the delay ring, its length a power of two so that positions wrap by mask.
 */
#include "dsp/core/DelayLine.h"

#include <algorithm>

namespace tessaron
{

void DelayLine::prepare (double sample_rate, float longest_ms)
{
    prepare_samples ((int) ((double) longest_ms * sample_rate * (double) 0.001f + 32.0));
}

void DelayLine::prepare_samples (int n)
{
    int s = 1;

    while (s < n && s < (1 << 30))
        s <<= 1;

    write_position = 0;
    // What the line held stays; the new slots are silent.
    if (holds_sound())
        quiet_writes = 0;
    // Set after holds_sound, which needs the old length.
    size = s;
    mask = s - 1;
    longest = (float) mask;
    samples.resize ((size_t) s, 0.0f);
}

void DelayLine::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    // Exceeds the largest size, 2^30, so holds_sound turns false.
    quiet_writes = 1u << 31;
}

} // namespace tessaron
