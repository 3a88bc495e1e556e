#include "engine/filter/ModalBank.h"

#include "dsp/Waveshapers.h"
#include "engine/wavetable/LoadedAudio.h"
#include "engine/wavetable/WavetableImport.h"
#include "foundation/TheLog.h"

#include <juce_dsp/juce_dsp.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
constexpr const char* kDefaultName = "OVERTONES";
constexpr int kTrainingFftOrder = 17;
constexpr int kTrainingModes = 32;

bool is_number (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

std::shared_ptr<ModalBank> fall_back (const juce::String& reason)
{
    log_static_once ("Modal bank - " + reason + ", using the default bank \"" + kDefaultName + "\"");
    return ModalBank::make_default();
}
} // namespace

//==============================================================================
std::shared_ptr<ModalBank> ModalBank::make_default()
{
    std::vector<float> ratios, gains;
    float g = 1.0f;
    for (int i = 0; i < 16; ++i)
    {
        ratios.push_back ((float) (i + 1));
        gains.push_back (g);
        g *= 0.97f;
    }
    return from_arrays (ratios, gains, kDefaultName);
}

std::shared_ptr<ModalBank> ModalBank::from_arrays (const std::vector<float>& r, const std::vector<float>& g,
                                                   const juce::String& bankName)
{
    const size_t n = std::min (r.size(), g.size());
    if (n == 0)
        return make_default();

    auto bank = std::make_shared<ModalBank>();
    bank->ratios.assign (r.begin(), r.begin() + (std::ptrdiff_t) n);
    bank->gains.assign (g.begin(), g.begin() + (std::ptrdiff_t) n);
    bank->name = bankName;
    bank->modes.resize (n);
    bank->highpass.cutoff = 10.0f;
    bank->gain_sum = 0.0f;
    for (float x : bank->gains)
        bank->gain_sum += x;
    return bank;
}

juce::var ModalBank::to_var() const
{
    juce::Array<juce::var> a;
    a.add (magic);
    a.add ((int) ratios.size());
    a.add (name);
    for (size_t k = 0; k < ratios.size(); ++k)
    {
        a.add ((double) ratios[k]);
        a.add ((double) gains[k]);
    }
    return a;
}

std::shared_ptr<ModalBank> ModalBank::from_var (const juce::var& value)
{
    const auto* a = value.getArray();
    if (a == nullptr || a->size() < 3 || ! is_number ((*a)[0]) || (int) (*a)[0] != magic || ! is_number ((*a)[1]))
        return fall_back ("no resonator data");

    const auto n64 = (juce::int64) (*a)[1];
    if (n64 < 0 || (juce::int64) a->size() != 2 * n64 + 3 || ! (*a)[2].isString())
        return fall_back ("malformed resonator data");

    const int n = (int) n64;
    if (n < min_modes || n > max_modes)
        return fall_back ("resonator with " + juce::String (n) + " modes");

    std::vector<float> r ((size_t) n), g ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const auto& rv = (*a)[3 + 2 * k];
        const auto& gv = (*a)[4 + 2 * k];
        const double rd = is_number (rv) ? (double) rv : std::nan ("");
        const double gd = is_number (gv) ? (double) gv : std::nan ("");
        if (! std::isfinite (rd) || ! std::isfinite (gd) || std::abs (rd) > max_form_value || std::abs (gd) > max_form_value)
            return fall_back ("resonator mode " + juce::String (k) + " out of range");
        r[(size_t) k] = (float) rd;
        g[(size_t) k] = (float) gd;
    }
    return from_arrays (r, g, (*a)[2].toString());
}

//==============================================================================
void ModalBank::prepare (double rate) noexcept
{
    if (rate == sample_rate || rate <= 0.0)
        return;

    sample_rate = rate;
    max_frequency = (float) (0.499 * rate);
    highpass.cutoff = 10.0f;
    highpass.make_butterworth_highpass (rate);
    for (auto& m : modes)
        m.sample_rate = (float) rate;
    recompute();

    for (auto* s : { &gain_smoother, &active_modes })
    {
        s->prepare (rate);
        s->set_jump();
    }
}

void ModalBank::reset() noexcept
{
    highpass.reset();
    for (auto& m : modes)
        m.s1 = m.s2 = 0.0f;
    gain_smoother.set_jump();
    active_modes.set_jump();
}

void ModalBank::set (float frequency, float reso, float off, float fraction) noexcept
{
    active_fraction = fraction;
    const bool same = has_set && frequency == base_frequency && reso + 0.1f == resonance && off == offset;
    if (! same)
    {
        has_set = true;
        base_frequency = frequency;
        resonance = reso + 0.1f;
        offset = off;
        recompute();
    }
    active_modes.set_target ((float) (get_num_modes() - 2) * fraction + 2.0f);
}

void ModalBank::recompute() noexcept
{
    if (sample_rate <= 0.0)
        return;

    const float rho = resonance;
    const float Q = rho * 2000.0f + 1.0f;
    const int n = get_num_modes();

    for (int i = 0; i < n; ++i)
    {
        const float s = std::min (0.1f * (float) i, 1.0f) * offset;
        const float f = std::clamp ((s + base_frequency) * ratios[(size_t) i] - s, 20.0f, max_frequency);
        const float K = std::tan (3.1415927f * f / (float) sample_rate);
        const float KQ = K / Q;
        const float D = KQ + 1.0f + K * K;
        auto& m = modes[(size_t) i];
        m.frequency = f;
        m.b0 = KQ / D;
        m.a1 = 2.0f * (K * K - 1.0f) / D;
        m.a2 = (1.0f - KQ + K * K) / D;
    }

    const float G = 17.0f * rho - 6.0f;
    gain_smoother.set_target (G <= -100.0f ? 0.0f : std::max ((float) n - gain_sum, 1.0f) * std::pow (10.0f, G / 20.0f));
}

namespace
{
// The update of every mode for one input sample, four modes to a vector: the band-pass step
// with its output clamped to [-1, 1] (a NaN passes as the scalar comparison lets it), each lane
// the arithmetic of one mode alone. Inlined, so that the modes' vectors stay in registers.
template <int Vectors>
[[gnu::always_inline]] inline void update_modes (__m128 (&b0)[Vectors], __m128 (&a1)[Vectors], __m128 (&a2)[Vectors], __m128 (&s1)[Vectors],
                   __m128 (&s2)[Vectors], float x, float* y) noexcept
{
    const __m128 xv = _mm_set1_ps (x);
    const __m128 one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f);
    const __m128 sign = _mm_set1_ps (-0.0f);
#pragma GCC unroll 8
    for (int k = 0; k < Vectors; ++k)
    {
        const __m128 v = _mm_add_ps (_mm_mul_ps (b0[k], xv), s1[k]);
        // max (-1, v) is "v < -1 ? -1 : v", min (1, t) is "1 < t ? 1 : t", NaN included.
        const __m128 yi = _mm_min_ps (one, _mm_max_ps (minusOne, v));
        s1[k] = _mm_sub_ps (s2[k], _mm_mul_ps (a1[k], yi));
        s2[k] = _mm_sub_ps (_mm_mul_ps (_mm_xor_ps (b0[k], sign), xv), _mm_mul_ps (a2[k], yi));
        _mm_storeu_ps (y + 4 * k, yi);
    }
}
} // namespace

void ModalBank::process (float* channel, int n) noexcept
{
    if (get_num_modes() <= 16)
        run<4> (channel, n, true);
    else
        run<max_modes / 4> (channel, n, true);
}

void ModalBank::process_per_sample (float* channel, int n) noexcept
{
    if (get_num_modes() <= 16)
        run<4> (channel, n, false);
    else
        run<max_modes / 4> (channel, n, false);
}

template <int Vectors>
void ModalBank::run (float* channel, int n, bool batched) noexcept
{
    const int count = get_num_modes();
    auto& hp = highpass;

    // The modes' coefficients and memories in vectors for the block. Unused lanes hold zeros,
    // stay zero and are never summed; the sum keeps the modes' order.
    alignas (16) float b0[max_modes] {}, a1[max_modes] {}, a2[max_modes] {}, s1[max_modes] {}, s2[max_modes] {};
    const int m = std::min (count, 4 * Vectors);
    for (int i = 0; i < m; ++i)
    {
        const auto& mode = modes[(size_t) i];
        b0[i] = mode.b0;
        a1[i] = mode.a1;
        a2[i] = mode.a2;
        s1[i] = mode.s1;
        s2[i] = mode.s2;
    }
    __m128 B0[Vectors], A1[Vectors], A2[Vectors], S1[Vectors], S2[Vectors];
    for (int k = 0; k < Vectors; ++k)
    {
        B0[k] = _mm_load_ps (b0 + 4 * k);
        A1[k] = _mm_load_ps (a1 + 4 * k);
        A2[k] = _mm_load_ps (a2 + 4 * k);
        S1[k] = _mm_load_ps (s1 + 4 * k);
        S2[k] = _mm_load_ps (s2 + 4 * k);
    }
    const float* g = gains.data();
    const float top = (float) std::max (count, 2);

    // The number of modes sounding (d), whole and fractional: modes below j - 1 sound in full,
    // mode j - 1 with the squared fraction.
    auto active = [&] (int& j, float& lastWeight) {
        const float d = std::clamp (active_modes.next(), 2.0f, top);
        j = (int) d;
        lastWeight = (d - (float) j) * (d - (float) j);
    };

    // The modes' outputs summed in order, one sample.
    auto ordered_sum = [&] (const float* y, int j, float lastWeight) {
        float sum = 0.0f;
        if (m < 2)
        {
            for (int i = 0; i < m; ++i)
                sum += g[i] * y[i];
        }
        else
        {
            const int full = std::min (j - 1, m);
            for (int i = 0; i < full; ++i)
                sum += g[i] * y[i];
            if (j - 1 >= 0 && j - 1 < m)
                sum += g[j - 1] * y[j - 1] * lastWeight;
        }
        return sum;
    };

    // The gain, the high-pass and the clipper of one sample.
    auto finish = [&] (float sum) {
        sum *= gain_smoother.next();
        float B = hp.b0 * sum + hp.s1;
        if (std::abs (B) <= 1.0e-8f)
            B = 0.0f;
        hp.s1 = hp.b1 * sum - hp.a1 * B + hp.s2;
        hp.s2 = hp.b2 * sum - hp.a2 * B;
        return soft_clip_parabolic (B);
    };

    int s = 0;
    if (batched && m >= 2)
    {
        // Four samples at a time: the modes step sample by sample as ever, then the ordered sums
        // of the four samples run side by side in the lanes of one vector (lane t the scalar sum
        // of sample t, term by term in the same order), as long as the four sum the same modes.
        alignas (16) float y4[4][max_modes] {};
        alignas (16) float yT[max_modes][4];
        const int groups = (m + 3) / 4;
        for (; s + 4 <= n; s += 4)
        {
            int j[4];
            float lastWeight[4];
            for (int t = 0; t < 4; ++t)
                active (j[t], lastWeight[t]);
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t)
                update_modes<Vectors> (B0, A1, A2, S1, S2, channel[s + t], y4[t]);

            alignas (16) float sums[4];
            if (j[0] == j[1] && j[0] == j[2] && j[0] == j[3])
            {
                for (int k = 0; k < groups; ++k)
                {
                    __m128 r0 = _mm_load_ps (y4[0] + 4 * k), r1 = _mm_load_ps (y4[1] + 4 * k);
                    __m128 r2 = _mm_load_ps (y4[2] + 4 * k), r3 = _mm_load_ps (y4[3] + 4 * k);
                    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                    _mm_store_ps (yT[4 * k], r0);
                    _mm_store_ps (yT[4 * k + 1], r1);
                    _mm_store_ps (yT[4 * k + 2], r2);
                    _mm_store_ps (yT[4 * k + 3], r3);
                }
                const int last = j[0] - 1, full = std::min (last, m);
                __m128 acc = _mm_setzero_ps();
                for (int i = 0; i < full; ++i)
                    acc = _mm_add_ps (acc, _mm_mul_ps (_mm_set1_ps (g[i]), _mm_load_ps (yT[i])));
                if (last >= 0 && last < m)
                    acc = _mm_add_ps (acc, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (g[last]), _mm_load_ps (yT[last])),
                                                       _mm_loadu_ps (lastWeight)));
                _mm_store_ps (sums, acc);
            }
            else
            {
                for (int t = 0; t < 4; ++t)
                    sums[t] = ordered_sum (y4[t], j[t], lastWeight[t]);
            }
            for (int t = 0; t < 4; ++t)
                channel[s + t] = finish (sums[t]);
        }
    }

    alignas (16) float y[max_modes] {};
    for (; s < n; ++s)
    {
        int j;
        float lastWeight;
        active (j, lastWeight);
        update_modes<Vectors> (B0, A1, A2, S1, S2, channel[s], y);
        channel[s] = finish (ordered_sum (y, j, lastWeight));
    }

    for (int k = 0; k < Vectors; ++k)
    {
        _mm_store_ps (s1 + 4 * k, S1[k]);
        _mm_store_ps (s2 + 4 * k, S2[k]);
    }
    for (int i = 0; i < m; ++i)
    {
        modes[(size_t) i].s1 = s1[i];
        modes[(size_t) i].s2 = s2[i];
    }
}

//==============================================================================
std::shared_ptr<ModalBank> ModalBank::compute_modes (const std::vector<float>& x, double sr, int order, int numModes,
                                                     const juce::String& bankName, double fallbackPitch)
{
    const int N = 1 << order;
    log_static ("compute modal filter with fame_size=" + juce::String (N));

    if (sr <= 0.0 || numModes <= 0)
        return make_default();

    const auto L = (juce::int64) x.size();
    const juce::int64 o = (N + L / 5 >= L) ? L / 5 : 0;

    std::vector<float> frame ((size_t) (2 * N), 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < N; ++i)
    {
        const juce::int64 at = o + i;
        const float v = at < L ? x[(size_t) at] : 0.0f;
        const double w = std::sin (juce::MathConstants<double>::pi * i / N);
        frame[(size_t) i] = (float) (v * w * w);
        peak = std::max (peak, std::abs (frame[(size_t) i]));
    }
    if (peak > 0.0f)
        for (int i = 0; i < N; ++i)
            frame[(size_t) i] /= peak;

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (frame.data(), true);

    const int M = N / 2 + 1;
    std::vector<float> mag ((size_t) M);
    float top = 0.0f;
    for (int k = 0; k < M; ++k)
    {
        mag[(size_t) k] = std::hypot (frame[(size_t) (2 * k)], frame[(size_t) (2 * k + 1)]);
        top = std::max (top, mag[(size_t) k]);
    }
    if (top > 0.0f)
        for (auto& m : mag)
            m /= top;

    std::vector<int> peaks;
    for (int k = 1; k < M - 1;)
    {
        if (mag[(size_t) (k - 1)] < mag[(size_t) k])
        {
            int last = k;
            while (last + 1 < M && mag[(size_t) (last + 1)] == mag[(size_t) k])
                ++last;
            if (last + 1 < M && mag[(size_t) (last + 1)] < mag[(size_t) k])
                peaks.push_back ((k + last) / 2);
            k = last + 1;
        }
        else
        {
            ++k;
        }
    }
    std::stable_sort (peaks.begin(), peaks.end(), [&] (int a, int b) { return mag[(size_t) a] > mag[(size_t) b]; });

    const int W = (int) (4.0 * M / sr + 0.5);
    std::vector<int> taken;
    std::vector<float> freqs, gainsOut;
    for (int k : peaks)
    {
        if ((int) taken.size() >= numModes)
            break;
        const bool close = std::any_of (taken.begin(), taken.end(), [&] (int t) { return std::abs (t - k) <= W; });
        if (close)
            continue;
        taken.push_back (k);
        freqs.push_back ((float) ((double) k / M * sr * 0.5));
        gainsOut.push_back (mag[(size_t) k]);
    }

    const double reference = ! freqs.empty() && freqs[0] > 0.0f ? (double) freqs[0] : fallbackPitch;
    log_static ("Modal bank trainer - second pitch adjustment: " + juce::String (reference));

    if (freqs.empty() || reference <= 0.0)
        return make_default();

    std::vector<float> ratiosOut;
    for (float f : freqs)
        ratiosOut.push_back ((float) (f / reference));
    return from_arrays (ratiosOut, gainsOut, bankName);
}

ModalBank::Pair ModalBank::train_from_audio (const juce::File& path)
{
    log_static ("Modal bank trainer - " + path.getFullPathName() + " fft_order=" + juce::String (kTrainingFftOrder)
                + " modal_bank_order=" + juce::String (kTrainingModes));

    LoadedAudio audio (path);
    const double sr = audio.sample_rate;

    juce::String refusal;
    if (! audio.exists)
        refusal = "the file cannot be found";
    else if (! audio.read)
        refusal = "not an audio file that can be read";
    else if (audio.refusal.isNotEmpty())
        refusal = audio.refusal;
    else if (audio.claims_more_than_file)
        refusal = "the file holds less audio than its header says (damaged or truncated)";
    else if (audio.length <= 0 || sr <= 0.0)
        refusal = "it holds no audio";
    else
        for (int c = 0; c < audio.samples.getNumChannels() && refusal.isEmpty(); ++c)
        {
            const auto* x = audio.samples.getReadPointer (c);
            for (juce::int64 i = 0; i < audio.length; ++i)
                if (! std::isfinite (x[i]))
                {
                    refusal = "it holds samples that are not numbers";
                    break;
                }
        }

    if (refusal.isNotEmpty())
    {
        log_static ("Modal bank trainer - no audio in " + path.getFullPathName() + ": " + refusal);
        return { make_default(), make_default(), refusal };
    }

    double pitch = estimate_pitch (audio.get_mono (0.0), sr).frequency;
    log_static ("Modal bank trainer - estimated pitch: " + juce::String (pitch, 10) + " sr= " + juce::String (sr, 10));

    if (pitch < 182.0)
        pitch *= 2.0;
    if (pitch > 364.0)
        pitch *= 0.5;
    log_static ("Modal bank trainer - octave adjusted pitch: " + juce::String (pitch));

    const auto bankName = path.getFileNameWithoutExtension();
    auto toVector = [] (const juce::Array<float>& a) { return std::vector<float> (a.begin(), a.end()); };

    Pair pair;
    pair.left = compute_modes (toVector (audio.get_left()), sr, kTrainingFftOrder, kTrainingModes, bankName, pitch);
    pair.right = audio.stereo
                     ? compute_modes (toVector (audio.get_right()), sr, kTrainingFftOrder, kTrainingModes, bankName, pitch)
                     : from_arrays (pair.left->ratios, pair.left->gains, pair.left->name);
    return pair;
}

} // namespace tessaron
