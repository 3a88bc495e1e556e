#include "engine/osc/ScanGenerator.h"

#include "dsp/core/BlockLanes.h"
#include "engine/osc/ScanKernel.h"
#include "engine/osc/ScanPhaseKernel.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The scanline's lane kernels (settled_lanes, moving_lanes in ScanBlockPlan.h): the recursions
// stepped here in scalar passes, the geometry handed to the vector kernels of ScanKernel.cpp.

namespace tessaron
{
namespace
{
// out[i] = a[i] + b[i], four at a time.
void add_arrays (const float* a, const float* b, float* out, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
#endif
    for (; i < n; ++i)
        out[i] = a[i] + b[i];
}

// out[i] = base + offsets[i], four at a time.
void add_to_each (float base, const float* offsets, float* out, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 b = _mm_set1_ps (base);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (b, _mm_loadu_ps (offsets + i)));
#endif
    for (; i < n; ++i)
        out[i] = base + offsets[i];
}
} // namespace

inline void ScanGenerator::take_held_x (int n, bool smoothX, uint32_t wraps, float* horizontals) noexcept
{
    const auto& s = settings;
    if (! smoothX)
        for (int i = 0; i < n; ++i)
        {
            if (held_x == -1.0f || (wraps >> i & 1u) != 0)
                held_x = s.scan_x + path.x[i];
            horizontals[i] = held_x;
        }
    else if (n > 0 && (held_x == -1.0f || wraps != 0))
    {
        // Nothing reads it within the block: only the last taking counts, from the last cycle
        // start on (or the first sample, without one) while what it takes is no held x.
        int i = wraps != 0 ? 31 - __builtin_clz (wraps) : 0;
        held_x = s.scan_x + path.x[i];
        for (++i; i < n && held_x == -1.0f; ++i)
            held_x = s.scan_x + path.x[i];
    }
}

inline void ScanGenerator::fill_sines (int n) noexcept
{
    if (sine_needed)
        scan_sines (stepped_phases, sine, n);
}

inline void ScanGenerator::count_down_brute (int n) noexcept
{
    // The brute angle's countdown: a block that ends before it runs out only counts down.
    if (brute_countdown >= n)
        brute_countdown -= n;
    else
        for (int i = 0; i < n; ++i)
            if (--brute_countdown < 0)
            {
                brute_countdown = (int) std::floor (sample_rate / 41.36526870727539);
                brute_value = settings.angle_brute * system_random.next_float();
            }
}

inline bool ScanGenerator::step_rotation (int n, float rs, float* rotations, bool fillFixed) noexcept
{
    // The rotation, wrapped into 0..1 at every step; at speed 0 a rotation at or below 0 stays
    // where it is after its first step.
    if (rs != 0.0f)
        for (int i = 0; i < n; ++i)
        {
            rotation += rs;
            rotation -= floor_fast (rotation);
            rotations[i] = rotation;
        }
    else if (! (rotation + rs > 0.0f))
    {
        rotation += rs;
        rotation -= floor_fast (rotation);
        if (fillFixed)
            fill_block (rotations, n, rotation);
        return true;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            rotation += rs;
            if (rotation > 0.0f)
            {
                rotation += inv_rate;
                if (rotation > 1.0f)
                    rotation = 0.0f;
            }
            rotation -= floor_fast (rotation);
            rotations[i] = rotation;
        }
    return false;
}

inline uint32_t ScanGenerator::take_lane_phases (int n) noexcept
{
    if (stage != Stage::phases_stepped)
        step_scan_phases_scalar (lane, n);
    phase = lane.phase, fm_phase = lane.fm, rose_phase = lane.rose;
    return lane.wraps;
}

void ScanGenerator::run_moving_in_lanes() noexcept
{
    const auto& s = settings;
    const int n = block_n;
    const bool smoothX = s.smooth_x;

    // With the frequency and the petals holding still the phases step as the settled path's do
    // (here or beside other scanlines' in vector lanes); otherwise the cycle phase alone, and the
    // phase-modulation and rose phases by the moving frequency below.
    uint32_t wraps = 0;
    if (plan.phases_in_lane)
        wraps = take_lane_phases (n);
    else
    {
        double ph = phase;
        const double increment = block_increment;
        for (int i = 0; i < n; ++i)
        {
            double pd = ph + increment;
            if (pd > 1.0)
            {
                pd -= 1.0;
                wraps |= 1u << i;
            }
            ph = pd;
            stepped_phases[i] = (float) pd;
        }
        phase = ph;
    }

    take_held_x (n, smoothX, wraps, shaped.horizontals);
    fill_sines (n);

    // Every control over the block, as the smoothers step them sample by sample. A control that
    // holds still gives its target throughout, and its row is written again only when it holds
    // another value than the row does.
    auto& ctl = moving.rows;
    const bool rotationMoves = sm[s_rot_speed].is_smoothing();
    for (int k = 0; k < smoother_count; ++k)
    {
        // The steps' own controls only where they move; x only where it is read.
        if ((k == s_fm_freq || (k == s_petals && s.rose_inharmonic)) && plan.phases_in_lane)
            continue;
        if ((k == s_x && ! smoothX) || (k == s_rot_speed && ! rotationMoves))
            continue;
        Smoother& m = sm[k];
        if (m.is_smoothing())
        {
            m.next_block (ctl[k], n);
            moving.held[k] = 0;
        }
        else
            held_row (k, m.get_target(), n);
    }
    auto& p = shaped;

    // The recursions, sample by sample where their controls move.
    float rotations[max_block];
    if (rotationMoves)
    {
        const float* const speeds = ctl[s_rot_speed];
        for (int i = 0; i < n; ++i)
        {
            turn (rotation, speeds[i] * inv_rate, inv_rate);
            rotations[i] = rotation;
        }
    }
    else
        step_rotation (n, sm[s_rot_speed].get_target() * inv_rate, rotations);
    if (! plan.phases_in_lane)
    {
        const float* const fmFreq = ctl[s_fm_freq];
        const float* const petalCounts = ctl[s_petals];
        for (int i = 0; i < n; ++i)
        {
            const float f = fmFreq[i];
            fm_phase += f * inv_rate;
            fm_phase -= floor_fast (fm_phase);
            stepped_fm[i] = fm_phase;
            if (s.rose_inharmonic)
            {
                rose_phase = rose_phase + f * inv_rate * petalCounts[i];
                rose_phase -= floor_fast (rose_phase);
                stepped_rose[i] = rose_phase;
            }
        }
    }
    count_down_brute (n);

    add_arrays (ctl[s_y], path.y, p.verticals, n);
    if (smoothX)
        for (int i = 0; i < n; ++i)
            p.horizontals[i] = ctl[s_x][i] + path.x[i];

    ScanControls c;
    c.pwm = ctl[s_pwm], c.sync = ctl[s_sync], c.circle = ctl[s_circle], c.crush = ctl[s_crush];
    c.size_bend = ctl[s_size_bend], c.size_line = ctl[s_size_line], c.size = ctl[s_size], c.angle = ctl[s_angle];
    c.fm_depth = ctl[s_fm_depth];
    c.rose_amount = ctl[s_rose_amount], c.rose_shape = ctl[s_rose_shape];
    c.square = ctl[s_square], c.square_norm = ctl[s_square_norm];
    c.noise_amount = ctl[s_noise_amount], c.noise_density = ctl[s_noise_density];
    c.grid = s.grid;
    c.noise_shape = noise_shape_values;
    c.rose_locked = ! s.rose_inharmonic;
    c.rose_offset = s.phi ? 0.0f : rose_offset;
    c.petals = ctl[s_petals];
    scan_geometry_moving (c, stepped_phases, rotations, stepped_fm, stepped_rose, p.xs, p.ys, n);
    // The locked rose's phase is the last sample's, as the per-sample loop leaves it.
    if (c.rose_locked && n > 0)
        rose_phase = scan_locked_rose_phase_moving (c, n - 1, stepped_phases[n - 1]);
}

void ScanGenerator::run_settled_in_lanes() noexcept
{
    const auto& s = settings;
    const int n = block_n;
    const bool smoothX = s.smooth_x;
    const float* const fixed = targets;
    float* const xs = shaped.xs;
    float* const ys = shaped.ys;
    float* const verticals = shaped.verticals;
    float* const horizontals = shaped.horizontals;
    float rotations[max_block];
    const float* const phases = stepped_phases;
    const float* const fm_phases = stepped_fm;
    const float* const rose_phases = stepped_rose;

    // The recursions first (the phase steps, here or beside other scanlines' in vector lanes), the
    // rest in vector lanes (the same operations in the same order as the per-sample loop).
    const float rs = fixed[s_rot_speed] * inv_rate;
    const uint32_t wraps = take_lane_phases (n);

    take_held_x (n, smoothX, wraps, horizontals);
    fill_sines (n);

    // A fixed rotation is handed to the geometry as one value.
    const bool rotationFixed = step_rotation (n, rs, rotations, false);

    count_down_brute (n);

    // Without the path its offsets are zeros: each position is one sum for the whole block.
    if (plan.fixed_vertical)
        verticals[0] = fixed[s_y] + path.y[0];
    else
        add_to_each (fixed[s_y], path.y, verticals, n);
    if (plan.fixed_horizontal)
        horizontals[0] = fixed[s_x] + path.x[0];
    else if (smoothX)
        add_to_each (fixed[s_x], path.x, horizontals, n);

    // The geometry, every sample at once: its controls set up again only when the targets they
    // come from (or the grid) changed since the block that set them up.
    ScanGeometry& g = settled_geometry;
    if (! (settled_geometry_version == targets_version && settled_geometry.grid == s.grid))
        set_up_settled_geometry (fixed);
    g.fixed_rotation = rotationFixed;
    g.rotation = rotation;
    g.flat_directions = nullptr;
    g.rose_locked = ! s.rose_inharmonic;
    g.rose_offset = s.phi ? 0.0f : rose_offset;
    g.petals = fixed[s_petals];
    // A straight line's two directions, worked out again only when its turn changes.
    if (rotationFixed && g.circle == 0.0f)
    {
        if (! (flat_directions_valid && same_bits (rotation, flat_rotation) && same_bits (g.angle, flat_angle)))
        {
            scan_flat_directions (rotation, g.angle, flat_directions);
            flat_rotation = rotation;
            flat_angle = g.angle;
            flat_directions_valid = true;
        }
        g.flat_directions = flat_directions;
    }
    scan_geometry (g, phases, rotations, fm_phases, rose_phases, xs, ys, n);
    if (g.rose_locked && n > 0)
        rose_phase = scan_locked_rose_phase (g, phases[n - 1]);
}

void ScanGenerator::set_up_settled_geometry (const float* fixed) noexcept
{
    const auto& s = settings;
    ScanGeometry& g = settled_geometry;
    settled_geometry_version = targets_version;
    g.pwm = fixed[s_pwm];
    g.sync = fixed[s_sync];
    g.circle = fixed[s_circle];
    g.crush = fixed[s_crush];
    g.grid = s.grid;
    g.size_bend = fixed[s_size_bend];
    g.size_line = fixed[s_size_line];
    g.size = fixed[s_size];
    g.angle = fixed[s_angle];
    g.fm_depth = fixed[s_fm_depth];
    g.rose_amount = fixed[s_rose_amount];
    g.rose_shape = fixed[s_rose_shape];
    g.rose_shape_tanh = fast_tanh (fixed[s_rose_shape]);
    g.square = fixed[s_square];
    g.square_norm = fixed[s_square_norm];
    g.noise_amount = fixed[s_noise_amount];
    g.noise_density = fixed[s_noise_density];
    g.noise_shape = noise_shape_values;
}

} // namespace tessaron
