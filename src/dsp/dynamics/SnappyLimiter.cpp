#include "dsp/dynamics/SnappyLimiter.h"

#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The curve of every sample first, in vector lanes, then the state's recursion alone, which only
// the sample before feeds. The side chain is a magnitude already: its levels are its own.
void SimpleCompressor::curve_in_lanes (const float* side, float* reduction, int n, float quiet_below, float& loudest,
                                       float& loudest_quiet, float& deepest) noexcept
{
    knee_reductions (side, reduction, n, { quiet_below, threshold, half_knee, 2.0f * knee, slope }, loudest, loudest_quiet);

    float s = state;
    const float attack = attack_coefficient, release = release_coefficient;
    for (int i = 0; i < n; ++i)
    {
        const float d = reduction[i] - s;
        s += d * (d < 0.0f ? attack : release);
        reduction[i] = s;
    }
    state = s;
    int i = 0;
#if defined(__SSE2__)
    __m128 low = _mm_set1_ps (deepest);
    for (; i + 4 <= n; i += 4)
        low = _mm_min_ps (_mm_loadu_ps (reduction + i), low);
    alignas (16) float lows[4];
    _mm_store_ps (lows, low);
    for (float x : lows)
        deepest = std::min (deepest, x);
#endif
    for (; i < n; ++i)
        deepest = std::min (deepest, reduction[i]);
}

bool SimpleCompressor::compute_gain (const float* side, float* reduction, int n) noexcept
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
    bool at_rest = false;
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
            at_rest = true;
        }
    }
    if (shortcuts && n > 0)
        curve_in_lanes (side, reduction, n, quiet_below, loudest, loudest_quiet, deepest);
    else if (! shortcuts)
    {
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
    }
    if (loudest_quiet >= 0.0f)
        loudest = std::max (loudest,
                            loudest_quiet > 0.0f ? fast_gain_to_db (loudest_quiet) : -std::numeric_limits<float>::infinity());
    loudest_input.store (loudest, std::memory_order_relaxed);
    deepest_reduction.store (deepest, std::memory_order_relaxed);
    return at_rest;
}

void SimpleCompressor::push_and_fade (const float* values, int n, bool zeros) noexcept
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
    // Values of 0 after a value at or below 0 each stop their ramp's walk at the value before them:
    // they are only written.
    const int before = write_position == 0 ? length - 1 : write_position - 1;
    if (shortcuts && lookahead_samples > 0 && n + lookahead_samples <= length)
    {
        if (zeros && lookahead[(size_t) before] <= 0.0f)
        {
            const int run = std::min (n, length - write_position);
            std::fill_n (lookahead.data() + write_position, run, 0.0f);
            std::fill_n (lookahead.data(), n - run, 0.0f);
            write_position = (write_position + n) % length;
        }
        else
            push_in_lanes (values, n);
        return;
    }
    int first_nonzero = 0;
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
        walk_back (index, next, step);
    }
}

void SimpleCompressor::walk_back (int index, float next, float step) noexcept
{
    const int length = (int) lookahead.size();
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

// Each value's ramp first meets the value before it, which no later value has lowered yet: that is
// the value as it was written. So the values are written and each one's first step is tried four at
// a time, and only a ramp that lowers the value before it walks on, in the order the values came.
// A walk reaches back at most the lookahead, so the values written ahead of it are out of its reach
// while the ring holds the run and the lookahead.
void SimpleCompressor::push_in_lanes (const float* values, int n) noexcept
{
    const int length = (int) lookahead.size();
    const float span = (float) lookahead_samples;
    constexpr int chunk = 64;
    float fresh[chunk];
    // A value's ramp: its first step below it and the step, as the walk takes them.
    const auto ramp = [span] (float x, float w, float& next, float& step) {
        next = 0.0f, step = 0.0f;
        if (! (x > 0.0f))
        {
            step = -w / span;
            next = w + step;
        }
    };
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const float* x = values + start;
        float before = lookahead[(size_t) (write_position == 0 ? length - 1 : write_position - 1)];
        // Bit k: value k's ramp lowers the value before it (or meets a value that is not a number,
        // which the walk's test lets by).
        std::uint64_t walks = 0;
        int k = 0;
#if defined(__SSE2__)
        const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps (-0.0f), samples = _mm_set1_ps (span);
        __m128 last = _mm_set1_ps (before);
        for (; k + 4 <= m; k += 4)
        {
            const __m128 v = _mm_loadu_ps (x + k);
            const __m128 over = _mm_cmpgt_ps (v, zero);
            const __m128 w = _mm_andnot_ps (over, v);
            const __m128 step = _mm_div_ps (_mm_xor_ps (w, sign), samples);
            const __m128 next = _mm_andnot_ps (over, _mm_add_ps (w, step));
            // The value before each: the last of the four before, then these shifted by one.
            const __m128 prior = _mm_castsi128_ps (
                _mm_or_si128 (_mm_slli_si128 (_mm_castps_si128 (w), 4), _mm_srli_si128 (_mm_castps_si128 (last), 12)));
            walks |= (std::uint64_t) _mm_movemask_ps (_mm_cmpnle_ps (prior, next)) << k;
            _mm_storeu_ps (fresh + k, w);
            last = w;
        }
        if (k > 0)
            before = fresh[k - 1];
#endif
        for (; k < m; ++k)
        {
            const float w = x[k] > 0.0f ? 0.0f : x[k];
            float next, step;
            ramp (x[k], w, next, step);
            if (! (before <= next))
                walks |= std::uint64_t { 1 } << k;
            before = w;
            fresh[k] = w;
        }

        const int first = write_position;
        const int run = std::min (m, length - first);
        std::memcpy (lookahead.data() + first, fresh, sizeof (float) * (size_t) run);
        std::memcpy (lookahead.data(), fresh + run, sizeof (float) * (size_t) (m - run));
        write_position = (first + m) % length;

        for (; walks != 0; walks &= walks - 1)
        {
            const int j = __builtin_ctzll (walks);
            float next, step;
            ramp (x[j], fresh[j], next, step);
            walk_back ((first + j) % length, next, step);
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

    const bool zeros = compute_gain (side, reduction, n);

    float* channels[] = { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    delay.process (juce::dsp::ProcessContextReplacing<float> (block));

    push_and_fade (reduction, n, zeros);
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
