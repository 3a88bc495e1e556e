/*
 * Implements the loop's two heavy stages, a granular pitch shifter and a noise convolution that
 * widens mono to stereo. The shifter low-passes its input into a delay line, sums windowed grains
 * read from that line, and restarts each grain behind the write position when its window ends; its
 * skip advances the same state without audio. The convolution builds its noise response once per
 * rate, then mixes the result with the input and derives the right channel through a short delay.
 * Both stages need prepare before they process, and a repeated prepare at the same rate changes
 * nothing.
 */
#include "fx/reverb/ShimmerStages.h"

#include "fx/reverb/FxSamples.h"
#include "fx/delay/GrainKernel.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

// process copies grains into the lanes index by index, so the two counts must agree.
static_assert (PitchShift::grain_count == GrainLanes::count);

PitchShift::PitchShift()
{
    for (int j = 0; j < grain_count; ++j)
        grains[(size_t) j].position = (float) j * 4.0f / (float) grain_count;
}

void PitchShift::make_lowpass() noexcept
{
    // Reading faster than writing raises every frequency by the ratio, so the input is
    // band-limited first: at ratio 2 the cutoff is 10000 Hz, and what is below it lands below
    // 20000 Hz.
    const double cutoff = std::min ({ 20000.0, 20000.0 / (double) ratio, (double) max_stable_cutoff (sample_rate) });
    in_lowpass.set (juce::IIRCoefficients::makeLowPass (sample_rate, cutoff));
}

void PitchShift::set_semitones (float s) noexcept
{
    if (s == semitones)
        return;
    semitones = std::clamp (s, -12.0f, 12.0f);
    ratio = std::pow (2.0f, semitones / 12.0f);
    // Before prepare the rate is still -1, so prepare makes the filter later from the stored
    // ratio.
    if (sample_rate > 0.0)
        make_lowpass();
}

void PitchShift::prepare (double rate)
{
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    // With the defaults the reach is 100 * 2 + 40 = 240 ms, and the 10 ms margin gives exactly
    // 250.
    max_delay_ms = std::max (max_delay_ms, reach_ms() + 10.0f);
    delay.prepare (rate, max_delay_ms);
    set_grain_ms (grain_ms);
    out_highpass.set (juce::IIRCoefficients::makeHighPass (rate, 10.0));
    // The low-pass follows the new rate too.
    if (semitones != -666.0f)
        make_lowpass();
    reset();
}

void PitchShift::set_grain_ms (int ms)
{
    grain_ms = ms;
    // At least 2, because the window below divides by grain_length - 1. The Hann shape is zero at
    // both ends, which hides the jump in position when a grain restarts.
    grain_length = std::max (2, (int) (ms * sample_rate * 0.001));
    window.resize ((size_t) grain_length);
    const double scale = 4.0 / grain_count;
    for (int i = 0; i < grain_length; ++i)
        window[(size_t) i] = (float) ((0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (grain_length - 1)))
                                      * scale);
    // Spreads the grains evenly through the window: at 48 kHz a grain is 4800 samples, so the
    // steps are 0, 600, 1200 and so on, and restarts do not coincide.
    for (int j = 0; j < grain_count; ++j)
        grains[(size_t) j].step = (int) ((float) grain_length * (float) j / (float) grain_count);
}

void PitchShift::reset() noexcept
{
    delay.clear();
    in_lowpass.reset();
    out_highpass.reset();
}

int PitchShift::next_jitter() noexcept
{
    // Unsigned overflow wraps by definition and is part of the generator. The low 8 bits are
    // dropped because they repeat soonest.
    random_state = random_state * 1664525u + 1013904223u;
    return (int) ((random_state >> 8) % 1000u);
}

void PitchShift::process (const float* src, float* dst, int n) noexcept
{
    GrainLanes lanes;
    for (int j = 0; j < grain_count; ++j)
    {
        lanes.step[j] = grains[(size_t) j].step;
        lanes.position[j] = grains[(size_t) j].position;
        lanes.increment[j] = grains[(size_t) j].increment;
    }

    for (int k = 0; k < n; ++k)
    {
        // Read before dst[k] is written, so src and dst may be the same buffer.
        const float x = src[k];
        unsigned ended = 0;
        const float sum = grain_sample (lanes, window.data(), grain_length, delay.samples.data(), delay.mask, ended);

        // Grains at the end of their window start again behind the writes, in grain order (each
        // draws its jitter).
        for (int j = 0; ended != 0; ++j, ended >>= 1)
            if ((ended & 1u) != 0)
            {
                lanes.step[j] = 0;
                lanes.increment[j] = ratio;
                const float jitter = (float) (sample_rate / 1000.0 * (next_jitter() / 1000.0) * jitter_ms);
                // Starting length * ratio behind keeps the grain from overtaking the writes: at
                // ratio 2 and 4800 samples it starts 9600 plus the jitter behind and ends 4800
                // plus the jitter behind. Adding delay.size keeps the position positive when the
                // write position is small.
                lanes.position[j] = (float) (delay.size + delay.write_position) - (float) grain_length * ratio - jitter;
            }

        const float y = in_lowpass.process (x);
        delay.write (y);
        const float e = (1.0f - mix) * y + mix * sum;
        dst[k] = out_highpass.process (e);
    }

    for (int j = 0; j < grain_count; ++j)
    {
        grains[(size_t) j].step = lanes.step[j];
        grains[(size_t) j].position = lanes.position[j];
        grains[(size_t) j].increment = lanes.increment[j];
    }
}

void PitchShift::skip (std::int64_t n) noexcept
{
    if (n <= 0 || grain_length <= 0)
        return;

    // Every grain restarts each grain_length samples, at sample k (from 0) when its step reaches
    // the length there; grains restarting at one sample draw their jitters in grain order. Only
    // each grain's last restart matters: from it on its position is stepped as the samples step it.
    const int length = grain_length;
    const int written = delay.write_position;
    std::array<std::int64_t, grain_count> first {};
    std::array<int, grain_count> order {};
    for (int j = 0; j < grain_count; ++j)
    {
        // A grain of length 4800 at step 600 ends on sample 4199. The value stays below length, so
        // every restart of one cycle comes before those of the next.
        first[(size_t) j] = std::max (0, length - grains[(size_t) j].step - 1);
        order[(size_t) j] = j;
    }
    // Sorted by time so the jitters are drawn in the order process would draw them; stability
    // keeps grain order on ties.
    std::stable_sort (order.begin(), order.end(), [&first] (int a, int b) { return first[(size_t) a] < first[(size_t) b]; });

    auto place = [this, length, written, n] (Grain& g, std::int64_t k) {
        const float jitter = (float) (sample_rate / 1000.0 * (next_jitter() / 1000.0) * jitter_ms);
        g.increment = ratio;
        g.position = (float) (delay.size + (int) (((std::int64_t) written + k) & delay.mask)) - (float) length * ratio - jitter;
        // Repeated addition, not one multiplication, so that the float rounding matches process.
        for (std::int64_t i = k + 1; i < n; ++i)
            g.position += g.increment;
        g.step = (int) (n - 1 - k);
    };

    for (std::int64_t cycle = 0;; cycle += length)
    {
        bool any = false;
        for (const int j : order)
        {
            const auto k = first[(size_t) j] + cycle;
            if (k >= n)
                break;
            any = true;
            // With n = 10000, length 4800 and a first restart at 4199, that restart only draws its
            // jitter; the one at 8999 is the last, places the grain and leaves its step at 1000.
            if (k + length >= n)
                place (grains[(size_t) j], k);
            else
                next_jitter();
        }
        if (! any)
            break;
    }

    // A grain that does not end within the gap only moves on.
    for (int j = 0; j < grain_count; ++j)
        if (first[(size_t) j] >= n)
        {
            auto& g = grains[(size_t) j];
            // The first restart lies at n or later, so n is shorter than a grain here and the cast
            // cannot overflow.
            g.step += (int) n;
            for (std::int64_t i = 0; i < n; ++i)
                g.position += g.increment;
        }

    delay.write_position = (int) (((std::int64_t) written + n) & delay.mask);
}

//==============================================================================
juce::AudioBuffer<float> Conv::make_impulse_response()
{
    juce::AudioBuffer<float> ir (1, ir_length);
    juce::Random random (1);
    auto* s = ir.getWritePointer (0);
    // The envelope falls to 1/1000 over the whole length; halfway, at sample 15000, it is about
    // 0.032, or -30 dB.
    const double k = std::log (1000.0) / ir_length;
    for (int i = 0; i < ir_length; ++i)
        s[i] = (2.0f * random.nextFloat() - 1.0f) * (float) std::exp (-i * k);

    // Scaled here, at its own rate, to the framework's normal level (0.125 / RMS sum). Scaled
    // after resampling instead, the in-band gain would rise 3 dB per doubling of the rate (the
    // same energy spread over a wider band) and the shimmer loop would run away at high rates;
    // impulse_response_at scales the resampled response by the rate ratio instead, which keeps
    // its gain.
    double energy = 0.0;
    for (int i = 0; i < ir_length; ++i)
        energy += (double) s[i] * s[i];
    if (energy > 0.0)
        ir.applyGain ((float) (0.125 / std::sqrt (energy)));
    return ir;
}

juce::AudioBuffer<float> Conv::impulse_response_at (double rate)
{
    auto response = make_impulse_response();
    if (rate == ir_rate)
        return response;

    const double ratio = ir_rate / rate;
    // Refers to response without copying it, so response must outlive the source and the
    // resampler.
    juce::MemoryAudioSource source (response, false);
    juce::ResamplingAudioSource resampler (&source, false, 1);
    // ratio counts source samples per output sample: at 96 kHz it is about 0.459, and 30000
    // samples become 65306.
    const int length = juce::roundToInt (std::max (1.0, response.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, ir_rate);

    juce::AudioBuffer<float> resampled (1, length);
    resampler.getNextAudioBlock ({ &resampled, 0, length });
    resampled.applyGain ((float) ratio);
    return resampled;
}

Conv::Conv() = default;

void Conv::prepare (double rate)
{
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    tap.set_ms (rate, (float) delay_ms);
    delay.prepare (rate, (float) delay_ms);
    const auto response = impulse_response_at (rate);
    convolution.set_response (response.getReadPointer (0), response.getNumSamples(), partition_size);
    // Until this is set, process leaves the convolution out and uses the plain input in its place.
    prepared = true;
    reset();
}

void Conv::reset() noexcept
{
    delay.clear();
    convolution.reset();
}

void Conv::process (const StereoBuffer& in, StereoBuffer& out, int n) noexcept
{
    n = std::min (n, kSubBlockSize);
    float* s = scratch.data;
    // Works on a copy because in and out may be the same buffer, and the dry part of the mix still
    // needs in.l below.
    copy_samples (in.l, s, n);

    if (prepared)
        convolution.process (s, s, n);

    const float w = std::clamp (wet, 0.0f, 1.0f);
    // The squares of the two gains add up to 1, which holds the power steady for unrelated
    // signals: a width of 0.25 gives 0.5 for the delayed signal and about 0.87 for the direct one.
    const float sw = std::sqrt (std::clamp (width, 0.0f, 1.0f));
    const float sd = std::sqrt (1.0f - std::clamp (width, 0.0f, 1.0f));

    for (int i = 0; i < n; ++i)
    {
        const float l = 6.0f * w * s[i] + (1.0f - w) * in.l[i];
        out.l[i] = l;
        if (width > 0.0f)
        {
            const float r = delay.read (tap.whole, tap.frac);
            out.r[i] = r * sw + l * sd;
            delay.write (l);
        }
        else
        {
            out.r[i] = l;
        }
    }
}

} // namespace tessaron
