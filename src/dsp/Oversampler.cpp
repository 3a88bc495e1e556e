/*
 * Wraps a one-channel JUCE oversampler whose presence is the on/off switch: prepare builds it only
 * for an effective order of at least 1, and without it the up and down calls leave the channel's
 * samples alone. With it, process_up returns a view of the oversampler's own memory, which the
 * caller can alter before process_down filters it back into the channel.
 */
#include "dsp/Oversampler.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

Oversampler::Oversampler (int requestedOrder, bool integerLatency)
    : requested_order (requestedOrder), integer_latency (integerLatency)
{
}

// Order 2 at 96 kHz gives 1, since 96000 passes the test and 48000 ends the loop; at 192 kHz it
// gives 0.
int Oversampler::effective_order (int requestedOrder, double rate) noexcept
{
    int o = requestedOrder > 0 ? requestedOrder : 0;
    // Each halving that keeps the rate at 88 kHz or above needs one stage less.
    for (double r = rate; o > 0 && r >= 88000.0; r *= 0.5)
        --o;
    return o;
}

void Oversampler::prepare (double rate)
{
    if (rate <= 0.0)
        return;

    sample_rate = rate;
    order = effective_order (requested_order, rate);
    oversampled_rate = (double) (1 << order) * rate;
    // Dropped first, so that an order fallen to 0 leaves no oversampler from an earlier rate.
    oversampling.reset();

    if (order >= 1)
    {
        oversampling = std::make_unique<juce::dsp::Oversampling<float>> (
            1, (size_t) order, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, integer_latency);
        oversampling->initProcessing ((size_t) kSubBlockSize);
    }
}

void Oversampler::set_order (int requestedOrder, bool integerLatency)
{
    // Stored ahead of the early return, so a changed flag waits for the next rebuild.
    integer_latency = integerLatency;
    const int clamped = std::clamp (requestedOrder, 0, 4);

    if (clamped == requested_order)
        return;

    requested_order = clamped;

    // Before the first prepare the rate is -1, and the stored order waits for that call.
    if (sample_rate > 0.0)
        prepare (sample_rate);
}

void Oversampler::reset() noexcept
{
    if (oversampling != nullptr)
        oversampling->reset();
}

Buffer Oversampler::process_up (float* channel, int n) noexcept
{
    // The view aliases the channel, so work on it is already in place and process_down has nothing
    // to copy.
    if (oversampling == nullptr)
        return Buffer::view (channel, n);

    // The framework's buffers hold one sub-block; never let a longer block run past them.
    jassert (n <= kSubBlockSize);
    n = juce::jmin (n, kSubBlockSize);

    float* channels[] = { channel };
    const juce::dsp::AudioBlock<const float> in (channels, 1, (size_t) n);
    auto up = oversampling->processSamplesUp (in);
    return Buffer::view (up.getChannelPointer (0), (int) up.getNumSamples());
}

void Oversampler::process_down (float* channel, int n) noexcept
{
    if (oversampling == nullptr)
        return;

    jassert (n <= kSubBlockSize);
    n = juce::jmin (n, kSubBlockSize);

    float* channels[] = { channel };
    juce::dsp::AudioBlock<float> out (channels, 1, (size_t) n);
    oversampling->processSamplesDown (out);

    // The framework's latency-compensating delay does not flush its decaying tail.
    for (int i = 0; i < n; ++i)
        if (std::abs (channel[i]) < 1.0e-15f)
            channel[i] = 0.0f;
}

float Oversampler::get_latency_samples() const noexcept
{
    return oversampling != nullptr ? oversampling->getLatencyInSamples() : 0.0f;
}

} // namespace tessaron
