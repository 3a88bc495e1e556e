#include "dsp/core/Buffer.h"
#include "dsp/core/GainKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace tessaron
{

Buffer::Buffer (int n)
    : size (n > 0 ? n : 0),
      owns (true),
      storage (new float[(size_t) (n > 0 ? n : 1)]())
{
    data = storage.get();
    read = data;
}

Buffer Buffer::view (float* samples, int n)
{
    Buffer b;
    b.data = samples;
    b.read = samples;
    b.size = n;
    b.owns = false;
    return b;
}

Buffer::Buffer (Buffer&& other) noexcept
{
    *this = std::move (other);
}

Buffer& Buffer::operator= (Buffer&& other) noexcept
{
    if (this != &other)
    {
        storage = std::move (other.storage);
        data = std::exchange (other.data, nullptr);
        read = std::exchange (other.read, nullptr);
        size = std::exchange (other.size, 0);
        owns = std::exchange (other.owns, false);
    }
    return *this;
}

void Buffer::copy_from (float* destination, const float* source, int n) noexcept
{
    if (n > 0 && destination != source)
        std::memmove (destination, source, sizeof (float) * (size_t) n);
}

void Buffer::apply_gain (float* buffer, float gain, int n) noexcept
{
    // x times 1 is x (a resonator or a stage at 0 dB): nothing to do.
    if (gain != 1.0f)
        scale_block (buffer, gain, n);
}

namespace
{
bool overlaps (const float* x, const float* y, int n) noexcept
{
    return x < y + n && y < x + n;
}

// One step of `width` samples: all of them read before any is written.
template <int width>
inline void mix_step (float* d, const float* a, const float* b, float ga, float gb) noexcept
{
    float out[width];
    for (int k = 0; k < width; ++k)
        out[k] = ga * a[k] + gb * b[k];
    for (int k = 0; k < width; ++k)
        d[k] = out[k];
}
} // namespace

void Buffer::mix (Buffer& destination, const Buffer& a, const Buffer& b, float gain_a, float gain_b, int n) noexcept
{
    mix (destination.data, a.data, b.data, gain_a, gain_b, n);
}

void Buffer::mix (float* d, const float* a, const float* b, float gain_a, float gain_b, int n) noexcept
{
    if (n <= 0)
        return;

    // Each sample from its own inputs alone: a destination that is one of the inputs, or apart
    // from both, takes the vector kernel.
    if ((d == a || ! overlaps (d, a, n)) && (d == b || ! overlaps (d, b, n)))
    {
        mix_block (d, a, b, gain_a, gain_b, n);
        return;
    }

    // Overlapping otherwise: four at a time, each step's inputs read before it writes.
    int i = 0;
    for (; i + 4 <= n; i += 4)
        mix_step<4> (d + i, a + i, b + i, gain_a, gain_b);

    for (; i < n; ++i)
        mix_step<1> (d + i, a + i, b + i, gain_a, gain_b);
}

void Buffer::zap_invalid (float* buffer, int n) noexcept
{
    // A normal float of at most 1024 lies within these bounds (not a number lies within none):
    // a test the vector unit takes whole blocks at a time.
    for (int i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float a = std::abs (x);
        buffer[i] = a >= std::numeric_limits<float>::min() && a <= 1024.0f ? x : 0.0f;
    }
}

void add_buffer_into (float* destination, const float* source, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] += source[i];
}

StereoBuffer::StereoBuffer (int n)
    : left (n),
      right (n),
      l (left.data),
      r (right.data)
{
}

StereoBuffer StereoBuffer::view (float* leftSamples, float* rightSamples, int n)
{
    StereoBuffer s;
    s.left = Buffer::view (leftSamples, n);
    s.right = Buffer::view (rightSamples, n);
    s.l = leftSamples;
    s.r = rightSamples;
    return s;
}

StereoBuffer::StereoBuffer (StereoBuffer&& other) noexcept
{
    *this = std::move (other);
}

StereoBuffer& StereoBuffer::operator= (StereoBuffer&& other) noexcept
{
    left = std::move (other.left);
    right = std::move (other.right);
    l = std::exchange (other.l, nullptr);
    r = std::exchange (other.r, nullptr);
    return *this;
}

void StereoBuffer::clear (int n) noexcept
{
    // Mostly a voice's block of 32 samples: four at a time in place, rather than a library call
    // for each side (the compiler makes one of a plain loop).
    // The sides as locals: a store through them cannot then move them.
    float* const left = l;
    float* const right = r;
    int i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    if (n == kSubBlockSize)
    {
        // The usual block, its stores laid out in a row (no loop to count).
#pragma GCC unroll 8
        for (int k = 0; k < kSubBlockSize; k += 4)
        {
            _mm_storeu_ps (left + k, zero);
            _mm_storeu_ps (right + k, zero);
        }
        return;
    }
    for (; i + 8 <= n; i += 8)
    {
        _mm_storeu_ps (left + i, zero);
        _mm_storeu_ps (left + i + 4, zero);
        _mm_storeu_ps (right + i, zero);
        _mm_storeu_ps (right + i + 4, zero);
    }
    if (i + 4 <= n)
    {
        _mm_storeu_ps (left + i, zero);
        _mm_storeu_ps (right + i, zero);
        i += 4;
    }
    switch (n - i)
    {
        case 3: left[i + 2] = right[i + 2] = 0.0f; [[fallthrough]];
        case 2: left[i + 1] = right[i + 1] = 0.0f; [[fallthrough]];
        case 1: left[i] = right[i] = 0.0f; break;
        default: break;
    }
#else
    for (; i < n; ++i)
        left[i] = right[i] = 0.0f;
#endif
}

void copy_samples (const float* source, float* destination, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        destination[i] = source[i];
        destination[i + 1] = source[i + 1];
        destination[i + 2] = source[i + 2];
        destination[i + 3] = source[i + 3];
    }

    for (; i < n; ++i)
        destination[i] = source[i];
}

bool StereoBuffer::has_signal (int n) const noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();

    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (l[i]), b = std::abs (r[i]);
        // False for NaN and infinity.
        if ((a > 0.0f && a <= largest) || (b > 0.0f && b <= largest))
            return true;
    }

    return false;
}

bool StereoBuffer::clear_non_finite (int n) noexcept
{
    bool found = false;

    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (l[i]))
            l[i] = 0.0f, found = true;

        if (! std::isfinite (r[i]))
            r[i] = 0.0f, found = true;
    }

    return found;
}

void StereoBuffer::flush_below (float threshold, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        if (std::abs (l[i]) < threshold)
            l[i] = 0.0f;

        if (std::abs (r[i]) < threshold)
            r[i] = 0.0f;
    }
}

} // namespace tessaron
