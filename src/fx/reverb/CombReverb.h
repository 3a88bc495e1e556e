#pragma once

#include "fx/reverb/CombBankKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace tessaron
{

/** The classic room of eight parallel feedback combs (each damped by a one-pole in its loop)
    into four series all-passes a channel, the right channel's lines a little longer than the
    left's, with the framework reverb's parameters and 10 ms linear smoothing.

    Every delay is a time: the lengths the room has at 48 kHz (its tunings given at 44.1 kHz, cut
    to whole samples at 48), the same in seconds at every rate. A comb's loop is its line and its
    damping one-pole, whose own delay (pole / (1 - pole) samples low down) is not the same in
    seconds once its pole is moved to the rate: the line gives back the difference, so that the
    loop, and so every mode, is as long as at 48 kHz. A line whose length is not whole reads its
    fraction through an all-pass interpolator, which keeps the loop's gain. At 48 kHz the plain
    lines run, and the room gives, bit for bit, the framework's samples. The all-passes, outside the loops, are
    rounded to whole samples: they only colour the sound, and by as little at every rate.

    Parameters may change on every call; the lines are sized in prepare. */
class CombReverb
{
public:
    static constexpr double reference_rate = 48000.0;
    static constexpr int combs = 8, all_passes = 4;

    struct Parameters
    {
        float room_size = 0.5f, damping = 0.5f, wet_level = 0.33f, dry_level = 0.4f, width = 1.0f;
    };

    CombReverb();
    // The combs hold a pointer into the lines.
    CombReverb (const CombReverb&) = delete;
    CombReverb& operator= (const CombReverb&) = delete;

    /** Sizes the lines for the rate (allocates) and clears them; the parameters' ramps end. */
    void prepare (double rate);
    /** Clears the lines; the parameters' ramps go on. */
    void reset() noexcept;
    /** The targets the parameters ramp to over 10 ms. */
    void set_parameters (const Parameters& p) noexcept;
    void process_stereo (float* left, float* right, int n) noexcept;

    /** Comb c's loop in samples at the rate (lanes 0-7 the left channel's, 8-15 the right's). */
    static double comb_delay (int c, double rate) noexcept;
    /** What a comb's line gives back at the rate for its damping one-pole of pole `pole` there, in
        samples: the pole's delay at 48 kHz, in the rate's samples, less its delay at the rate. */
    static double damping_delay_change (float pole, double rate) noexcept;
    static int all_pass_length (int index, int channel, double rate) noexcept;

    /** The combs as they run (for looking at one comb on its own). */
    CombBank& bank() noexcept { return combs_bank; }

private:
    class AllPass
    {
    public:
        void set_size (int size);
        void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }
        float process (float input) noexcept
        {
            const float buffered = buffer[(size_t) index];
            float temp = input + (buffered * 0.5f);
            temp += 0.1f;
            temp -= 0.1f;
            buffer[(size_t) index] = temp;
            if (++index == (int) buffer.size())
                index = 0;
            return buffered - input;
        }

    private:
        std::vector<float> buffer = std::vector<float> (1, 0.0f);
        int index = 0;
    };

    static constexpr int chunk = 32;

    /** Sets the lines' lengths for the combs' damping pole (every line's read moved to its new
        length from the frame written next). */
    void set_lengths (float pole) noexcept;

    CombBank combs_bank;
    double rate_here = reference_rate;
    float lengths_pole = 0.0f;
    std::vector<float> frames;
    AllPass all_pass[2][all_passes];
    int longest_chunk = chunk;
    float gain = 0.015f;
    juce::SmoothedValue<float> damping, feedback, dry_gain, wet_gain1, wet_gain2;
};

} // namespace tessaron
