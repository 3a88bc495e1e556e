#pragma once

#include <memory>

namespace tessaron
{

// The engine's scratch and bus buffers hold one sub-block.
constexpr int kSubBlockSize = 32;

// A block of mono samples: either owning a zero-filled block or a view into someone else's.
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer (int n);
    static Buffer view (float* samples, int n);

    Buffer (Buffer&& other) noexcept;
    Buffer& operator= (Buffer&& other) noexcept;
    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;
    ~Buffer() = default;

    float& operator[] (int i) noexcept { return data[i]; }
    const float& operator[] (int i) const noexcept { return data[i]; }

    static void copy_from (float* destination, const float* source, int n) noexcept;
    static void apply_gain (float* buffer, float gain, int n) noexcept;
    // Zeroes every sample that is NaN, infinite, denormal or zero, or louder than 1024.
    static void zap_invalid (float* buffer, int n) noexcept;

    /** destination[i] = gain_a * a[i] + gain_b * b[i] for the first n samples; nothing for n <= 0.
        The destination may be a or b (an in-place crossfade): every path reads a sample before
        writing it and gives the same bits. A stereo buffer is mixed channel by channel. */
    static void mix (Buffer& destination, const Buffer& a, const Buffer& b, float gain_a, float gain_b, int n) noexcept;
    static void mix (float* destination, const float* a, const float* b, float gain_a, float gain_b, int n) noexcept;

    float* data = nullptr;
    int size = 0;
    float* read = nullptr;
    bool owns = false;

private:
    std::unique_ptr<float[]> storage;
};

void add_buffer_into (float* destination, const float* source, int n) noexcept;

/** Copies the first n samples of one channel into another; nothing for n <= 0. */
void copy_samples (const float* source, float* destination, int n) noexcept;

template <typename Array>
void clear_filter_states (Array& states) noexcept
{
    for (auto& s : states)
        s = 0;
}

class StereoBuffer
{
public:
    StereoBuffer() = default;
    explicit StereoBuffer (int n);
    static StereoBuffer view (float* leftSamples, float* rightSamples, int n);

    StereoBuffer (StereoBuffer&& other) noexcept;
    StereoBuffer& operator= (StereoBuffer&& other) noexcept;

    int size() const noexcept { return left.size; }
    void clear (int n) noexcept;

    /** Whether any of the first n samples of either channel is finite and not 0. A NaN or an
        infinity is no signal: a stage stuck on one must still count as silent and be reset. */
    bool has_signal (int n) const noexcept;
    /** Zeroes every one of the first n samples of both channels that is not finite; whether
        there was one. */
    bool clear_non_finite (int n) noexcept;
    /** Zeroes every one of the first n samples of both channels whose magnitude is below threshold. */
    void flush_below (float threshold, int n) noexcept;

    Buffer left, right;
    float* l = nullptr;
    float* r = nullptr;
};

} // namespace tessaron
