#pragma once

#include <array>
#include <cstdint>

namespace tessaron::clouds
{

/** One cycle of a sine in 32768 entries; a phase p in 0..1 reads entry int(p x 32767.99999). */
const double* sine_table() noexcept;

inline double sine_at (double phase) noexcept
{
    return sine_table()[(int) (phase * 32767.99999)];
}

/** The fifteen curve tables of 4001 entries over x = 0..1. */
struct CurveTables
{
    static constexpr int size = 4001;
    enum Curve {
        sqrt_x,
        cbrt_x,
        pow1_5,
        pow2,
        pow3,
        pow4,
        twice_cubed,
        exp4,
        exp8,
        exp16,
        exp32,
        exp64,
        exp100,
        exp1000,
        exp10000,
        count
    };

    std::array<std::array<double, size>, count> tables;
};

const CurveTables& curve_tables() noexcept;

/** table[int(x x 4000.999)] for x in 0..1 (clamped into it). */
double curve_lookup (double x, CurveTables::Curve curve) noexcept;

inline double t100 (double x) noexcept
{
    return curve_lookup (x, CurveTables::exp100);
}
inline double t1000 (double x) noexcept
{
    return curve_lookup (x, CurveTables::exp1000);
}

/** Builds the process-wide tables if they do not exist yet (message thread, before processing). */
void build_tables();

/** SHA-256 (FIPS 180-4) of a short message; allocates nothing. */
std::array<std::uint8_t, 32> sha256 (const std::uint8_t* message, std::size_t length) noexcept;

/** count values in 0..1 from the seed: SHA-256 of the seed's 8 bytes (least significant first),
    chained through the digests' first 8 bytes, read as little-endian 32-bit words. */
void seeded_sequence (std::int64_t seed, int count, double* out) noexcept;

/** cross x the sequence of the complemented seed + (1 - cross) x the sequence of the seed; the
    seed is a signed 32-bit value widened with its sign. */
void blended_sequence (std::int32_t seed, int count, double cross, double* out) noexcept;

/** The engine's own generator for start phases: a 32-bit xorshift, values 0..32767. */
struct Random15
{
    std::uint32_t state = 0x2545F491u;
    int next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (int) (state >> 17);
    }
    /** A start phase in 0.01..0.99. */
    double next_phase() noexcept { return next() / 32767.0 * 0.98 + 0.01; }
};

} // namespace tessaron::clouds
