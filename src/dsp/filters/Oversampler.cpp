#include "dsp/filters/Oversampler.h"

#include "dsp/filters/HalfbandKernel.h"
#include "dsp/core/PairLanes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tessaron
{

// One 2x stage. Lanes: 0 left direct path, 1 right direct path, 2 left delayed path, 3 right
// delayed path. The framework splits its list of allpass coefficients into a first half for
// the direct path and the rest for the delayed one; stage k of the vector runs coefficient k on
// the direct lanes and coefficient (direct + k) on the delayed lanes. Where the delayed path has
// one stage fewer, its lanes pass that stage's input on unchanged.
struct Oversampler::Halfband
{
    static constexpr int max_stages = 12;

    struct Path
    {
        int stages = 0, full = 0; // vector stages; stages below `full` exist on every lane
        alignas (16) float alpha[max_stages][4] {};
        alignas (16) float keep[max_stages][4] {}; // all bits set on lanes that run the stage
        alignas (16) float state[max_stages][4] {};
        HalfbandPairLanes pair; // the same design for two oversamplers side by side

        void set (const std::vector<float>& coefficients)
        {
            jassert ((int) coefficients.size() <= 2 * max_stages);
            const int total = std::min ((int) coefficients.size(), 2 * max_stages);
            const int delayed = total / 2, direct = total - delayed;
            stages = direct;
            full = delayed;
            const float on = [] {
                float f;
                const unsigned int bits = 0xffffffffu;
                std::memcpy (&f, &bits, sizeof f);
                return f;
            }();
            for (int k = 0; k < max_stages; ++k)
                for (int lane = 0; lane < 4; ++lane)
                {
                    const bool isDirect = lane < 2;
                    const bool runs = isDirect ? k < direct : k < delayed;
                    alpha[k][lane] = runs ? coefficients[(size_t) (isDirect ? k : direct + k)] : 0.0f;
                    keep[k][lane] = runs ? on : 0.0f;
                }
            pair.stages = stages;
            pair.full = full;
            for (int k = 0; k < max_stages; ++k)
                for (int lane = 0; lane < 8; ++lane)
                {
                    const int own = pair_to_own (lane);
                    pair.alpha[k][lane] = alpha[k][own];
                    pair.keep[k][lane] = keep[k][own];
                }
            clear();
        }

        void clear() noexcept
        {
            for (auto& s : state)
                std::fill (std::begin (s), std::end (s), 0.0f);
        }

        // A pair lane's lane of one oversampler's own vector: the direct path's left and right
        // are lanes 0 and 1, the delayed path's 2 and 3, whichever oversampler the lane is of.
        static int pair_to_own (int lane) noexcept { return (lane & 1) + (lane >= 4 ? 2 : 0); }

        __m128 run (__m128 x) noexcept
        {
            int k = 0;
            for (; k < full; ++k)
            {
                const __m128 a = _mm_load_ps (alpha[k]);
                const __m128 s = _mm_load_ps (state[k]);
                const __m128 out = _mm_add_ps (_mm_mul_ps (a, x), s);
                _mm_store_ps (state[k], _mm_sub_ps (x, _mm_mul_ps (a, out)));
                x = out;
            }
            for (; k < stages; ++k)
            {
                const __m128 a = _mm_load_ps (alpha[k]);
                const __m128 s = _mm_load_ps (state[k]);
                const __m128 m = _mm_load_ps (keep[k]);
                const __m128 out = _mm_add_ps (_mm_mul_ps (a, x), s);
                _mm_store_ps (state[k], _mm_sub_ps (x, _mm_mul_ps (a, out)));
                x = _mm_or_ps (_mm_and_ps (m, out), _mm_andnot_ps (m, x));
            }
            return x;
        }

        // The framework's guard against denormals: memories within 1e-8 of zero (or not
        // numbers) become zero.
        void snap_to_zero() noexcept
        {
            // A stage's four memories at once: what is not outside the band goes, NaN with it.
            const __m128 low = _mm_set1_ps (-1.0e-8f), high = _mm_set1_ps (1.0e-8f);
            for (int k = 0; k < stages; ++k)
            {
                const __m128 v = _mm_load_ps (state[k]);
                _mm_store_ps (state[k], _mm_and_ps (_mm_or_ps (_mm_cmplt_ps (v, low), _mm_cmpgt_ps (v, high)), v));
            }
        }
    };

    Path up, down;
    float delay_down[2] {};
    alignas (16) float buffer[2][2 * kSubBlockSize] {};
    // Two oversamplers' way up in frames of four channels (process_up_frames), in the first one's.
    alignas (32) float frames[8 * kSubBlockSize] {};

    void clear() noexcept
    {
        up.clear();
        down.clear();
        delay_down[0] = delay_down[1] = 0.0f;
        for (auto& b : buffer)
            std::fill (std::begin (b), std::end (b), 0.0f);
    }
};

// Orders 2 to 4: one twice-the-rate stage per order, each laid out in four lanes as the
// twice-the-rate stage is (Halfband::Path). The first stage's way up reads the host-rate
// channels and its way down writes them; stage k's way up writes 2 n << k samples of each
// channel into its buffers, which the next stage reads and its way down writes back.
struct Oversampler::Cascade
{
    struct Stage
    {
        Halfband::Path up, down;
        float delay_down[2] {};
        std::vector<float> buffer[2];
    };

    std::vector<Stage> stages;

    explicit Cascade (int order);
    void clear() noexcept;
    // n host-rate samples up (right may be null), the memories flushed where `guard`.
    void up (const float* left, const float* right, int n, bool guard) noexcept;
    // The top stage's buffers back down to n host-rate samples.
    void down (float* left, float* right, int n, bool guard) noexcept;
    float* top (int channel) noexcept { return stages.back().buffer[channel].data(); }
};

namespace
{
// The coefficients of one of the framework's 2x stages, in the framework's order: the direct
// path's allpasses, then the delayed path's after its unit delay.
std::vector<float> halfband_coefficients (float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> c;
    for (int i = 0; i < structure.directPath.size(); ++i)
        c.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        c.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    return c;
}

// The framework's latency at an order, with and without its rounding up to whole samples. It
// depends on the order alone: the framework's objects design their filters to tell it, so each
// order is asked once a process (thread-safe statics, off the audio thread as prepare is).
struct FrameworkLatency
{
    float rounded = 0.0f, uncompensated = 0.0f;
};

FrameworkLatency ask_framework_latency (int order)
{
    using Os = juce::dsp::Oversampling<float>;
    FrameworkLatency latency;
    Os rounded ((size_t) 1, (size_t) order, Os::filterHalfBandPolyphaseIIR, true, true);
    rounded.initProcessing ((size_t) kSubBlockSize);
    latency.rounded = rounded.getLatencyInSamples();
    latency.uncompensated = Os ((size_t) 1, (size_t) order, Os::filterHalfBandPolyphaseIIR, true, false).getLatencyInSamples();
    return latency;
}

template <int Order>
const FrameworkLatency& framework_latency_of()
{
    static const FrameworkLatency latency = ask_framework_latency (Order);
    return latency;
}

const FrameworkLatency& framework_latency (int order)
{
    switch (order)
    {
        case 1: return framework_latency_of<1>();
        case 2: return framework_latency_of<2>();
        case 3: return framework_latency_of<3>();
        default: return framework_latency_of<4>();
    }
}

// Stage k's way up or down as the framework designs it at maximum quality: the first stage's
// bands half as wide, each later stage's stop bands 10 dB higher. The design depends on the
// stage alone: made once a process and copied, memories cleared, into each oversampler.
template <int Stage, bool Up>
const Oversampler::Halfband::Path& designed_path()
{
    static const Oversampler::Halfband::Path path = [] {
        const float width = Stage == 0 ? 0.5f : 1.0f;
        Oversampler::Halfband::Path p;
        if (Up)
            p.set (halfband_coefficients (0.10f * width, -90.0f + 10.0f * (float) Stage));
        else
            p.set (halfband_coefficients (0.12f * width, -75.0f + 10.0f * (float) Stage));
        return p;
    }();
    return path;
}

const Oversampler::Halfband::Path& designed_path (int stage, bool up)
{
    switch (stage)
    {
        case 0: return up ? designed_path<0, true>() : designed_path<0, false>();
        case 1: return up ? designed_path<1, true>() : designed_path<1, false>();
        case 2: return up ? designed_path<2, true>() : designed_path<2, false>();
        default: return up ? designed_path<3, true>() : designed_path<3, false>();
    }
}

// The framework's latency-compensating delay does not flush its decaying tail.
void flush_tail (float* channel, int n) noexcept
{
    int i = 0;
    // Four at a time: |x| < 1e-15 becomes 0 (a NaN compares false and stays).
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), limit = _mm_set1_ps (1.0e-15f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (channel + i);
        _mm_storeu_ps (channel + i, _mm_andnot_ps (_mm_cmplt_ps (_mm_and_ps (v, magnitude), limit), v));
    }
    for (; i < n; ++i)
        if (std::abs (channel[i]) < 1.0e-15f)
            channel[i] = 0.0f;
}
} // namespace

void Oversampler::ThiranDelay::set (float delayInSamples) noexcept
{
    on = true;
    const float d = juce::jlimit (0.0f, 2.0f, delayInSamples);
    whole = (int) std::floor (d);
    fraction = d - (float) whole;
    if (fraction < 0.618f && whole >= 1)
    {
        fraction++;
        whole--;
    }
    alpha = (1 - fraction) / (1 + fraction);
    clear();
}

void Oversampler::ThiranDelay::clear() noexcept
{
    for (auto& h : history)
        std::fill (std::begin (h), std::end (h), 0.0f);
    previous[0] = previous[1] = 0.0f;
}

namespace
{
// The delay of less than two samples (no whole sample, a fraction above zero) over a block, its
// history in registers: what the framework's design gives.
float thiran_fractional_block (float* h, float v, float alpha, float* x, int n) noexcept
{
    float h0 = h[0], h1 = h[1], h2 = h[2];
    for (int i = 0; i < n; ++i)
    {
        h2 = h1;
        h1 = h0;
        h0 = x[i];
        v = h1 + alpha * (h0 - v);
        x[i] = v;
    }
    h[0] = h0;
    h[1] = h1;
    h[2] = h2;
    return v;
}
} // namespace

void Oversampler::ThiranDelay::process (int channel, float* x, int n) noexcept
{
    float* h = history[channel];
    float v = previous[channel];
    if (whole == 0 && fraction != 0)
        v = thiran_fractional_block (h, v, alpha, x, n);
    else
    {
        for (int i = 0; i < n; ++i)
        {
            h[2] = h[1];
            h[1] = h[0];
            h[0] = x[i];
            const float value1 = h[whole], value2 = h[whole + 1];
            v = fraction == 0 ? value1 : value2 + alpha * (value1 - v);
            x[i] = v;
        }
    }
    previous[channel] = v;
}

void Oversampler::ThiranDelay::process_pair (float* l, float* r, int n) noexcept
{
    if (! (whole == 0 && fraction != 0))
    {
        process (0, l, n);
        process (1, r, n);
        return;
    }

    // The fractional allpass of both channels in the lanes of one vector: each lane the scalar
    // block's v = h1 + alpha (h0 - v), the inputs' history shifted along.
    const __m128 a = pair_lanes (alpha, alpha);
    __m128 h0 = pair_lanes (history[0][0], history[1][0]), h1 = pair_lanes (history[0][1], history[1][1]);
    __m128 h2 = pair_lanes (history[0][2], history[1][2]), v = pair_lanes (previous[0], previous[1]);
    run_pair_lanes (l, r, n, [&] (__m128 x) {
        h2 = h1;
        h1 = h0;
        h0 = x;
        v = _mm_add_ps (h1, _mm_mul_ps (a, _mm_sub_ps (h0, v)));
        return v;
    });
    split_pair_lanes (h0, history[0][0], history[1][0]);
    split_pair_lanes (h1, history[0][1], history[1][1]);
    split_pair_lanes (h2, history[0][2], history[1][2]);
    split_pair_lanes (v, previous[0], previous[1]);
}

Oversampler::Oversampler (int requestedOrder, bool integerLatency, int numChannels)
    : requested_order (requestedOrder),
      integer_latency (integerLatency),
      num_channels (std::clamp (numChannels, 1, 2))
{
}

Oversampler::~Oversampler() = default;
Oversampler::Oversampler (Oversampler&&) noexcept = default;
Oversampler& Oversampler::operator= (Oversampler&&) noexcept = default;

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
    halfband.reset();
    delay = {};
    cascade.reset();
    latency = 0.0f;

    if (order < 1)
        return;

    // The framework's own object tells the latency (its delay is set as it prepares).
    const auto& framework = framework_latency (order);
    latency = integer_latency ? framework.rounded : framework.uncompensated;
    if (order > 1)
        cascade = std::make_unique<Cascade> (order);
    else
    {
        // The framework's maximum-quality first stage.
        halfband = std::make_unique<Halfband>();
        halfband->up = designed_path (0, true);
        halfband->down = designed_path (0, false);
        halfband->clear();
    }

    if (integer_latency)
    {
        // The framework's fractional delay that rounds the latency up to whole samples.
        const float uncompensated = framework.uncompensated;
        float fraction = 1.0f - (uncompensated - std::floor (uncompensated));
        if (fraction == 1.0f)
            fraction = 0.0f;
        else if (fraction < 0.618f)
            fraction += 1.0f;
        if (fraction > 0.0f)
            delay.set (fraction);
    }
}

int Oversampler::measure_peak_delay() const
{
    if (order < 1)
        return 0;

    Oversampler probe (requested_order, integer_latency, 1);
    probe.prepare (sample_rate);

    // The filters' responses die out within a few sub-blocks at every order.
    constexpr int blocks = 8;
    float response[blocks * kSubBlockSize] {};
    response[0] = 1.0f;
    for (int b = 0; b < blocks; ++b)
    {
        float* x = response + b * kSubBlockSize;
        probe.process_up (x, kSubBlockSize);
        probe.process_down (x, kSubBlockSize);
    }

    int peak = 0;
    for (int i = 1; i < blocks * kSubBlockSize; ++i)
        if (std::abs (response[i]) > std::abs (response[peak]))
            peak = i;
    return peak;
}

void Oversampler::set_order (int requestedOrder, bool integerLatency)
{
    integer_latency = integerLatency;
    const int clamped = std::clamp (requestedOrder, 0, 4);

    if (clamped == requested_order)
        return;

    requested_order = clamped;

    if (sample_rate > 0.0)
        prepare (sample_rate);
}

void Oversampler::reset() noexcept
{
    if (halfband != nullptr)
        halfband->clear();
    delay.clear();
    if (cascade != nullptr)
        cascade->clear();
}

namespace
{
using Path = Oversampler::Halfband::Path;

// A path over a block with its coefficients and memories held in registers: the same arithmetic,
// lane for lane, as Path::run sample by sample. `load (i)` gives the input vector of sample i,
// `store (i, v)` takes its output.
template <int Stages, int Full, typename Load, typename Store>
void run_block (Path& p, int n, Load&& load, Store&& store) noexcept
{
    __m128 a[Stages], state[Stages], keep[Stages];
#pragma GCC unroll 8
    for (int k = 0; k < Stages; ++k)
    {
        a[k] = _mm_load_ps (p.alpha[k]);
        state[k] = _mm_load_ps (p.state[k]);
        keep[k] = _mm_load_ps (p.keep[k]);
    }
    for (int i = 0; i < n; ++i)
    {
        __m128 x = load (i);
#pragma GCC unroll 8
        for (int k = 0; k < Stages; ++k)
        {
            const __m128 out = _mm_add_ps (_mm_mul_ps (a[k], x), state[k]);
            state[k] = _mm_sub_ps (x, _mm_mul_ps (a[k], out));
            x = k < Full ? out : _mm_or_ps (_mm_and_ps (keep[k], out), _mm_andnot_ps (keep[k], x));
        }
        store (i, x);
    }
#pragma GCC unroll 8
    for (int k = 0; k < Stages; ++k)
        _mm_store_ps (p.state[k], state[k]);
}

// The block form for the path's shape where one is built, otherwise the path one sample at a time.
template <typename Load, typename Store>
void run_path (Path& p, int n, Load&& load, Store&& store) noexcept
{
    const bool built = with_halfband_shape (p.stages, p.full, [&] (auto stages, auto full) {
        run_block<decltype (stages)::value, decltype (full)::value> (p, n, load, store);
    });
    if (! built)
        for (int i = 0; i < n; ++i)
            store (i, p.run (load (i)));
}
} // namespace

namespace
{
// The way up's lanes: (l, r, l, r) in; (l even, r even, l odd, r odd) out.
struct UpLanes
{
    const float* left;
    const float* right;
    float* out_l;
    float* out_r;

    __m128 load (int i) const noexcept
    {
        const float l = left[i], r = right != nullptr ? right[i] : 0.0f;
        return _mm_setr_ps (l, r, l, r);
    }

    void store (int i, __m128 v) const noexcept
    {
        const __m128 byChannel = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (out_l + 2 * i), byChannel);
        _mm_storeh_pi (reinterpret_cast<__m64*> (out_r + 2 * i), byChannel);
    }
};

// The way down's lanes; lanes 0 and 1 of `delayed` hold the delayed path's last outputs (left,
// right).
struct DownLanes
{
    const float* in_l;
    const float* in_r;
    float* left;
    float* right;
    __m128 delayed;

    static __m128 load (const float* inL, const float* inR, int i) noexcept
    {
        const __m128 l = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (inL + 2 * i)));
        const __m128 r = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (inR + 2 * i)));
        return _mm_unpacklo_ps (l, r);
    }

    static void store (__m128& delayed, __m128 half, float* left, float* right, int i, __m128 v) noexcept
    {
        const __m128 out = _mm_mul_ps (_mm_add_ps (delayed, v), half);
        left[i] = _mm_cvtss_f32 (out);
        if (right != nullptr)
            right[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        delayed = _mm_movehl_ps (delayed, v);
    }

    __m128 load (int i) const noexcept { return load (in_l, in_r, i); }
    void store (int i, __m128 v) noexcept { store (delayed, _mm_set1_ps (0.5f), left, right, i, v); }

    /** The delayed path's last outputs from a way down's memory, and back into it. */
    static __m128 resume (const float (&memory)[2]) noexcept { return _mm_setr_ps (memory[0], memory[1], 0.0f, 0.0f); }
    static void keep (__m128 delayed, float (&memory)[2]) noexcept
    {
        alignas (16) float last[4];
        _mm_store_ps (last, delayed);
        memory[0] = last[0];
        memory[1] = last[1];
    }
};

} // namespace

Oversampler::Cascade::Cascade (int order)
{
    stages.resize ((size_t) juce::jlimit (2, 4, order));
    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        stage.up = designed_path ((int) k, true);
        stage.down = designed_path ((int) k, false);
        for (auto& b : stage.buffer)
            b.assign ((size_t) (2 * kSubBlockSize) << k, 0.0f);
    }
}

void Oversampler::Cascade::clear() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.clear();
        stage.down.clear();
        stage.delay_down[0] = stage.delay_down[1] = 0.0f;
        for (auto& b : stage.buffer)
            std::fill (b.begin(), b.end(), 0.0f);
    }
}

void Oversampler::Cascade::up (const float* left, const float* right, int n, bool guard) noexcept
{
    for (auto& stage : stages)
    {
        const UpLanes io { left, right, stage.buffer[0].data(), stage.buffer[1].data() };
        run_path (
            stage.up, n, [io] (int i) { return io.load (i); }, [io] (int i, __m128 v) { io.store (i, v); });
        if (guard)
            stage.up.snap_to_zero();
        left = stage.buffer[0].data();
        right = right != nullptr ? stage.buffer[1].data() : nullptr;
        n *= 2;
    }
}

void Oversampler::Cascade::down (float* left, float* right, int n, bool guard) noexcept
{
    const __m128 half = _mm_set1_ps (0.5f);
    for (size_t k = stages.size(); k-- > 0;)
    {
        auto& stage = stages[k];
        const float* inL = stage.buffer[0].data();
        const float* inR = stage.buffer[1].data();
        // Down into the buffers of the stage below, the last into the channels.
        float* outL = k > 0 ? stages[k - 1].buffer[0].data() : left;
        float* outR = right == nullptr ? nullptr : k > 0 ? stages[k - 1].buffer[1].data() : right;
        __m128 delayed = DownLanes::resume (stage.delay_down);
        auto load = [inL, inR] (int i) { return DownLanes::load (inL, inR, i); };
        auto store = [&delayed, half, outL, outR] (int i, __m128 v) { DownLanes::store (delayed, half, outL, outR, i, v); };
        run_path (stage.down, n << k, load, store);
        DownLanes::keep (delayed, stage.delay_down);
        if (guard)
            stage.down.snap_to_zero();
    }
}

void Oversampler::up (float* left, float* right, int n) noexcept
{
    auto& h = *halfband;
    const UpLanes io { left, right, h.buffer[0], h.buffer[1] };
    run_path (
        h.up, n, [io] (int i) { return io.load (i); }, [io] (int i, __m128 v) { io.store (i, v); });
    if (ends_cell)
        h.up.snap_to_zero();
}

void Oversampler::down (float* left, float* right, int n) noexcept
{
    auto& h = *halfband;
    const float* inL = h.buffer[0];
    const float* inR = h.buffer[1];
    __m128 delayed = DownLanes::resume (h.delay_down);
    const __m128 half = _mm_set1_ps (0.5f);
    auto load = [inL, inR] (int i) { return DownLanes::load (inL, inR, i); };
    auto store = [&delayed, half, left, right] (int i, __m128 v) { DownLanes::store (delayed, half, left, right, i, v); };
    run_path (h.down, n, load, store);
    end_down (delayed, left, right, n);
}

void Oversampler::end_down (__m128 delayed, float* left, float* right, int n) noexcept
{
    auto& h = *halfband;
    DownLanes::keep (delayed, h.delay_down);
    if (ends_cell)
        h.down.snap_to_zero();

    if (delay.on)
    {
        if (right != nullptr)
            delay.process_pair (left, right, n);
        else
            delay.process (0, left, n);
    }
}


namespace
{
// The fractional delays of two oversamplers as the pair's four lanes, where both run the same
// fractional delay (the lanes can then carry it); false otherwise.
bool delays_in_lanes (const Oversampler::ThiranDelay& a, const Oversampler::ThiranDelay& b, HalfbandPairDelay& lanes) noexcept
{
    auto fractional = [] (const Oversampler::ThiranDelay& t) { return t.on && t.whole == 0 && t.fraction != 0; };
    if (! fractional (a) || ! fractional (b) || a.alpha != b.alpha)
        return false;
    lanes.alpha = a.alpha;
    const Oversampler::ThiranDelay* both[2] = { &a, &b };
    for (int c = 0; c < 4; ++c)
    {
        const auto& t = *both[c / 2];
        lanes.h0[c] = t.history[c % 2][0];
        lanes.h1[c] = t.history[c % 2][1];
        lanes.h2[c] = t.history[c % 2][2];
        lanes.v[c] = t.previous[c % 2];
    }
    return true;
}

void delays_from_lanes (const HalfbandPairDelay& lanes, Oversampler::ThiranDelay& a, Oversampler::ThiranDelay& b) noexcept
{
    Oversampler::ThiranDelay* both[2] = { &a, &b };
    for (int c = 0; c < 4; ++c)
    {
        auto& t = *both[c / 2];
        t.history[c % 2][0] = lanes.h0[c];
        t.history[c % 2][1] = lanes.h1[c];
        t.history[c % 2][2] = lanes.h2[c];
        t.previous[c % 2] = lanes.v[c];
    }
}
} // namespace

bool Oversampler::pairs_with (const Oversampler& other) const noexcept
{
    // One design at twice the rate whatever the rate, so two such oversamplers share coefficients.
    return halfband != nullptr && other.halfband != nullptr && num_channels == 2 && other.num_channels == 2
        && halfband->up.stages == other.halfband->up.stages && halfband->up.full == other.halfband->up.full
        && halfband->down.stages == other.halfband->down.stages && halfband->down.full == other.halfband->down.full;
}

float* Oversampler::process_up_frames (Oversampler& a, float* l, float* r, Oversampler& b, float* ol, float* orr, int n,
                                       float (*dc)[4]) noexcept
{
    if (! a.pairs_with (b))
        return nullptr;
    n = juce::jmin (n, kSubBlockSize);
    auto& ha = *a.halfband;
    auto& hb = *b.halfband;
    const float* const in[4] = { l, r, ol, orr };
    // The pair's cell is the first one's: the two voices render the same pieces.
    halfband_pair_up (ha.up.pair, ha.up.state, hb.up.state, in, ha.frames, n, a.ends_cell, dc);
    return ha.frames;
}

template <typename Down>
bool Oversampler::finish_down_frames (Oversampler& a, Oversampler& b, float* const (&out)[4], int n, Down&& down) noexcept
{
    auto& ha = *a.halfband;
    auto& hb = *b.halfband;
    float delayed[4] = { ha.delay_down[0], ha.delay_down[1], hb.delay_down[0], hb.delay_down[1] };
    HalfbandPairDelay delays;
    const bool inLanes = delays_in_lanes (a.delay, b.delay, delays);
    const bool alone = ! inLanes && (a.delay.on || b.delay.on);
    // The kernels guard the memories where the pair's cell (the first one's) ends.
    if (! down (delayed, inLanes ? &delays : nullptr, ! alone))
        return false;
    float* l = out[0];
    float* r = out[1];
    float* ol = out[2];
    float* orr = out[3];
    ha.delay_down[0] = delayed[0];
    ha.delay_down[1] = delayed[1];
    hb.delay_down[0] = delayed[2];
    hb.delay_down[1] = delayed[3];
    if (inLanes)
        delays_from_lanes (delays, a.delay, b.delay);
    else if (alone)
    {
        // Each one's own delay, then the flush the kernel left out.
        if (a.delay.on)
            a.delay.process_pair (l, r, n);
        if (b.delay.on)
            b.delay.process_pair (ol, orr, n);
        for (auto* channel : out)
            flush_tail (channel, n);
    }
    return true;
}

void Oversampler::process_down_frames (Oversampler& a, float* l, float* r, Oversampler& b, float* ol, float* orr, int n) noexcept
{
    jassert (a.pairs_with (b));
    n = juce::jmin (n, kSubBlockSize);
    auto& ha = *a.halfband;
    float* const out[4] = { l, r, ol, orr };
    finish_down_frames (a, b, out, n, [&] (float* delayed, HalfbandPairDelay* delays, bool flush) {
        halfband_pair_down (ha.down.pair, ha.down.state, b.halfband->down.state, ha.frames, delayed, delays, flush, out, n,
                            a.ends_cell);
        return true;
    });
}

bool Oversampler::process_tanh_frames (Oversampler& a, float* l, float* r, Oversampler& b, float* ol, float* orr,
                                       const float (&gain)[4], const float (&divisor)[4], int n) noexcept
{
    if (! a.pairs_with (b))
        return false;
    n = juce::jmin (n, kSubBlockSize);
    auto& ha = *a.halfband;
    auto& hb = *b.halfband;
    const float* const in[4] = { l, r, ol, orr };
    float* const out[4] = { l, r, ol, orr };
    return finish_down_frames (a, b, out, n, [&] (float* delayed, HalfbandPairDelay* delays, bool flush) {
        return halfband_pair_tanh (ha.up.pair, ha.up.state, hb.up.state, ha.down.pair, ha.down.state, hb.down.state, in, delayed,
                                   delays, flush, gain, divisor, out, n, a.ends_cell);
    });
}

bool Oversampler::process_tanh_alone (float* l, float* r, float gain, float divisor, int n) noexcept
{
    if (halfband == nullptr || num_channels != 2 || n <= 0)
        return false;
    n = juce::jmin (n, kSubBlockSize);
    auto& h = *halfband;
    const HalfbandAlonePath up { h.up.alpha, h.up.keep, h.up.state, h.up.stages, h.up.full };
    const HalfbandAlonePath down { h.down.alpha, h.down.keep, h.down.state, h.down.stages, h.down.full };
    // The fractional delay in the kernel's lanes 0 and 1; a delay of whole samples after it, then
    // the flush the kernel left out.
    const bool inLanes = delay.on && delay.whole == 0 && delay.fraction != 0;
    HalfbandPairDelay lanes;
    if (inLanes)
    {
        lanes.alpha = delay.alpha;
        for (int c = 0; c < 2; ++c)
        {
            lanes.h0[c] = delay.history[c][0];
            lanes.h1[c] = delay.history[c][1];
            lanes.h2[c] = delay.history[c][2];
            lanes.v[c] = delay.previous[c];
        }
    }
    const bool alone = ! inLanes && delay.on;
    if (! halfband_alone_tanh (up, down, h.delay_down, inLanes ? &lanes : nullptr, ! alone, gain, divisor, l, r, n, ends_cell))
        return false;
    if (inLanes)
        for (int c = 0; c < 2; ++c)
        {
            delay.history[c][0] = lanes.h0[c];
            delay.history[c][1] = lanes.h1[c];
            delay.history[c][2] = lanes.h2[c];
            delay.previous[c] = lanes.v[c];
        }
    else if (alone)
    {
        delay.process_pair (l, r, n);
        flush_tail (l, n);
        flush_tail (r, n);
    }
    return true;
}

Buffer Oversampler::process_up (float* channel, int n) noexcept
{
    if (halfband == nullptr && cascade == nullptr)
        return Buffer::view (channel, n);

    // The buffers hold one sub-block; never let a longer block run past them. An oversampler
    // made for two channels carries one alone as its left channel.
    jassert (n <= kSubBlockSize);
    n = juce::jmin (n, kSubBlockSize);

    if (halfband != nullptr)
    {
        up (channel, nullptr, n);
        return Buffer::view (halfband->buffer[0], 2 * n);
    }

    cascade->up (channel, nullptr, n, ends_cell);
    return Buffer::view (cascade->top (0), n << order);
}

StereoBuffer Oversampler::process_up (float* left, float* right, int n) noexcept
{
    if (halfband == nullptr && cascade == nullptr)
        return StereoBuffer::view (left, right, n);

    jassert (n <= kSubBlockSize && num_channels == 2);
    n = juce::jmin (n, kSubBlockSize);

    if (halfband != nullptr)
    {
        up (left, right, n);
        return StereoBuffer::view (halfband->buffer[0], halfband->buffer[1], 2 * n);
    }

    cascade->up (left, right, n, ends_cell);
    return StereoBuffer::view (cascade->top (0), cascade->top (1), n << order);
}

void Oversampler::process_down (float* channel, int n) noexcept
{
    if (halfband == nullptr && cascade == nullptr)
        return;

    jassert (n <= kSubBlockSize);
    n = juce::jmin (n, kSubBlockSize);

    if (halfband != nullptr)
        down (channel, nullptr, n);
    else
    {
        cascade->down (channel, nullptr, n, ends_cell);
        if (delay.on)
            delay.process (0, channel, n);
    }
    flush_tail (channel, n);
}

void Oversampler::process_down (float* left, float* right, int n) noexcept
{
    if (halfband == nullptr && cascade == nullptr)
        return;

    jassert (n <= kSubBlockSize && num_channels == 2);
    n = juce::jmin (n, kSubBlockSize);

    if (halfband != nullptr)
        down (left, right, n);
    else
    {
        cascade->down (left, right, n, ends_cell);
        if (delay.on)
            delay.process_pair (left, right, n);
    }
    flush_tail (left, n);
    flush_tail (right, n);
}

} // namespace tessaron
