#include "dsp/filters/Decimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tessaron
{

namespace
{
// What the stages keep out of the band they guard.
constexpr double stop_attenuation_db = 100.0;
// The band the output keeps, and where the last stage stops, as parts of the output rate.
constexpr double pass_edge = 0.45, stop_edge = 0.55;
constexpr double pi = 3.14159265358979323846;

double bessel_i0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1.0e-17 * sum)
            break;
    }
    return sum;
}

/** The dot product of a window of interleaved stereo frames with the taps (each twice, for the
    two channels), TAPS frames: left into yl, right into yr. TAPS is even, so the window is whole
    vectors of two frames. */
void stereo_dot (const float* x, const float* c, int taps, float& yl, float& yr) noexcept
{
#if defined(__SSE2__)
    __m128 sum = _mm_setzero_ps();
    for (int q = 0; q < 2 * taps; q += 4)
        sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (x + q), _mm_loadu_ps (c + q)));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, sum);
#else
    float lanes[4] = {};
    for (int q = 0; q < 2 * taps; q += 4)
        for (int k = 0; k < 4; ++k)
            lanes[k] += x[q + k] * c[q + k];
#endif
    yl = lanes[0] + lanes[2];
    yr = lanes[1] + lanes[3];
}
} // namespace

int Decimator::half_length_of (int from_output) noexcept
{
    // The stage's input runs at 2^(from_output + 1) times the output rate. The last stage keeps
    // the band below pass_edge and stops above stop_edge; an earlier one only has to stop what
    // its decimation folds onto the band the later stages keep (below stop_edge).
    const double scale = std::ldexp (1.0, from_output + 1);
    const double pass = pass_edge / scale;
    const double stop = from_output == 0 ? stop_edge / scale : 0.5 - stop_edge / scale;
    // The Kaiser window's length for the attenuation over that transition. The estimate falls
    // short for the shortest guards (under twenty taps, from the third stage before the output
    // on), whose fold near four times the output rate it left 90 dB down: those are designed for
    // 10 dB more.
    const double attenuation = stop_attenuation_db + (from_output >= 2 ? 10.0 : 0.0);
    const double length = (attenuation - 7.95) / (14.36 * (stop - pass));
    const int least = (int) std::ceil (length / 2.0);
    // The centre at an odd distance 2k + 1, k a multiple of 2^from_output, so that the delay,
    // k of the stage's output samples, is whole samples at the cascade's output.
    const int step = 1 << from_output;
    const int k = (least / 2 + step - 1) / step * step;
    return 2 * std::max (k, step) + 1;
}

int Decimator::third_half_length (int after) noexcept
{
    // The stage's input runs at 3 x after times the output rate. Last, it keeps the band below
    // pass_edge and stops above stop_edge; earlier, it only has to stop what its decimation folds
    // onto the band the later stages keep (below stop_edge).
    const double scale = 3.0 * after;
    const double pass = pass_edge / scale;
    const double stop = after == 1 ? stop_edge / scale : (after - stop_edge) / scale;
    const double length = (stop_attenuation_db - 7.95) / (14.36 * (stop - pass));
    const int least = (int) std::ceil (length / 2.0);
    // The centre at a distance 3k + 2 from the newest tap, the one the stage computes on, so that
    // it lies on the first input of a group, k of the stage's output samples back; k a multiple
    // of `after` so that the delay is whole samples at the cascade's output.
    const int k = ((std::max (least - 2, 0) + 2) / 3 + after - 1) / after * after;
    return 3 * std::max (k, after) + 2;
}

int Decimator::supported (int f) noexcept
{
    for (int s : { 1, 2, 3, 4, 6, 8, 12 })
        if (f <= s)
            return s;
    return max_factor;
}

int Decimator::stages_for (int f) noexcept
{
    // The half-band stages: the power of two left once a factor of three is taken out.
    int power = supported (f);
    if (power % 3 == 0)
        power /= 3;
    int s = 0;
    while ((1 << s) < power)
        ++s;
    return s;
}

int Decimator::latency_for (int f) noexcept
{
    const int count = stages_for (f);
    int total = 0;
    for (int from_output = 0; from_output < count; ++from_output)
        total += (half_length_of (from_output) - 1) / 2 >> from_output;
    if (supported (f) % 3 == 0)
        total += (third_half_length (1 << count) - 2) / 3 >> count;
    return total;
}

void Decimator::prepare (int f)
{
    factor = supported (f);
    stage_count = stages_for (factor);
    has_third = factor % 3 == 0;
    latency = latency_for (factor);
    if (has_third)
    {
        const double after = (double) (1 << stage_count);
        third.build (third_half_length (1 << stage_count), pass_edge / (3.0 * after),
                     stage_count == 0 ? stop_edge / 3.0 : (after - stop_edge) / (3.0 * after));
    }
    for (int i = 0; i < stage_count; ++i)
        stages[(size_t) i].build (half_length_of (stage_count - 1 - i));
}

void Decimator::reset() noexcept
{
    if (has_third)
        third.clear();
    for (int i = 0; i < stage_count; ++i)
        stages[(size_t) i].clear();
}

void Decimator::Stage::build (int m)
{
    half_length = m;
    taps = m + 1;

    // A windowed sinc cut at a quarter of the stage's input rate: every tap at an even distance
    // from the centre but the centre is zero; the taps at odd distances lie on the phase of the
    // newest input.
    const double beta = 0.1102 * (stop_attenuation_db - 8.7);
    const double norm = bessel_i0 (beta);
    std::vector<double> h ((size_t) taps);
    double sum = 0.0;
    for (int j = 0; j < taps; ++j)
    {
        const int i = 2 * j; // the tap's place in the whole filter of 2m + 1 taps
        const double t = (double) (i - m);
        const double x = (double) i / (double) m - 1.0;
        const double window = bessel_i0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x))) / norm;
        const double arg = 0.5 * pi * t;
        h[(size_t) j] = 0.5 * std::sin (arg) / arg * window;
        sum += h[(size_t) j];
    }
    // The odd taps together carry half the gain at DC, the centre the other half.
    coefficients.assign ((size_t) (2 * taps), 0.0f);
    for (int j = 0; j < taps; ++j)
        coefficients[(size_t) (2 * j)] = coefficients[(size_t) (2 * j + 1)] = (float) (h[(size_t) j] * 0.5 / sum);

    history.assign ((size_t) (4 * taps), 0.0f);
    centre.assign ((size_t) (m + 1), 0.0f);
    clear();
}

void Decimator::Stage::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    std::fill (centre.begin(), centre.end(), 0.0f);
    write = centre_write = 0;
    odd = false;
}

bool Decimator::Stage::push (float l, float r, float (&out)[2]) noexcept
{
    if (! odd)
    {
        // The other phase waits (half_length + 1) / 2 of its samples to reach the centre.
        centre[(size_t) (2 * centre_write)] = l;
        centre[(size_t) (2 * centre_write + 1)] = r;
        centre_write = centre_write + 1 < (half_length + 1) / 2 ? centre_write + 1 : 0;
        odd = true;
        return false;
    }
    odd = false;

    float* frame = history.data() + 2 * write;
    frame[0] = frame[2 * taps] = l;
    frame[1] = frame[2 * taps + 1] = r;
    write = write + 1 < taps ? write + 1 : 0;

    // The window from the oldest tap to the newest, contiguous in the doubled history.
    const float* x = history.data() + 2 * write;
    float yl = 0.0f, yr = 0.0f;
    stereo_dot (x, coefficients.data(), taps, yl, yr);
    const float* middle = centre.data() + 2 * centre_write;
    out[0] = yl + 0.5f * middle[0];
    out[1] = yr + 0.5f * middle[1];
    return true;
}

void Decimator::ThirdStage::build (int m, double pass, double stop)
{
    // A windowed sinc cut halfway across the transition, 2m + 1 taps with the centre at m,
    // behind one zero tap so that a window of stereo frames is whole vectors.
    taps = 2 * m + 2;
    const double beta = 0.1102 * (stop_attenuation_db - 8.7);
    const double norm = bessel_i0 (beta);
    const double cut = 0.5 * (pass + stop); // cycles per input sample
    std::vector<double> h ((size_t) taps, 0.0);
    double sum = 0.0;
    for (int i = 0; i <= 2 * m; ++i)
    {
        const double t = (double) (i - m);
        const double x = t / (double) m;
        const double window = bessel_i0 (beta * std::sqrt (std::max (0.0, 1.0 - x * x))) / norm;
        const double arg = 2.0 * pi * cut * t;
        h[(size_t) (i + 1)] = (i == m ? 2.0 * cut : std::sin (arg) / (pi * t)) * window;
        sum += h[(size_t) (i + 1)];
    }
    coefficients.assign ((size_t) (2 * taps), 0.0f);
    for (int j = 0; j < taps; ++j)
        coefficients[(size_t) (2 * j)] = coefficients[(size_t) (2 * j + 1)] = (float) (h[(size_t) j] / sum);

    history.assign ((size_t) (4 * taps), 0.0f);
    clear();
}

void Decimator::ThirdStage::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    write = phase = 0;
}

bool Decimator::ThirdStage::push (float l, float r, float (&out)[2]) noexcept
{
    float* frame = history.data() + 2 * write;
    frame[0] = frame[2 * taps] = l;
    frame[1] = frame[2 * taps + 1] = r;
    write = write + 1 < taps ? write + 1 : 0;
    if (++phase < 3)
        return false;
    phase = 0;

    // The window from the oldest tap to the newest, contiguous in the doubled history.
    const float* x = history.data() + 2 * write;
    stereo_dot (x, coefficients.data(), taps, out[0], out[1]);
    return true;
}

int Decimator::process (const float* left, const float* right, int n, float* out_left, float* out_right) noexcept
{
    if (stage_count == 0 && ! has_third)
    {
        std::memcpy (out_left, left, sizeof (float) * (size_t) std::max (0, n));
        std::memcpy (out_right, right, sizeof (float) * (size_t) std::max (0, n));
        return std::max (0, n);
    }

    int written = 0;
    for (int i = 0; i < n; ++i)
    {
        float frame[2] { left[i], right[i] };
        if (has_third && ! third.push (frame[0], frame[1], frame))
            continue;
        int s = 0;
        while (s < stage_count && stages[(size_t) s].push (frame[0], frame[1], frame))
            ++s;
        if (s == stage_count)
        {
            out_left[written] = frame[0];
            out_right[written] = frame[1];
            ++written;
        }
    }
    return written;
}

} // namespace tessaron
