#pragma once

#include <cmath>
#include <vector>

namespace tessaron
{

/** A power-of-two ring of samples read with linear interpolation. A default line holds four
    zero samples; its owner sizes it with prepare (which allocates) before the audio runs.
    write and read never allocate. */
struct DelayLine
{
    DelayLine()
        : samples (4, 0.0f)
    {
    }
    DelayLine (double sample_rate, float longest_ms) { prepare (sample_rate, longest_ms); }
    explicit DelayLine (int size_in_samples) { prepare_samples (size_in_samples); }

    /** Room for longest_ms plus 32 samples, rounded up to a power of two; write position 0.
        Samples already in the line stay, new slots are 0. */
    void prepare (double sample_rate, float longest_ms);
    void prepare_samples (int n);
    /** Every slot 0; the write position stays. */
    void clear() noexcept;

    void write (float x) noexcept
    {
        samples[(size_t) write_position] = x;
        write_position = (write_position + 1) & mask;
        // After many hours of silence the count wraps: the line then seems to hold sound for
        // one more length, no more.
        quiet_writes = std::abs (x) >= held_floor ? 0u : quiet_writes + 1u;
    }

    /** Whether a sample at or above the floor (-120 dB) was written within the line's length:
        what it may still play. A cleared line holds none. */
    bool holds_sound() const noexcept { return quiet_writes < (unsigned) size; }

    /** The slot written whole + 1 writes ago, plus frac times its step to the one before it:
        read after this sample's write it delays by whole + frac, read before it by one more. */
    float read (int whole, float frac) const noexcept
    {
        const int p = (mask + write_position - whole) & mask;
        const float a = samples[(size_t) p];
        const float b = samples[(size_t) ((p - 1) & mask)];
        return a + frac * (b - a);
    }

    int size = 4;
    int mask = 3;
    float longest = 3.0f;
    int write_position = 0;
    std::vector<float> samples;

    static constexpr float held_floor = 1.0e-6f;
    // Writes since the last one at or above the floor; a fresh line's zeros count as quiet.
    unsigned quiet_writes = 1u << 31;
};

/** A delay in samples whose changes glide by at most `slew` samples per step. -1 marks an unset
    current or target value: the first target after construction or reset is taken at once. */
struct DelayTime
{
    explicit DelayTime (float initial = 0.0f)
    {
        if (initial != 0.0f)
            set_delay (std::abs (initial));
    }

    void reset() noexcept { current = target = -1.0f; }

    void set_target (float x) noexcept
    {
        target = x;

        if (current == -1.0f)
        {
            current = x;
            set_delay (std::abs (x));
        }
    }

    void step() noexcept
    {
        if (current == target)
            return;

        const float distance = target - current;
        current = std::abs (distance) <= slew ? target : current + (distance > 0.0f ? slew : -slew);

        if (std::abs (current) != delay)
            set_delay (std::abs (current));
    }

    void set_samples (float x) noexcept { set_delay (std::abs (x)); }
    void set_ms (double sample_rate, float ms) noexcept { set_delay (std::abs ((float) ((double) ms * sample_rate * 0.001))); }
    void add (float x) noexcept { set_delay (std::abs (delay + x)); }

    void set_delay (float d) noexcept
    {
        if (d == delay)
            return;

        delay = d;
        whole = (int) d;
        frac = d - (float) whole;
    }

    float delay = 0.0f;
    float frac = 0.0f;
    int whole = 0;
    float current = -1.0f;
    float target = -1.0f;
    float slew = 0.3f;
};

} // namespace tessaron
