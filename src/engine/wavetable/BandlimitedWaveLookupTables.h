#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tessaron
{

/** The classic waves (triangle, rising and falling saw) as single-cycle tables whose partials stop
    below half the sample rate, one set per band of notes, plus a sine. One set exists per sample
    rate in the process; every voice at that rate shares it. Immutable once built, so the audio
    thread reads it without locks. */
class BandlimitedWaveLookupTables
{
public:
    /** One single-cycle wave over the phase 0..1: `table_points` points and a guard point after
        them that repeats the last, read with linear interpolation. */
    class Table
    {
    public:
        /** The points at phases i / (points - 1); a guard point repeats the last. */
        void set_points (const std::vector<float>& values)
        {
            data.assign (values.begin(), values.end());
            data.push_back (values.empty() ? 0.0f : values.back());
            scaler = (float) (values.size() - 1);
        }

        /** The wave at a phase in 0..1 (unchecked). */
        float processSampleUnchecked (float phase) const noexcept { return at (scaler * phase + offset); }

        /** The points and guard, and what maps a phase to a point's index (index = scaler x phase
            + offset): what a vector reader needs to read the table exactly as processSampleUnchecked. */
        const float* points() const noexcept { return data.data(); }
        float index_scaler() const noexcept { return scaler; }
        float index_offset() const noexcept { return offset; }

    private:
        float at (float index) const noexcept
        {
            const auto i = (unsigned int) index;
            const float f = index - (float) i;
            const float x0 = data[i], x1 = data[i + 1];
            return x0 + f * (x1 - x0);
        }

        std::vector<float> data;
        float scaler = 0.0f;
        float offset = -0.0f; // -minimum x scaler, the minimum phase being 0
    };

    static constexpr int table_points = 1024;
    static constexpr int band_spacing = 3; // semitones between bands
    static constexpr float first_band_note = 3.5f;
    static constexpr float note_limit = 127.0f; // bands are tuned below this note

    /** The set for this rate, built when none is alive. Safe to call from several threads: a
        rate is built once even when instances are prepared concurrently. Never on the audio
        thread: building takes tens of milliseconds. */
    static std::shared_ptr<const BandlimitedWaveLookupTables> get_for_sample_rate (double sample_rate);

    /** Sets alive in the process (one per rate in use). */
    static int instance_count();

    /** Builds every table; prefer get_for_sample_rate, which shares. */
    explicit BandlimitedWaveLookupTables (double sample_rate);

    double get_sample_rate() const noexcept { return sample_rate; }
    int band_count() const noexcept { return (int) triangle.size(); }

    /** The band whose tables play this frequency without aliasing; 0 for 0, negative or NaN. */
    int band_index (float frequency) const noexcept;

    /** Null when the band does not exist. */
    const Table* get_triangle (int band) const noexcept { return pick (triangle, band); }
    const Table* get_rising_saw (int band) const noexcept { return pick (rising_saw, band); }
    const Table* get_falling_saw (int band) const noexcept { return pick (falling_saw, band); }
    const Table& get_sine() const noexcept { return sine; }

    static int total_band_count() noexcept;
    static float band_note (int band) noexcept { return first_band_note + (float) (band_spacing * band); }
    static float band_frequency (int band) noexcept;

    /** Partials k (all, or odd only) with k x frequency below half the rate. */
    static int partial_count (float frequency, double sample_rate, bool odd_only) noexcept;

private:
    static const Table* pick (const std::vector<std::unique_ptr<Table>>& list, int band) noexcept
    {
        return band >= 0 && band < (int) list.size() ? list[(size_t) band].get() : nullptr;
    }

    double sample_rate;
    std::vector<std::unique_ptr<Table>> triangle, rising_saw, falling_saw;
    Table sine;
};

} // namespace tessaron
