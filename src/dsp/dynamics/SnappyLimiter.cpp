#include "dsp/dynamics/SnappyLimiter.h"

#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

// ---- Delay

void SimpleCompressor::Delay::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    sample_rate = spec.sampleRate;
    delay_in_samples = spec.sampleRate > 0.0 ? (int) (delay_time * spec.sampleRate) : 0;
    const int channels = (int) spec.numChannels;
    const int length = (int) spec.maximumBlockSize + delay_in_samples;
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != length)
        buffer.setSize (channels, length);
    buffer.clear();
    write_position = 0;
}

void SimpleCompressor::Delay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (bypassed)
        return;

    auto& block = context.getOutputBlock();
    const int n = (int) block.getNumSamples();
    const int length = buffer.getNumSamples();
    if (length <= 0 || n > (int) spec.maximumBlockSize)
        return;

    const int channels = std::min ((int) block.getNumChannels(), buffer.getNumChannels());
    // The block goes into the line, then the delayed block comes out of it, each in at most two
    // runs around the line's end.
    const int first = std::min (n, length - write_position);
    int r = write_position - delay_in_samples;
    if (r < 0)
        r += length;
    const int first_read = std::min (n, length - r);
    for (int c = 0; c < channels; ++c)
    {
        float* io = block.getChannelPointer ((size_t) c);
        float* line = buffer.getWritePointer (c);
        std::memcpy (line + write_position, io, sizeof (float) * (size_t) first);
        std::memcpy (line, io + first, sizeof (float) * (size_t) (n - first));
        std::memcpy (io, line + r, sizeof (float) * (size_t) first_read);
        std::memcpy (io + first_read, line, sizeof (float) * (size_t) (n - first_read));
    }
    write_position = (write_position + n) % length;
}

// ---- Compressor

SimpleCompressor::SimpleCompressor (float lookaheadSeconds)
{
    lookahead_time = std::max (lookaheadSeconds, 0.0f);
    delay.delay_time = std::max (lookaheadSeconds, 0.0f);
    delay.bypassed = lookaheadSeconds <= 0.0f;
    delay.prepare (delay.spec);
}

float SimpleCompressor::coefficient_for (float seconds, double rate) noexcept
{
    const double samples = (double) seconds * rate;
    return samples == 0.0 ? 1.0f : (float) (1.0 - std::exp (-1.0 / samples));
}

void SimpleCompressor::set_attack_time (float seconds) noexcept
{
    attack_time = seconds;
    attack_coefficient = coefficient_for (seconds, gc_sample_rate);
}

void SimpleCompressor::set_release_time (float seconds) noexcept
{
    release_time = seconds;
    release_coefficient = coefficient_for (seconds, gc_sample_rate);
}

void SimpleCompressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sample_rate = spec.sampleRate;

    gc_sample_rate = spec.sampleRate;
    attack_coefficient = coefficient_for (attack_time, gc_sample_rate);
    release_coefficient = coefficient_for (release_time, gc_sample_rate);

    la_sample_rate = spec.sampleRate;
    block_size = (int) spec.maximumBlockSize;
    lookahead_samples = (int) (lookahead_time * spec.sampleRate);
    lookahead.assign ((size_t) (block_size + lookahead_samples), 0.0f);
    write_position = 0;

    delay.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });

    if (side_chain.getNumChannels() != 2 || side_chain.getNumSamples() != (int) spec.maximumBlockSize)
        side_chain.setSize (2, (int) spec.maximumBlockSize);
}

void SimpleCompressor::reset()
{
    state = 0.0f;
    delay.reset();
}

void SimpleCompressor::compute_gain (const float* side, float* reduction, int n) noexcept
{
    float loudest = -std::numeric_limits<float>::infinity();
    float deepest = 0.0f;
    // Below the knee's lower edge (held back from it by more than the fast logarithm errs) the
    // curve is 0 and the sample's level is not needed but for the loudest, taken at the end.
    if (threshold != quiet.threshold || half_knee != quiet.half_knee)
    {
        quiet.threshold = threshold;
        quiet.half_knee = half_knee;
        const double edge_db = (double) threshold - (double) half_knee - 0.05;
        quiet.level = std::isfinite (edge_db) && edge_db > -700.0 && edge_db < 200.0 ? (float) std::pow (10.0, edge_db / 20.0)
                                                                                     : -1.0f;
    }
    const float quiet_below = shortcuts ? quiet.level : -1.0f;
    float loudest_quiet = -1.0f;
    if (state == 0.0f && n > 0)
    {
        // At rest, a run wholly below the knee leaves the state at rest: no reduction anywhere.
        float most = -1.0f;
        bool number = true;
        int i = 0;
#if defined(__SSE2__)
        __m128 top = _mm_set1_ps (-1.0f), nan = _mm_setzero_ps();
        const __m128 sign = _mm_set1_ps (-0.0f);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a = _mm_andnot_ps (sign, _mm_loadu_ps (side + i));
            top = _mm_max_ps (top, a);
            nan = _mm_or_ps (nan, _mm_cmpunord_ps (a, a));
        }
        alignas (16) float tops[4];
        _mm_store_ps (tops, top);
        most = std::max (std::max (tops[0], tops[1]), std::max (tops[2], tops[3]));
        number = _mm_movemask_ps (nan) == 0;
#endif
        for (; i < n; ++i)
        {
            const float a = std::abs (side[i]);
            most = a > most ? a : most;
            number = number && a == a;
        }
        if (number && most < quiet_below)
        {
            std::memset (reduction, 0, sizeof (float) * (size_t) n);
            state = 0.0f;
            n = 0;
            loudest_quiet = most;
        }
    }
    // The levels in dB, a chunk at a time in the vector unit, for the samples above the knee's edge.
    constexpr int chunk = 64;
    float levels[chunk];
    for (int i = 0; i < n; ++i)
    {
        if (i % chunk == 0)
        {
            const int m = std::min (chunk, n - i);
            for (int k = 0; k < m; ++k)
                levels[k] = std::abs (side[i + k]);
            levels_db (levels, levels, m);
        }
        const float a = std::abs (side[i]);
        float r;
        if (a < quiet_below)
        {
            loudest_quiet = std::max (loudest_quiet, a);
            r = 0.0f;
            const float d = r - state;
            state += d * (d < 0.0f ? attack_coefficient : release_coefficient);
            reduction[i] = state;
            deepest = std::min (deepest, state);
            continue;
        }
        const float level = levels[i % chunk];
        loudest = std::max (loudest, level);
        const float over = level - threshold;
        if (over <= -half_knee)
            r = 0.0f;
        else if (over <= half_knee)
            r = slope * (over + half_knee) * (over + half_knee) / (2.0f * knee);
        else
            r = slope * over;

        const float d = r - state;
        state += d * (d < 0.0f ? attack_coefficient : release_coefficient);
        reduction[i] = state;
        deepest = std::min (deepest, state);
    }
    if (loudest_quiet >= 0.0f)
        loudest = std::max (loudest,
                            loudest_quiet > 0.0f ? fast_gain_to_db (loudest_quiet) : -std::numeric_limits<float>::infinity());
    loudest_input.store (loudest, std::memory_order_relaxed);
    deepest_reduction.store (deepest, std::memory_order_relaxed);
}

void SimpleCompressor::push_and_fade (const float* values, int n) noexcept
{
    const int length = (int) lookahead.size();
    if (length <= 0)
        return;
    last_pushed = n;

    // Each value is pushed and faded in on its own, in the order it came. A ramp walked back from
    // the newest value of a longer run of values passes over the fresh values in between, and
    // where such a value's own ramp would reach further back than the running one it is never
    // started: the result would then depend on where runs end, that is on the host's block.
    // Walked back from each value as it comes, a ramp that meets a value no higher than itself
    // stays above every older value that value's ramp has lowered, so the walk may stop there:
    // every value ends up at the lowest of the ramps reaching it (to rounding), and the same
    // steps run whatever the runs' lengths.
    int first_nonzero = 0;
    // Values of 0 after a value at or below 0 each stop their ramp's walk at the value before them:
    // they are only written.
    const int before = write_position == 0 ? length - 1 : write_position - 1;
    if (shortcuts && lookahead[(size_t) before] <= 0.0f)
    {
        while (first_nonzero < n && values[first_nonzero] == 0.0f)
            ++first_nonzero;
        for (int left = first_nonzero; left > 0;)
        {
            const int run = std::min (left, length - write_position);
            std::fill_n (lookahead.data() + write_position, run, 0.0f);
            write_position += run;
            if (write_position == length)
                write_position = 0;
            left -= run;
        }
    }
    for (int i = first_nonzero; i < n; ++i)
    {
        int index = write_position;
        lookahead[(size_t) index] = values[i];
        if (++write_position == length)
            write_position = 0;

        // Without lookahead every value stands as it is (and a ramp would divide by zero).
        if (lookahead_samples <= 0)
            continue;

        float next = 0.0f, step = 0.0f;
        float& newest = lookahead[(size_t) index];
        if (newest > next)
            newest = next;
        else
        {
            step = -newest / (float) lookahead_samples;
            next = newest + step;
        }
        if (--index < 0)
            index += length;

        for (int k = 0; k < lookahead_samples; ++k)
        {
            float& v = lookahead[(size_t) index];
            if (v <= next)
                break;
            v = next;
            next += step;
            if (--index < 0)
                index += length;
        }
    }
}

void SimpleCompressor::read_faded (float* out, int n) noexcept
{
    const int length = (int) lookahead.size();
    if (length <= 0)
        return;
    const int r = ((write_position - n - lookahead_samples) % length + length) % length;
    const int first = std::min (n, length - r);
    std::memcpy (out, lookahead.data() + r, sizeof (float) * (size_t) first);
    std::memcpy (out + first, lookahead.data(), sizeof (float) * (size_t) (n - first));
}

void SimpleCompressor::process (float* left, float* right, int n) noexcept
{
    if (n <= 0 || n > side_chain.getNumSamples())
        return;

    float* side = side_chain.getWritePointer (0);
    float* reduction = side_chain.getWritePointer (1);
    for (int i = 0; i < n; ++i)
        side[i] = std::max (std::abs (left[i]), std::abs (right[i]));

    compute_gain (side, reduction, n);

    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    delay.process (juce::dsp::ProcessContextReplacing<float> (block));

    push_and_fade (reduction, n);
    read_faded (reduction, n);

    // Where nothing is reduced the gain is the make-up's alone, worked out once.
    const float makeup_gain = makeup <= -100.0f ? 0.0f : std::pow (10.0f, makeup * 0.05f);
    apply_reductions (reduction, makeup, makeup_gain, left, right, n);
}

void SimpleCompressor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto& block = context.getOutputBlock();
    const int n = (int) block.getNumSamples();
    // The limiter is stereo: the gain follows the louder of the two channels.
    if (block.getNumChannels() >= 2)
        process (block.getChannelPointer (0), block.getChannelPointer (1), n);
}

} // namespace tessaron
