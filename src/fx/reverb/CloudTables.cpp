/*
 * Computes the reverb's lookup tables and its repeatable random sequences. The sine and the curves
 * are built once, on the first call that asks for them, and only read afterwards; build_tables
 * makes both calls up front so that a later lookup finds them ready. The sequences come from
 * hashing: seeded_sequence turns a seed into values through SHA-256, and blended_sequence mixes
 * the values of a seed with those of its complement, so the same arguments give the same numbers
 * in every run.
 */
#include "fx/reverb/CloudTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessaron::clouds
{

namespace
{
std::array<double, 32768> make_sine()
{
    std::array<double, 32768> t {};
    for (int i = 0; i < 32768; ++i)
        t[(size_t) i] = std::sin (2.0 * 3.14159265358979323846 * i / 32768.0);
    return t;
}

// The tables take 15 x 4001 doubles, about 480 kB, so they are made on the heap rather than as a
// local on a thread's stack.
std::unique_ptr<CurveTables> make_curves()
{
    auto c = std::make_unique<CurveTables>();
    const double bases[] = { 4, 8, 16, 32, 64, 100, 1000, 10000 };

    for (int i = 0; i < CurveTables::size; ++i)
    {
        const double x = i / 4000.0;
        auto set = [&] (int curve, double v) { c->tables[(size_t) curve][(size_t) i] = v; };
        set (CurveTables::sqrt_x, std::sqrt (x));
        set (CurveTables::cbrt_x, std::cbrt (x));
        set (CurveTables::pow1_5, std::pow (x, 1.5));
        set (CurveTables::pow2, x * x);
        set (CurveTables::pow3, x * x * x);
        set (CurveTables::pow4, x * x * x * x);
        set (CurveTables::twice_cubed, 8.0 * x * x * x);
        // Each curve is (base^x - 1) / (base - 1), which runs from 0 to 1; base 100 at x = 0.5
        // gives 9 / 99 = 0.091. The two ends are written exactly, free of rounding. The bases must
        // stay in the order of the enum from exp4 on, because b is added to it.
        for (int b = 0; b < 8; ++b)
            set (CurveTables::exp4 + b, i == 0 ? 0.0 : i == 4000 ? 1.0 : (std::pow (bases[b], x) - 1.0) / (bases[b] - 1.0));
    }
    return c;
}

const std::array<double, 32768>& sine_storage()
{
    static const auto table = make_sine();
    return table;
}

constexpr std::uint32_t k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
};

inline std::uint32_t rotr (std::uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}

void compress (std::uint32_t h[8], const std::uint8_t* block) noexcept
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t) block[4 * i] << 24 | (std::uint32_t) block[4 * i + 1] << 16 | (std::uint32_t) block[4 * i + 2] << 8
             | (std::uint32_t) block[4 * i + 3];
    for (int i = 16; i < 64; ++i)
    {
        const auto s0 = rotr (w[i - 15], 7) ^ rotr (w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotr (w[i - 2], 17) ^ rotr (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    auto a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i)
    {
        const auto t1 = hh + (rotr (e, 6) ^ rotr (e, 11) ^ rotr (e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
        const auto t2 = (rotr (a, 2) ^ rotr (a, 13) ^ rotr (a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}
} // namespace

const double* sine_table() noexcept
{
    return sine_storage().data();
}

const CurveTables& curve_tables() noexcept
{
    static const auto tables = make_curves();
    return *tables;
}

double curve_lookup (double x, CurveTables::Curve curve) noexcept
{
    x = std::clamp (x, 0.0, 1.0);
    // The factor just under 4001 lets truncation reach the last entry without passing it: x = 1
    // gives 4000, x = 0.5 gives 2000.
    return curve_tables().tables[(size_t) curve][(size_t) (int) (x * 4000.999)];
}

void build_tables()
{
    sine_table();
    curve_tables();
}

std::array<std::uint8_t, 32> sha256 (const std::uint8_t* message, std::size_t length) noexcept
{
    std::uint32_t h[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

    std::size_t done = 0;
    for (; done + 64 <= length; done += 64)
        compress (h, message + done);

    // The rest, the 0x80 marker and the bit length, in one or two final blocks.
    std::uint8_t tail[128] {};
    const std::size_t rest = length - done;
    std::copy (message + done, message + length, tail);
    tail[rest] = 0x80;
    // The marker and the length need 9 bytes after the rest: 55 left-over bytes still fit one
    // block, 56 need a second.
    const std::size_t tail_blocks = rest + 9 <= 64 ? 1 : 2;
    const std::uint64_t bits = (std::uint64_t) length * 8;
    for (int i = 0; i < 8; ++i)
        tail[tail_blocks * 64 - 1 - (size_t) i] = (std::uint8_t) (bits >> (8 * i));
    for (std::size_t b = 0; b < tail_blocks; ++b)
        compress (h, tail + 64 * b);

    std::array<std::uint8_t, 32> digest {};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[(size_t) (4 * i + j)] = (std::uint8_t) (h[i] >> (24 - 8 * j));
    return digest;
}

void seeded_sequence (std::int64_t seed, int count, double* out) noexcept
{
    std::uint8_t message[8];
    for (int i = 0; i < 8; ++i)
        message[i] = (std::uint8_t) ((std::uint64_t) seed >> (8 * i));

    // This is one pass more than needed when count is a multiple of 8; the check on written ends
    // the loop then. A count of 24 takes three digests, 100 takes thirteen and uses half of the
    // last.
    const int passes = count / 8 + 1;
    int written = 0;
    for (int pass = 0; pass < passes && written < count; ++pass)
    {
        const auto digest = sha256 (message, 8);
        for (int w = 0; w < 8 && written < count; ++w, ++written)
        {
            const std::uint32_t v = (std::uint32_t) digest[(size_t) (4 * w)] | (std::uint32_t) digest[(size_t) (4 * w + 1)] << 8
                                  | (std::uint32_t) digest[(size_t) (4 * w + 2)] << 16
                                  | (std::uint32_t) digest[(size_t) (4 * w + 3)] << 24;
            // Dividing by 2^32 - 1 makes both 0 and 1 reachable.
            out[written] = (double) v / 4294967295.0;
        }
        std::copy (digest.begin(), digest.begin() + 8, message);
    }
}

void blended_sequence (std::int32_t seed, int count, double cross, double* out) noexcept
{
    // Longer requests are cut to 128 values, the size of the stack arrays, and the rest of out is
    // left as it was.
    constexpr int max_count = 128;
    count = std::min (count, max_count);
    // The seed is widened before it is complemented, so all 64 bits flip: seed 1 hashes as 1 and
    // as -2.
    const auto wide = (std::int64_t) seed;
    double plain[max_count], complement[max_count];
    seeded_sequence (wide, count, plain);
    seeded_sequence (~wide, count, complement);
    for (int i = 0; i < count; ++i)
        out[i] = cross * complement[i] + (1.0 - cross) * plain[i];
}

} // namespace tessaron::clouds
