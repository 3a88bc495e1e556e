#include "engine/wavetable/BandlimitedWaveLookupTables.h"

#include "engine/wavetable/WavetableNames.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/ToString.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

namespace tessaron
{

namespace
{
constexpr double two_pi = 6.283185307179586476925286766559;
constexpr double saw_scale = 0.63661975;     // 2 / pi
constexpr double triangle_scale = 0.8105694; // 8 / pi^2

// The points x = i / (points - 1) as the framework's table places them.
std::vector<float> table_inputs (size_t points)
{
    std::vector<float> x (points);
    for (size_t i = 0; i < points; ++i)
        x[i] = juce::jlimit (0.0f, 1.0f, juce::jmap ((float) i, 0.0f, (float) (points - 1), 0.0f, 1.0f));
    return x;
}

// Partial sums of a Fourier series at every point, taken at each of the given partial counts
// (ascending) in one pass: the sum for n partials is the same sum, term by term, as a sum run
// to n on its own, and the lowest band's tens of thousands of partials are summed once for
// all bands. sin (k t) runs by the Chebyshev recurrence in double, one multiply per term.
//   saw:      sum over k of (-1)^(k+1) sin (k t) / k
//   triangle: sum over odd k = 2i + 1 of (-1)^i sin (k t) / k^2, stepping t by 2t
// `store (index, sums)` receives the sums for counts[index].
template <typename Store>
void partial_sums (const std::vector<float>& x, bool triangle, const std::vector<int>& counts, Store&& store)
{
    const size_t points = x.size();
    std::vector<double> twice_cos (points), previous (points), current (points), sum (points, 0.0);
    for (size_t p = 0; p < points; ++p)
    {
        const double theta = two_pi * (double) x[p];
        twice_cos[p] = triangle ? 2.0 * std::cos (2.0 * theta) : 2.0 * std::cos (theta);
        previous[p] = triangle ? -std::sin (theta) : 0.0;
        current[p] = std::sin (theta);
    }

    size_t next_count = 0;
    while (next_count < counts.size() && counts[next_count] <= 0)
        store (next_count++, sum);

    const int last = counts.empty() ? 0 : counts.back();
    for (int n = 1; n <= last; ++n)
    {
        // Term n: the saw's partial k = n, the triangle's odd partial k = 2n - 1.
        const bool negative = triangle ? ((n - 1) & 1) != 0 : (n & 1) == 0;
        const double divisor = triangle ? (double) (2 * n - 1) * (double) (2 * n - 1) : (double) n;
        for (size_t p = 0; p < points; ++p)
        {
            sum[p] += (negative ? -current[p] : current[p]) / divisor;
            const double next = twice_cos[p] * current[p] - previous[p];
            previous[p] = current[p];
            current[p] = next;
        }
        while (next_count < counts.size() && counts[next_count] == n)
            store (next_count++, sum);
    }
}

struct Registry
{
    std::mutex lock;
    std::vector<std::weak_ptr<const BandlimitedWaveLookupTables>> sets;
    // The sets of the two rates last asked for outlive their holders, the latest first: an
    // instance is made at one rate and prepared at the host's, so instances that come and go at
    // one host rate build each set once per process. A set of another rate dies with its last
    // holder.
    std::array<std::shared_ptr<const BandlimitedWaveLookupTables>, 2> kept;

    void keep (std::shared_ptr<const BandlimitedWaveLookupTables> set)
    {
        if (kept[0] != set)
            kept[1] = std::exchange (kept[0], std::move (set));
    }

    void drop_expired()
    {
        sets.erase (std::remove_if (sets.begin(), sets.end(), [] (const auto& w) { return w.expired(); }), sets.end());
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

BandlimitedWaveLookupTables::BandlimitedWaveLookupTables (double rate)
    : sample_rate (rate)
{
    const auto started = juce::Time::getMillisecondCounter();
    constexpr auto points = (size_t) table_points;
    const auto x = table_inputs (points);

    // values[i] is the wave at the phase x[i] = i / (points - 1).
    std::vector<float> values (points);
    for (size_t i = 0; i < points; ++i)
        values[i] = (float) std::sin (two_pi * (double) x[i]);
    sine.set_points (values);

    const int bands = total_band_count();
    std::vector<int> saw_counts, triangle_counts;
    for (int band = 0; band < bands; ++band)
    {
        const float f = band_frequency (band);
        saw_counts.push_back (partial_count (f, sample_rate, false));
        triangle_counts.push_back (partial_count (f, sample_rate, true));
        triangle.push_back (std::make_unique<Table>());
        rising_saw.push_back (std::make_unique<Table>());
        falling_saw.push_back (std::make_unique<Table>());
    }

    // Bands rise in frequency, so their partial counts fall: run the sums over the bands from
    // the highest down, and fill every band whose count the running sum reaches.
    auto by_count = [bands] (const std::vector<int>& counts) {
        std::vector<int> order ((size_t) bands);
        for (int b = 0; b < bands; ++b)
            order[(size_t) b] = bands - 1 - b;
        std::stable_sort (order.begin(), order.end(),
                          [&counts] (int a, int b) { return counts[(size_t) a] < counts[(size_t) b]; });
        std::vector<int> sorted;
        for (int b : order)
            sorted.push_back (counts[(size_t) b]);
        return std::make_pair (order, sorted);
    };

    {
        const auto [order, counts] = by_count (saw_counts);
        partial_sums (x, false, counts, [&] (size_t index, const std::vector<double>& sums) {
            const int band = order[index];
            for (size_t i = 0; i < points; ++i)
                values[i] = (float) (saw_scale * sums[i]);
            rising_saw[(size_t) band]->set_points (values);
            for (auto& v : values)
                v = -v;
            falling_saw[(size_t) band]->set_points (values);
        });
    }
    {
        const auto [order, counts] = by_count (triangle_counts);
        partial_sums (x, true, counts, [&] (size_t index, const std::vector<double>& sums) {
            for (size_t i = 0; i < points; ++i)
                values[i] = (float) (triangle_scale * sums[i]);
            triangle[(size_t) order[index]]->set_points (values);
        });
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
        {
            r.keep (set);
            return set;
        }

    r.kept[1].reset();
    r.drop_expired();
    auto set = std::make_shared<const BandlimitedWaveLookupTables> (rate);
    r.sets.push_back (set);
    r.keep (set);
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
