#include "engine/wavetable/TessaronWaveTable.h"

#include "engine/wavetable/FloatArrays.h"
#include "engine/wavetable/WavetableReadKernel.h"
#include "engine/wavetable/WavetableNames.h"
#include "dsp/shaping/Waveshapers.h"
#include "foundation/signals/Serializable.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

namespace tessaron
{

namespace names = wavetable_names;

TessaronWaveTable::TessaronWaveTable()
{
    become_none();
}

void TessaronWaveTable::become_none()
{
    samples.clear();
    stored_level0.clear();
    name = names::none_name;
    frame_length = frames = levels = -1;
    sample_rate = 44100.0;
    partial_tails.clear();
    tail_bins = 0;
}

TessaronWaveTable::TessaronWaveTable (const juce::var& stored)
{
    read_var (stored);
}

bool TessaronWaveTable::read_var (const juce::var& stored)
{
    const auto result = read_var_checked (stored);
    if (result.failed())
    {
        log_static (to_string (names::invalid_stored_table, result.getErrorMessage()));
        become_none();
    }
    return result.wasOk();
}

juce::Result TessaronWaveTable::read_var_checked (const juce::var& stored)
{
    const auto* elements = stored.getArray();
    if (elements == nullptr || elements->size() < 6)
        return juce::Result::fail ("not a wavetable record");

    const bool old_layout = VarArchive::has_int_format_id (stored, names::old_format_id);

    juce::String stored_name;
    juce::Array<float> stored_samples;
    int stored_frame_length = 0, stored_frames = 0, stored_levels = 0;

    VarArchive archive (names::format_id);
    archive.start_reading (stored);
    archive.field (stored_name);
    archive.field (stored_samples);
    archive.field (stored_frame_length);
    archive.field (stored_frames);
    archive.field (stored_levels);

    // The empty table is stored as such and reads back as "None" without complaint.
    if (stored_samples.isEmpty() && stored_frames <= 0)
    {
        become_none();
        if (stored_name.isNotEmpty())
            name = stored_name;
        return juce::Result::ok();
    }

    if (stored_frame_length != frame_size)
        return juce::Result::fail ("frame length " + juce::String (stored_frame_length));
    if (stored_levels < 1 || stored_levels > max_levels)
        return juce::Result::fail ("level count " + juce::String (stored_levels));
    if (stored_frames < 1 || stored_frames > max_frames)
        return juce::Result::fail ("frame count " + juce::String (stored_frames));

    const auto expected = (juce::int64) stored_frame_length * stored_frames * (old_layout ? stored_levels : 1);
    if ((juce::int64) stored_samples.size() != expected)
        return juce::Result::fail ("holds " + juce::String (stored_samples.size()) + " values, its sizes say "
                                   + juce::String (expected));
    if (! all_finite (stored_samples))
        return juce::Result::fail ("values that are not finite numbers");

    if (old_layout)
    {
        samples = std::move (stored_samples);
        stored_level0.clear();
        frame_length = stored_frame_length;
        frames = stored_frames;
        levels = stored_levels;
        name = stored_name;
        measure_partials();
        return juce::Result::ok();
    }

    auto built = build_levels (stored_samples, stored_frame_length, stored_levels);
    if (built.wasOk())
        name = stored_name;
    return built;
}

juce::var TessaronWaveTable::to_var() const
{
    return to_var ({});
}

juce::var TessaronWaveTable::to_var (const juce::String& new_name) const
{
    auto stored_name = new_name.isNotEmpty() ? new_name : name;
    auto level0 = stored_level0.isEmpty() ? get_level0() : stored_level0;
    auto l = frame_length, f = frames, n = levels;

    VarArchive archive (names::format_id);
    archive.field (stored_name);
    archive.field (level0);
    archive.field (l);
    archive.field (f);
    archive.field (n);
    return archive.get_data();
}

std::shared_ptr<TessaronWaveTable> TessaronWaveTable::make_shared_from_var (const juce::var& stored)
{
    return std::make_shared<TessaronWaveTable> (stored);
}

juce::var TessaronWaveTable::update_wavetable_format (const juce::var& stored)
{
    if (VarArchive::has_int_format_id (stored, names::format_id))
        return stored;

    log_static (names::update_format);
    return TessaronWaveTable (stored).to_var();
}

juce::Array<float> TessaronWaveTable::get_level0() const
{
    juce::Array<float> level0;
    if (! is_empty())
        level0.addArray (samples, 0, frame_length * frames);
    return level0;
}

namespace
{
std::atomic<int> builds_made { 0 };

/** Runs fn (first, end) over the frames [0, count) cut into runs, one on this thread and the
        others on a few threads beside it, and returns once all are done. Each frame's spectra
        are its own and a largest value does not depend on the order it is found in, so the
        table is, bit for bit, the one a single thread builds. A run that gets no thread of its
        own runs here. */
template <typename Fn>
void for_frames_side_by_side (int count, Fn&& fn)
{
    constexpr int max_runs = 4, min_frames_per_run = 8;
    const int hardware = std::max (1, (int) std::thread::hardware_concurrency());
    const int runs = std::max (1, std::min ({ max_runs, hardware, count / min_frames_per_run }));
    const int per_run = (count + runs - 1) / runs;

    std::vector<std::thread> helpers;
    for (int r = 1; r < runs; ++r)
    {
        const int first = std::min (count, r * per_run), end = std::min (count, (r + 1) * per_run);
        try
        {
            helpers.emplace_back ([&fn, first, end] { fn (first, end); });
        }
        catch (const std::system_error&)
        {
            fn (first, end);
        }
    }
    fn (0, std::min (count, per_run));
    for (auto& helper : helpers)
        helper.join();
}
} // namespace

int TessaronWaveTable::level_builds() noexcept
{
    return builds_made.load();
}

void TessaronWaveTable::normalise_level (float* level, int count) noexcept
{
    float lo = 100000.0f, hi = -100000.0f;
    for (int i = 0; i < count; ++i)
    {
        lo = std::min (lo, level[i]);
        hi = std::max (hi, level[i]);
    }
    if (hi > lo)
    {
        const float scale = 2.0f / (hi - lo);
        for (int i = 0; i < count; ++i)
            level[i] = (level[i] - lo) * scale - 1.0f;
    }
}

juce::Result TessaronWaveTable::build_levels_as_stored (juce::Array<float> input, int length, int level_count)
{
    // Level 0 as build_levels leaves it: whole frames, normalised. What fails here fails below.
    if (length >= min_frame_length && length <= max_frame_length && juce::isPowerOfTwo (length))
    {
        const int frame_count = std::min (input.size() / length, max_frames);
        if (frame_count >= 1)
        {
            input.resize (length * frame_count);
            normalise_level (input.begin(), input.size());
        }
    }

    const auto built = build_levels (input, length, level_count);
    if (built.wasOk())
        stored_level0 = std::move (input);
    return built;
}

juce::Result TessaronWaveTable::build_levels (const juce::Array<float>& input, int length, int level_count)
{
    if (length < min_frame_length || length > max_frame_length || ! juce::isPowerOfTwo (length))
        return juce::Result::fail ("a frame length of " + juce::String (length) + " is not supported");
    if (level_count < 1 || level_count > max_levels)
        return juce::Result::fail ("a level count of " + juce::String (level_count) + " is not supported");

    const int frame_count = std::min (input.size() / length, max_frames);
    if (frame_count < 1)
        return juce::Result::fail ("the audio is too short for one frame of " + juce::String (length) + " samples");
    if (! all_finite (input))
        return juce::Result::fail ("the audio holds values that are not numbers");

    const int level_size = length * frame_count;
    juce::Array<float> built;
    built.insertMultiple (0, 0.0f, level_size * level_count);
    std::copy (input.begin(), input.begin() + level_size, built.begin());

    const int order = juce::roundToInt (std::log2 (length));
    juce::dsp::FFT fft (order);
    const int bins = length / 2 + 1;

    // One kernel spectrum per level: a centred sin^2 window of 16 x 2^k samples (at most the
    // frame), normalised to a sum of 1, applied as a circular convolution.
    std::vector<std::vector<float>> kernels;
    std::vector<int> half_widths;
    for (int k = 1; k < level_count; ++k)
    {
        const int b = (int) std::min<juce::int64> ((juce::int64) 16 << k, length);
        std::vector<float> spectrum ((size_t) length * 2, 0.0f);
        double sum = 0.0;
        for (int m = 0; m < b; ++m)
        {
            const double s = std::sin (juce::MathConstants<double>::pi * m / b);
            spectrum[(size_t) m] = (float) (s * s);
            sum += s * s;
        }
        for (int m = 0; m < b; ++m)
            spectrum[(size_t) m] = (float) (spectrum[(size_t) m] / sum);
        fft.performRealOnlyForwardTransform (spectrum.data(), true);
        kernels.push_back (std::move (spectrum));
        half_widths.push_back (b / 2);
    }

    const auto build_frames = [&] (int first, int end) {
        // The framework's transform is not for two threads at once: each run has its own.
        juce::dsp::FFT run_fft (order);
        std::vector<float> frame_spectrum ((size_t) length * 2), work ((size_t) length * 2);
        for (int f = first; f < end; ++f)
        {
            std::fill (frame_spectrum.begin(), frame_spectrum.end(), 0.0f);
            std::copy_n (built.begin() + f * length, length, frame_spectrum.begin());
            run_fft.performRealOnlyForwardTransform (frame_spectrum.data(), true);

            for (int k = 1; k < level_count; ++k)
            {
                const auto& kernel = kernels[(size_t) k - 1];
                for (int i = 0; i < bins; ++i)
                {
                    const std::complex<float> a (frame_spectrum[(size_t) 2 * i], frame_spectrum[(size_t) 2 * i + 1]);
                    const std::complex<float> w (kernel[(size_t) 2 * i], kernel[(size_t) 2 * i + 1]);
                    const auto p = a * w;
                    work[(size_t) 2 * i] = p.real();
                    work[(size_t) 2 * i + 1] = p.imag();
                }
                run_fft.performRealOnlyInverseTransform (work.data());

                auto* level = built.begin() + level_size * k + f * length;
                const int shift = half_widths[(size_t) k - 1];
                for (int j = 0; j < length; ++j)
                    level[j] = work[(size_t) ((j + shift) & (length - 1))];
            }
        }
    };
    for_frames_side_by_side (level_count > 1 ? frame_count : 0, build_frames);

    for (int k = 0; k < level_count; ++k)
        normalise_level (built.begin() + level_size * k, level_size);

    samples = std::move (built);
    stored_level0.clear();
    frame_length = length;
    frames = frame_count;
    levels = level_count;
    measure_partials();
    builds_made.fetch_add (1);
    return juce::Result::ok();
}

void TessaronWaveTable::measure_partials()
{
    partial_tails.clear();
    tail_bins = 0;
    if (samples.isEmpty() || frame_length < 2 || ! juce::isPowerOfTwo (frame_length))
        return;

    // What a level sounds like when read: each partial h of the frame, and the images that the
    // linear interpolation between table samples adds at L - h, L + h and 2L - h (L the frame
    // length), each weighted by the interpolation's response sinc^2. An image that lands above
    // Nyquist folds back like any partial.
    const int length = frame_length, bins = length / 2 + 1, played = 2 * length + 1;
    auto response = [length] (int harmonic) {
        if (harmonic == 0)
            return 1.0f;
        const double x = juce::MathConstants<double>::pi * harmonic / length;
        const double s = std::sin (x) / x;
        return (float) (s * s);
    };

    // The weights once per bin, not once per partial of every frame of every level (a table of
    // 64 frames and 10 levels asked for 2.6 million sines, most of a preset load's time).
    std::vector<float> weights ((size_t) played);
    for (int at = 0; at < played; ++at)
        weights[(size_t) at] = response (at);

    const int order = juce::roundToInt (std::log2 (length));
    std::vector<float> spectra ((size_t) frames * (size_t) played);
    partial_tails.assign ((size_t) levels * (size_t) played, 0.0f);
    tail_bins = played;
    // Each frame's strongest partial at level 0 over the loudest frame's: how loud the frame is
    // as the table holds it.
    std::vector<float> standing ((size_t) frames, 1.0f);

    for (int k = 0; k < levels; ++k)
    {
        const auto measure_frames = [&] (int first, int end) {
            juce::dsp::FFT fft (order);
            std::vector<float> work ((size_t) length * 2);
            for (int f = first; f < end; ++f)
            {
                std::fill (work.begin(), work.end(), 0.0f);
                std::copy_n (samples.begin() + length * (f + frames * k), length, work.begin());
                fft.performFrequencyOnlyForwardTransform (work.data(), true);

                auto* e = spectra.data() + (size_t) f * (size_t) played;
                std::fill (e, e + played, 0.0f);
                for (int h = 1; h < bins; ++h) // the offset never folds
                {
                    const float m = work[(size_t) h];
                    for (int at : { h, length - h, length + h, 2 * length - h })
                        e[at] = std::max (e[at], m * weights[(size_t) at]);
                }
            }
        };
        for_frames_side_by_side (frames, measure_frames);

        float level_peak = 0.0f;
        for (int f = 0; f < frames; ++f)
        {
            const auto* e = spectra.data() + (size_t) f * (size_t) played;
            level_peak = std::max (level_peak, *std::max_element (e, e + played));
        }

        if (k == 0 && level_peak > 0.0f)
            for (int f = 0; f < frames; ++f)
            {
                const auto* e = spectra.data() + (size_t) f * (size_t) played;
                standing[(size_t) f] = *std::max_element (e, e + played) / level_peak;
            }

        // A frame far quieter than the level's loudest is measured against the loudest one's
        // hundredth, so that its faint partials do not count as loud ones. A frame keeps at every
        // level the standing it has at level 0: a level that dulls it (a synced frame whose
        // strongest partials lie above the level's band) does not make its remaining tail count
        // as loud, or a small rise in pitch would skip to a level that has lost the frame.
        auto* tails = partial_tails.data() + (size_t) k * (size_t) played;
        for (int f = 0; f < frames; ++f)
        {
            const auto* e = spectra.data() + (size_t) f * (size_t) played;
            const float floor = std::max (standing[(size_t) f], 0.01f) * level_peak;
            const float reference = std::max (*std::max_element (e, e + played), floor);
            if (reference <= 0.0f)
                continue;
            float above = 0.0f;
            for (int h = played - 1; h >= 0; --h)
            {
                tails[h] = std::max (tails[h], above);
                above = std::max (above, e[h] / reference);
            }
        }
    }
}

float TessaronWaveTable::clean_level (double highest_hz, double rate) const noexcept
{
    if (tail_bins == 0 || levels < 1 || ! (highest_hz > 0.0) || ! (rate > 0.0))
        return 0.0f;

    // Partials above harmonic h fold back.
    const double nyquist_harmonic = 0.5 * rate / highest_hz;
    const int h = nyquist_harmonic >= (double) (tail_bins - 1) ? tail_bins - 1 : (int) nyquist_harmonic;
    auto folding = [this, h] (int k) { return partial_tails[(size_t) k * (size_t) tail_bins + (size_t) h]; };

    float richer = folding (0);
    if (richer <= fold_limit)
        return 0.0f;

    // Between two levels the read blends them, and with them their folding partials.
    for (int k = 1; k < levels; ++k)
    {
        const float duller = folding (k);
        if (duller <= fold_limit)
            return (float) (k - 1) + (richer - fold_limit) / (richer - duller);
        richer = duller;
    }
    return (float) (levels - 1);
}

float TessaronWaveTable::get_sample (float phase, float frame_position, float level) const noexcept
{
    if (samples.isEmpty())
        return 0.0f;
    return reader_detail::read_one (samples.begin(), frame_length, frames, levels, phase, frame_position, level);
}

void TessaronWaveTable::get_samples_at (const float* phase, const float* frame_position, const float* level, float* out,
                                        int n) const noexcept
{
    if (samples.isEmpty())
    {
        std::fill (out, out + n, 0.0f);
        return;
    }
    read_wavetable_points (samples.begin(), frame_length, frames, levels, phase, frame_position, level, out, n);
}

void TessaronWaveTable::get_samples_at_level (const float* phase, const float* frame_position, float level, float* out,
                                              int n) const noexcept
{
    if (samples.isEmpty())
    {
        std::fill (out, out + n, 0.0f);
        return;
    }
    read_wavetable_points_at_level (samples.begin(), frame_length, frames, levels, phase, frame_position, level, out, n);
}

int TessaronWaveTable::get_pixel_value (int column, int row, float level, float drive, float gain, int width,
                                        int height) const noexcept
{
    const float phase = height > 1 ? 1.0f - (float) row / (float) (height - 1) : 0.0f;
    const float position = width > 1 ? (float) column / (float) (width - 1) : 0.0f;
    float s = get_sample (phase, position, level);
    if (drive >= 0.0f)
        s = fast_tanh (s * drive) * gain;
    const float grey = std::trunc ((s + 1.0f) * 127.5f);
    return grey >= 0.0f ? (int) std::min (grey, 255.0f) : 0; // NaN gives 0
}

} // namespace tessaron
