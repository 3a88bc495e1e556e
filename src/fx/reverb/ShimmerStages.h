#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/DelayLine.h"
#include "dsp/filters/IirStep.h"
#include "dsp/fft/PartitionedConvolution.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaron
{

/** A granular pitch shifter: eight overlapping Hann-windowed grains read a short delay line at
    the pitch ratio, each restarting a grain length (plus a random jitter) behind the writes. */
class PitchShift
{
public:
    static constexpr int grain_count = 8; // GrainLanes::count

    struct Grain
    {
        int step = 0;
        float position = 0.0f;
        float increment = 1.0f;
    };

    PitchShift();

    void set_semitones (float s) noexcept;
    void set_mix (float m) noexcept { mix = m; }
    void prepare (double rate);
    void set_grain_ms (int ms);
    void reset() noexcept;
    void process (const float* src, float* dst, int n) noexcept;
    void process (const StereoBuffer& src, StereoBuffer& dst, int n) noexcept { process (src.l, dst.l, n); }
    /** n samples of silence: the writes and the grains move on, each grain that ends drawing
        its jitter in the order processing draws them; each grain's position is stepped sample by
        sample only from its last restart (at most a grain's length), one draw per restart before.
        The line keeps what it holds. */
    void skip (std::int64_t n) noexcept;

    /** The longest distance behind the writes that a grain reaches, in ms: a full grain at the
        highest ratio plus the largest jitter. The line must hold it. */
    float reach_ms() const noexcept { return (float) grain_ms * 2.0f + (float) jitter_ms; }

    float mix = 0.5f;
    float ratio = 1.0f;
    float semitones = -666.0f;
    double sample_rate = -1.0;
    int grain_ms = 100;
    int jitter_ms = 40;
    int grain_length = -1;
    float max_delay_ms = 250.0f;
    DelayLine delay;
    std::vector<float> window;
    std::array<Grain, grain_count> grains;
    // Stepped filters whose memories take the true output: the framework's single-sample step
    // feeds them the output rounded to 0 below 1e-8, which the 10 Hz low cut turns into a tone
    // that the shimmer loop keeps alive near -100 dB for good.
    IirStep in_lowpass;
    IirStep out_highpass;
    /** The shifter's own jitter generator (values 0..999), so no generator is shared. */
    std::uint32_t random_state = 0x9E3779B9u;

private:
    int next_jitter() noexcept;
    void make_lowpass() noexcept;
};

/** A dense stereo tail from a mono signal: convolution with a decaying noise burst, mixed with
    the input; the right channel is the left one delayed. The convolution runs in 512-sample
    partitions and so comes out 512 samples late. */
class Conv
{
public:
    static constexpr int ir_length = 30000;
    static constexpr double ir_rate = 44100.0;

    Conv();

    void prepare (double rate);
    void reset() noexcept;
    /** Reads the left channel of `in`, writes both channels of `out`; n at most 32. */
    void process (const StereoBuffer& in, StereoBuffer& out, int n) noexcept;

    static constexpr int partition_size = 512;

    /** The impulse response: white noise from a generator seeded with 1, decaying by 60 dB. */
    static juce::AudioBuffer<float> make_impulse_response();

    /** The response at `rate`: resampled from its own rate and scaled by the rate ratio, so its
        in-band gain stays what it is at its own rate. */
    static juce::AudioBuffer<float> impulse_response_at (double rate);

    float wet = 0.5f;
    float width = 0.0f;
    int delay_ms = 20;
    double sample_rate = -1.0;
    DelayLine delay;
    DelayTime tap;
    PartitionedConvolution convolution;
    Buffer scratch { kSubBlockSize };
    bool prepared = false;
};

} // namespace tessaron
