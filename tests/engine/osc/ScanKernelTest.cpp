#include "dsp/core/VectorDispatch.h"
#include "engine/osc/ScanGenerator.h"
#include "engine/osc/ScanKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tessaron;

namespace
{

/** The same value: the same bits, or NaN in both. Which NaN an operation on two NaNs gives follows
    the order of its operands, and that order is the compiler's to choose (an instrumented build
    chooses otherwise than a plain one). */
bool same_value (float a, float b)
{
    return std::isnan (a) ? std::isnan (b) : std::memcmp (&a, &b, sizeof (float)) == 0;
}

} // namespace

// The scanline's geometry in vector lanes gives the one-sample arithmetic's points bit for bit,
// over random controls that switch every stage in and out (bend, crush and grid, rotation, phase
// modulation, rose, squaring, noise), with blocks of every length up to 32.
TEST (ScanKernel, VectorLanesGiveTheScalarPointsBitForBit)
{
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-3.0f, 3.0f);
    auto sometimes = [&] (float v) { return unit (random) < 0.5f ? 0.0f : v; };

    for (int round = 0; round < 400; ++round)
    {
        ScanGeometry g;
        g.pwm = sometimes (0.9f * unit (random));
        g.sync = 1.0f + sometimes (7.0f * unit (random));
        g.circle = sometimes (2.0f * unit (random) - 1.0f);
        g.crush = sometimes (unit (random));
        g.grid = unit (random) < 0.3f;
        g.size_bend = 2.0f * unit (random);
        g.size_line = 2.0f * unit (random);
        g.size = 2.0f * unit (random);
        g.angle = wide (random);
        g.fm_depth = sometimes (8.0f * unit (random));
        g.rose_amount = sometimes (unit (random));
        g.rose_shape = sometimes (20.0f * unit (random));
        g.rose_shape_tanh = fast_tanh (g.rose_shape);
        // The rose locked to the note, its phase from each point's angle.
        g.rose_locked = round % 4 == 1;
        g.rose_offset = sometimes (unit (random));
        g.petals = 1.0f + 6.0f * unit (random);
        g.square = sometimes (unit (random));
        g.square_norm = g.square / (g.square + 1.0f);
        g.noise_amount = sometimes (4.0f * unit (random));
        g.noise_density = 4.0f * unit (random);
        g.noise_shape = ScanGenerator::noise_shape_values;

        const int n = 1 + round % 32;
        std::vector<float> phase (32), rotation (32), fm (32), rose (32);
        for (int i = 0; i < 32; ++i)
        {
            phase[(size_t) i] = unit (random);
            rotation[(size_t) i] = unit (random);
            fm[(size_t) i] = wide (random);
            rose[(size_t) i] = wide (random);
        }
        if (round % 7 == 0)
            phase[0] = 0.0f; // the start of the cycle, where the bend meets the origin
        // The kernels are handed `given`; the one-sample reference reads each sample's rotation.
        std::vector<float> given = rotation;
        ScanGeometry reference = g;
        if (round % 3 == 0)
        {
            // One rotation for the whole block, taken from the geometry alone: the array handed
            // over holds none of it.
            g.fixed_rotation = true;
            g.rotation = rotation[0];
            std::fill (rotation.begin(), rotation.end(), g.rotation);
            std::fill (given.begin(), given.end(), std::numeric_limits<float>::quiet_NaN());
            reference = g;
            reference.fixed_rotation = round % 2 == 0;
        }
        // A straight line's directions as a caller keeps them.
        float directions[4];
        if (g.fixed_rotation && round % 4 < 2)
        {
            scan_flat_directions (g.rotation, g.angle, directions);
            g.flat_directions = directions;
        }

        std::vector<float> xv (32), yv (32), xs (32), ys (32);
        scan_geometry (g, phase.data(), given.data(), fm.data(), rose.data(), xv.data(), yv.data(), n);
        scan_geometry_scalar (reference, phase.data(), reference.fixed_rotation ? given.data() : rotation.data(), fm.data(),
                              rose.data(), xs.data(), ys.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (std::memcmp (&xv[(size_t) i], &xs[(size_t) i], sizeof (float)), 0)
                << "round " << round << " sample " << i << ": " << xv[(size_t) i] << " vs " << xs[(size_t) i] << " ("
                << vector_level_name() << ")";
            ASSERT_EQ (std::memcmp (&yv[(size_t) i], &ys[(size_t) i], sizeof (float)), 0)
                << "round " << round << " sample " << i << ": " << yv[(size_t) i] << " vs " << ys[(size_t) i];
        }
    }
}

// With controls that move from sample to sample, the geometry in vector lanes gives the one-sample
// arithmetic's points bit for bit: each control held at zero, held elsewhere, ramping through zero
// or jumping from sample to sample, so that every stage is switched in for some samples of a block
// and out for others (NaN and infinite scales among them), with blocks of every length up to 32.
TEST (ScanKernel, MovingControlsInVectorLanesGiveTheScalarPointsBitForBit)
{
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 random (4051);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-3.0f, 3.0f);
    enum {
        pwm,
        sync,
        circle,
        crush,
        size_bend,
        size_line,
        size,
        angle,
        fm_depth,
        rose_amount,
        rose_shape,
        square,
        square_norm,
        noise_amount,
        noise_density,
        count
    };
    // Each control's range: its centre and its span.
    const float centre[count] { 0.45f, 4.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 4.0f, 0.5f, 10.0f, 0.5f, 0.3f, 2.0f, 2.0f };
    const float span[count] { 0.9f, 6.0f, 2.0f, 1.0f, 2.0f, 2.0f, 2.0f, 6.0f, 8.0f, 1.0f, 20.0f, 1.0f, 0.6f, 4.0f, 4.0f };

    for (int round = 0; round < 600; ++round)
    {
        float v[count][32];
        for (int k = 0; k < count; ++k)
        {
            const int form = (int) (unit (random) * 4.0f);
            const float from = centre[k] + span[k] * (unit (random) - 0.5f);
            // A ramp through zero from one end of the block to the other, for the controls that
            // switch a stage.
            const float to = -from;
            for (int i = 0; i < 32; ++i)
                v[k][i] = form == 0 ? 0.0f
                        : form == 1 ? from
                        : form == 2 ? from + (to - from) * (float) i / 31.0f
                                    : (unit (random) < 0.5f ? 0.0f : centre[k] + span[k] * (unit (random) - 0.5f));
        }
        // Points that are not finite only without noise, whose table has no entry for them.
        if (round % 11 == 0 || round % 13 == 0)
            std::fill_n (v[noise_amount], 32, 0.0f);
        if (round % 11 == 0)
            v[size_bend][round % 32] = round % 22 == 0 ? inf : nan;
        if (round % 13 == 0)
            v[pwm][(round / 13) % 32] = 1.0f;

        ScanControls c;
        c.pwm = v[pwm], c.sync = v[sync], c.circle = v[circle], c.crush = v[crush];
        c.size_bend = v[size_bend], c.size_line = v[size_line], c.size = v[size], c.angle = v[angle];
        c.fm_depth = v[fm_depth], c.rose_amount = v[rose_amount], c.rose_shape = v[rose_shape];
        c.square = v[square], c.square_norm = v[square_norm];
        c.noise_amount = v[noise_amount], c.noise_density = v[noise_density];
        c.grid = round % 5 == 0;
        c.noise_shape = ScanGenerator::noise_shape_values;
        // The rose locked to the note, its petals ramping through the block.
        float petals[32];
        for (int i = 0; i < 32; ++i)
            petals[i] = 1.5f + 0.1f * (float) i;
        c.rose_locked = round % 3 == 1;
        c.rose_offset = round % 2 == 0 ? unit (random) : 0.0f;
        c.petals = petals;

        const int n = 1 + round % 32;
        float phase[32], rotation[32], fm[32], rose[32];
        for (int i = 0; i < 32; ++i)
        {
            phase[i] = unit (random);
            rotation[i] = unit (random);
            fm[i] = wide (random);
            rose[i] = wide (random);
        }
        if (round % 7 == 0)
            phase[0] = 0.0f;

        float xv[32], yv[32], xs[32], ys[32];
        scan_geometry_moving (c, phase, rotation, fm, rose, xv, yv, n);
        scan_geometry_moving_scalar (c, phase, rotation, fm, rose, xs, ys, n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (same_value (xv[i], xs[i]))
                << "round " << round << " sample " << i << ": " << xv[i] << " vs " << xs[i] << " (" << vector_level_name() << ")";
            ASSERT_TRUE (same_value (yv[i], ys[i])) << "round " << round << " sample " << i << ": " << yv[i] << " vs " << ys[i];
        }
    }
}

// A straight scanline (no bend) takes a shorter way to the angle and radius in vector lanes; at the
// edges of its arithmetic it must still give the one-sample points bit for bit (a NaN as a NaN):
// a point on the origin, a NaN from a pulse width of 1, lengths along that are zero, infinite or
// whose square overflows or underflows, a scale across that is zero, negative, infinite or NaN.
// With the rotation fixed for the block (and nothing after the line that moves a point), the line
// takes a shorter way still, from two directions worked out once.
TEST (ScanKernel, StraightLinesGiveTheScalarPointsBitForBitAtTheirEdges)
{
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float pwm, size_bend, size_line;
    };
    const Case cases[] {
        { "plain", 0.0f, 1.0f, 1.0f },
        { "pulse width 1", 1.0f, 1.0f, 1.0f },
        { "no length along", 0.0f, 1.0f, 0.0f },
        { "infinite along", 0.0f, 1.0f, inf },
        { "an along whose square overflows", 0.0f, 1.0f, 1.0e30f },
        { "an along whose square underflows", 0.0f, 1.0f, 1.0e-30f },
        { "NaN along", 0.0f, 1.0f, nan },
        { "no scale across", 0.0f, 0.0f, 1.0f },
        { "negative scale across", 0.0f, -1.0f, 1.0f },
        { "infinite scale across", 0.0f, inf, 1.0f },
        { "NaN scale across", 0.0f, nan, 1.0f },
    };
    // Phases at the start, at the middle (where the line crosses the origin) and between.
    const float phases[] { 0.0f, 0.5f, 0.25f, 0.75f, 1.0f, 0.1f, 0.9f, 0.5f };
    const float zeros[8] {};
    struct Turn
    {
        const char* name;
        bool fixed;
        float rotation, angle;
    };
    const Turn turns[] {
        { "rotation per sample", false, 0.0f, 0.0f },
        { "fixed rotation 0", true, 0.0f, 0.0f },
        { "fixed rotation 0.3, angle 1.7", true, 0.3f, 1.7f },
        { "fixed rotation 0.95, angle -0.4", true, 0.95f, -0.4f },
    };
    for (const auto& turn : turns)
        for (const auto& c : cases)
            for (const float circle : { 0.0f, -0.0f })
            {
                ScanGeometry g;
                g.pwm = c.pwm;
                g.circle = circle;
                g.size_bend = c.size_bend;
                g.size_line = c.size_line;
                g.angle = turn.angle;
                g.fixed_rotation = turn.fixed;
                g.rotation = turn.rotation;
                g.noise_shape = ScanGenerator::noise_shape_values;
                // Half the lines with their directions as a caller keeps them.
                float directions[4];
                if (turn.fixed && circle == 0.0f && std::signbit (circle))
                {
                    scan_flat_directions (g.rotation, g.angle, directions);
                    g.flat_directions = directions;
                }
                float rotation[8];
                std::fill (rotation, rotation + 8, turn.rotation);
                float xv[8], yv[8], xs[8], ys[8];
                scan_geometry (g, phases, rotation, zeros, zeros, xv, yv, 8);
                scan_geometry_scalar (g, phases, rotation, zeros, zeros, xs, ys, 8);
                for (int i = 0; i < 8; ++i)
                {
                    EXPECT_TRUE (same_value (xv[i], xs[i])) << turn.name << ", " << c.name << " sample " << i << ": " << xv[i]
                                                            << " vs " << xs[i] << " (" << vector_level_name() << ")";
                    EXPECT_TRUE (same_value (yv[i], ys[i]))
                        << turn.name << ", " << c.name << " sample " << i << ": " << yv[i] << " vs " << ys[i];
                }
            }
}

// The coordinates in vector lanes give the one-sample arithmetic's bit for bit: bio and crush per
// sample or one for the block, with and without the wrap and the grid, over points that land
// inside, outside and exactly on the edges of 0..1 (and a NaN, which the clamp lets through),
// with blocks of every length up to 32. A block whose bio is 0 throughout (fixed, or per sample)
// gives the same coordinates when told to take its points without the pair (which it then does
// not read).
TEST (ScanKernel, CoordinatesInVectorLanesGiveTheScalarOnesBitForBit)
{
    std::mt19937 random (77);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-1.5f, 1.5f);
    const float edges[] { 0.0f, -0.0f, 1.0f, -0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN() };

    for (int round = 0; round < 600; ++round)
    {
        const int n = 1 + round % 32;
        std::vector<float> x (32), y (32), a (32), b (32), bio (32), crush (32), vertical (32), horizontal (32);
        for (int i = 0; i < 32; ++i)
        {
            const auto k = (size_t) i;
            x[k] = wide (random), y[k] = wide (random), a[k] = wide (random), b[k] = wide (random);
            bio[k] = unit (random) < 0.3f ? 0.0f : unit (random);
            const float c = unit (random);
            crush[k] = c < 0.2f ? 0.0f : (c < 0.3f ? -c : 0.2f * c);
            vertical[k] = wide (random), horizontal[k] = wide (random);
            if (round % 6 == 1)
                bio[k] = 0.0f;
            if (unit (random) < 0.1f)
            {
                // A point whose coordinate sums to an edge (or NaN) before the clamp.
                const float e = edges[random() % 6];
                x[k] = a[k] = e - 0.5f;
                vertical[k] = 0.0f;
            }
        }

        ScanCoordinates c;
        c.x = x.data(), c.y = y.data(), c.a = a.data(), c.b = b.data();
        c.bio = bio.data(), c.crush = crush.data(), c.vertical = vertical.data(), c.horizontal = horizontal.data();
        c.wrap_y = round % 4 >= 2;
        c.grid = round % 5 >= 3;

        // One vertical or horizontal offset for the block, its first entry: the reference reads
        // it from every entry.
        ScanCoordinates reference = c;
        std::vector<float> verticals (32, vertical[0]), horizontals (32, horizontal[0]);
        c.fixed_vertical = round % 7 >= 4;
        c.fixed_horizontal = round % 11 >= 6;
        if (c.fixed_vertical)
            reference.vertical = verticals.data();
        if (c.fixed_horizontal)
            reference.horizontal = horizontals.data();
        if (round % 2 == 0)
            reference.fixed_vertical = c.fixed_vertical, reference.fixed_horizontal = c.fixed_horizontal;

        std::vector<float> pv (32), fv (32), ps (32), fs (32);
        scan_coordinates (c, pv.data(), fv.data(), n);
        scan_coordinates_scalar (reference, ps.data(), fs.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            ASSERT_EQ (std::memcmp (&pv[k], &ps[k], sizeof (float)), 0)
                << "round " << round << " sample " << i << ": " << pv[k] << " vs " << ps[k] << " (" << vector_level_name() << ")";
            ASSERT_EQ (std::memcmp (&fv[k], &fs[k], sizeof (float)), 0)
                << "round " << round << " sample " << i << ": " << fv[k] << " vs " << fs[k];
        }

        if (round % 6 != 1)
            continue;
        ScanCoordinates without = c;
        without.without_pair = true;
        without.a = without.b = nullptr;
        std::vector<float> pw (32), fw (32), pws (32), fws (32);
        scan_coordinates (without, pw.data(), fw.data(), n);
        scan_coordinates_scalar (without, pws.data(), fws.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            for (const float* p : { &pw[k], &pws[k] })
                ASSERT_EQ (std::memcmp (p, &ps[k], sizeof (float)), 0)
                    << "without the pair, round " << round << " sample " << i << ": " << *p << " vs " << ps[k];
            for (const float* f : { &fw[k], &fws[k] })
                ASSERT_EQ (std::memcmp (f, &fs[k], sizeof (float)), 0)
                    << "without the pair, round " << round << " sample " << i << ": " << *f << " vs " << fs[k];
        }
    }
}
