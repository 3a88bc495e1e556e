#include "engine/wavetable/BandlimitedWaveLookupTables.h"

#include "engine/wavetable/WavetableNames.h"
#include "foundation/TheLog.h"
#include "foundation/ToString.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tessaron
{

namespace
{
    constexpr double two_pi = 6.283185307179586476925286766559;
    constexpr double saw_scale = 0.63661975;  // 2 / pi
    constexpr double triangle_scale = 0.8105694; // 8 / pi^2

    // Sums of sin (2 pi k x) run by the Chebyshev recurrence in double: tens of thousands of
    // partials per point for the lowest band would otherwise cost one sine call each.
    float saw_value (float x, int partials)
    {
        const double theta = two_pi * (double) x;
        const double twice_cos = 2.0 * std::cos (theta);
        double previous = 0.0, current = std::sin (theta), sum = 0.0;

        for (int k = 1; k <= partials; ++k)
        {
            sum += ((k & 1) ? current : -current) / k;
            const double next = twice_cos * current - previous;
            previous = current;
            current = next;
        }

        return (float) (saw_scale * sum);
    }

    float triangle_value (float x, int odd_partials)
    {
        // sin ((k + 2) t) = 2 cos (2 t) sin (k t) - sin ((k - 2) t), over odd k.
        const double theta = two_pi * (double) x;
        const double twice_cos2 = 2.0 * std::cos (2.0 * theta);
        double previous = -std::sin (theta), current = std::sin (theta), sum = 0.0;

        for (int i = 0; i < odd_partials; ++i)
        {
            const int k = 2 * i + 1;
            sum += ((i & 1) ? -current : current) / ((double) k * k);
            const double next = twice_cos2 * current - previous;
            previous = current;
            current = next;
        }

        return (float) (triangle_scale * sum);
    }

    struct Registry
    {
        std::mutex lock;
        std::vector<std::weak_ptr<const BandlimitedWaveLookupTables>> sets;

        void drop_expired()
        {
            sets.erase (std::remove_if (sets.begin(), sets.end(), [] (const auto& w) { return w.expired(); }),
                        sets.end());
        }
    };

    Registry& registry()
    {
        static Registry r;
        return r;
    }
} // namespace

int BandlimitedWaveLookupTables::total_band_count() noexcept
{
    int bands = 0;
    while (band_note (bands) < note_limit)
        ++bands;
    return bands;
}

float BandlimitedWaveLookupTables::band_frequency (int band) noexcept
{
    return 440.0f * std::pow (2.0f, (band_note (band) - 69.0f) / 12.0f);
}

int BandlimitedWaveLookupTables::partial_count (float frequency, double sample_rate, bool odd_only) noexcept
{
    const float nyquist = (float) (sample_rate * 0.5);
    if (! (frequency > 0.0f) || frequency >= nyquist)
        return 0;

    int count = 0;
    for (int k = 1; (float) k * frequency < nyquist; k += odd_only ? 2 : 1)
        ++count;
    return count;
}

BandlimitedWaveLookupTables::BandlimitedWaveLookupTables (double rate) : sample_rate (rate)
{
    const auto started = juce::Time::getMillisecondCounter();
    constexpr auto points = (size_t) table_points;

    sine.initialise ([] (float x) { return (float) std::sin (two_pi * (double) x); }, 0.0f, 1.0f, points);

    for (int band = 0; band < total_band_count(); ++band)
    {
        const float f = band_frequency (band);
        const int saw_partials = partial_count (f, sample_rate, false);
        const int triangle_partials = partial_count (f, sample_rate, true);

        auto tri = std::make_unique<Table>();
        tri->initialise ([=] (float x) { return triangle_value (x, triangle_partials); }, 0.0f, 1.0f, points);

        auto rise = std::make_unique<Table>();
        rise->initialise ([=] (float x) { return saw_value (x, saw_partials); }, 0.0f, 1.0f, points);

        auto fall = std::make_unique<Table>();
        fall->initialise ([=] (float x) { return -saw_value (x, saw_partials); }, 0.0f, 1.0f, points);

        triangle.push_back (std::move (tri));
        rising_saw.push_back (std::move (rise));
        falling_saw.push_back (std::move (fall));
    }

    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - started);
    log_static (to_string (wavetable_names::generated_synth_waves, elapsed, "ms"));
}

std::shared_ptr<const BandlimitedWaveLookupTables> BandlimitedWaveLookupTables::get_for_sample_rate (double rate)
{
    auto& r = registry();
    // Held while building: a second instance asking for the same rate waits and shares.
    const std::lock_guard<std::mutex> guard (r.lock);

    for (auto& weak : r.sets)
        if (auto set = weak.lock(); set != nullptr && set->get_sample_rate() == rate)
            return set;

    r.drop_expired();
    auto set = std::make_shared<const BandlimitedWaveLookupTables> (rate);
    r.sets.push_back (set);
    return set;
}

int BandlimitedWaveLookupTables::instance_count()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.drop_expired();
    return (int) r.sets.size();
}

int BandlimitedWaveLookupTables::band_index (float frequency) const noexcept
{
    const int bands = band_count();
    if (bands == 0)
        return 0;

    // In double and clamped before any conversion: log2 of 0 is -inf and of a negative is NaN.
    double note = (frequency > 0.0f) ? std::trunc (12.0 * std::log2 ((double) frequency / 440.0) + 69.0) : -1.0e9;
    note = std::min (note, 128.0);
    const double index = std::trunc ((note - 0.5) / band_spacing);
    return (int) juce::jlimit (0.0, (double) (bands - 1), index);
}

} // namespace tessaron
