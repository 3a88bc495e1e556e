// The scanline's geometry over a block, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time. Each lane does the scalar code's operations in the
// scalar code's order, with no fused multiply-add, so every machine gives the same samples.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each vector target, so it has to resolve to this
// very file. The scalar helpers sit behind their own guard and the public functions behind
// HWY_ONCE, since both are wanted once; only the part between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE is compiled again, each time into that target's namespace.
#define HWY_TARGET_INCLUDE "engine/osc/ScanKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/osc/ScanKernel.h"
#include "engine/osc/ScanCoordinatesLanes-inl.h"

#include "dsp/core/FastMath.h"
#include "dsp/shaping/Waveshapers.h"
#include "engine/osc/ScanGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#ifndef TESSARON_SCAN_KERNEL_SCALAR
#define TESSARON_SCAN_KERNEL_SCALAR
namespace tessaron::scan_detail
{
// Fills out with x forward, y forward, x backward, y backward, the order in which the
// straight-line kernel reads them. On a flat line angle0 is 0 or half a turn and nothing else, so
// these four cosines cover each point's direction.
inline void flat_directions (float rotation, float angle, float (&out)[4]) noexcept
{
    using S = ScanGenerator;
    // The sums are grouped as in point(), (angle0 + rotation) + angle, so they round to the same
    // bits as the general path. With rotation 0.1 and angle 0.2, forward is 0.3 turns and backward
    // 0.8; the y values are cosines a quarter turn behind.
    const float forward = (0.0f + rotation) + angle, backward = (0.5f + rotation) + angle;
    out[0] = S::fast_cos (forward);
    out[1] = S::fast_cos (forward - 0.25f);
    out[2] = S::fast_cos (backward);
    out[3] = S::fast_cos (backward - 0.25f);
}

// The line's point before it turns: its angle (in turns) and its distance from the centre.
inline void line_point (const ScanGeometry& g, float p, float& angle0, float& radius) noexcept
{
    using S = ScanGenerator;
    // The sweep finishes within the first 1 - pwm of the cycle and then holds its end value, which
    // is wrapped. With pwm 0.5 and sync 1, p = 0.25 gives c = 0.5, while any p from 0.5 on gives
    // 1, wrapped to 0. With sync 1.5 the held part sits at 0.5 instead.
    float c = g.sync * std::min (p / (1.0f - g.pwm), 1.0f);
    c -= floor_fast (c);

    // Q is the number of steps per turn that u is rounded to; crush lowers it unless the grid
    // fixes it. The 1.00008 keeps Q above zero at k = 1, where it is about 2.62. There, with b = 1
    // and c = 0.5, Q * 2 * 0.5 * 0.5 = 1.31 rounds to 1, so u is about 0.38 rather than 0.5.
    const float b = g.circle, k = g.crush;
    const float Q = g.grid ? 1.00008f * 32768.0f : (1.00008f - k) * 32768.0f;
    const float u = round_fast (Q * (b + 1.0f) * c * 0.5f) / Q;

    // b blends a line into a circle. At b = 0 across is a zero and along is 2c - 1, running from
    // -1 towards 1. At b = 1 the term in c drops out, u runs over a whole turn and the point goes
    // round a circle about the origin. The two size factors then stretch the axes separately,
    // before the angle is taken.
    float across = -b * S::fast_cos (u);
    float along = b * (1.0f - S::fast_cos (u - 0.25f)) + 2.0f * (1.0f - b) * c - 1.0f;
    across *= g.size_bend;
    along *= g.size_line * 1.0019f;

    // Along is the first argument, so angle 0 points along the line's positive half.
    angle0 = S::turn_angle (along, across);
    radius = std::sqrt (along * along + across * across);
}

// One sample, as ScanGenerator's per-sample loop computes it with settled controls.
inline void point (const ScanGeometry& g, float p, float rotation, float fm_phase, float rose_phase, float& xo,
                   float& yo) noexcept
{
    using S = ScanGenerator;
    float angle0, radius;
    line_point (g, p, angle0, radius);
    // With a locked rose the rose_phase passed in is ignored: the petals follow the point's own
    // angle, before rotation and phase modulation are added, so the figure turns as a whole.
    if (g.rose_locked)
        rose_phase = (g.rose_offset + angle0) * g.petals;

    float theta = angle0 + rotation + g.angle;
    // The kernels skip this term on the same test. Adding it at zero depth would not be neutral
    // for a NaN fm_phase, as 0 * NaN is NaN.
    if (g.fm_depth != 0.0f)
        theta += g.fm_depth * S::fast_cos (fm_phase);

    const float t = g.rose_amount, sq = g.rose_shape;
    float rose = 0.0f;
    // Dividing by the shape's own tanh keeps the peak near 1 whatever the shape. A shape of 0
    // would give 0 / 0, hence the plain cosine there. With a shape of 10 the divisor is 1, and e =
    // 0.5 becomes fast_tanh (5) = 1, so the petals have flat tops.
    if (t != 0.0f)
    {
        const float e = S::fast_cos (rose_phase);
        const float tsq = g.rose_shape_tanh;
        rose = tsq != 0.0f ? fast_tanh (e * sq) / tsq : e;
    }

    float cx = S::fast_cos (theta), cy = S::fast_cos (theta - 0.25f);
    const float q = g.square, h = g.square_norm;
    // At q = 1 only the saturated term is left: fast_tanh is exactly 1 once 50 * cx passes 3.647,
    // so a cx above about 0.073 becomes h, and one below -0.073 becomes -h. Smaller q mixes that
    // with the round cosine.
    if (q != 0.0f)
    {
        cx = (1.0f - q) * cx + fast_tanh (50.0f * q * cx) * h;
        cy = (1.0f - q) * cy + fast_tanh (50.0f * q * cy) * h;
    }

    // The amount t crossfades from the line's radius to the rose. Size counts as a full width:
    // radius 1 at size 1 and t = 0 gives R = 0.5.
    const float R = (rose * t + (1.0f - t) * radius) * g.size * 0.5f;
    const float x = cx * R, y = cy * R;

    const float na = g.noise_amount, nd = g.noise_density;
    float xn = x, yn = y;
    // The table value is mixed in as a weighted mean, so na = 1 takes half of each. The lookup
    // position is clamped to 0..1, so with a positive density every negative coordinate reads the
    // table's start. This scalar path reads the table through S::noise_shape and the lanes through
    // g.noise_shape; both have to be the same table, or a block's last samples would differ from
    // the rest.
    if (na != 0.0f)
    {
        xn = (S::noise_shape (std::clamp (x * nd, 0.0f, 1.0f)) * na + x) / (na + 1.0f);
        yn = (S::noise_shape (std::clamp (y * nd, 0.0f, 1.0f)) * na + y) / (na + 1.0f);
    }
    xo = xn;
    yo = yn;
}

// The settled geometry of sample i of a block whose controls move.
inline ScanGeometry moving_geometry (const ScanControls& c, int i) noexcept
{
    // The fixed rotation and the flat directions are not set here, because point() and
    // line_point() do not read them: the rotation comes as an argument. A field newly read by
    // either has to be filled here as well.
    ScanGeometry g;
    g.pwm = c.pwm[i], g.sync = c.sync[i], g.circle = c.circle[i], g.crush = c.crush[i];
    g.grid = c.grid;
    g.size_bend = c.size_bend[i], g.size_line = c.size_line[i], g.size = c.size[i], g.angle = c.angle[i];
    g.fm_depth = c.fm_depth[i];
    g.rose_amount = c.rose_amount[i], g.rose_shape = c.rose_shape[i], g.rose_shape_tanh = fast_tanh (c.rose_shape[i]);
    // The petals row is read only for a locked rose. With an inharmonic one, run_moving_in_lanes
    // may skip filling that row, so its contents cannot be relied on.
    g.rose_locked = c.rose_locked, g.rose_offset = c.rose_offset, g.petals = c.rose_locked ? c.petals[i] : 0.0f;
    g.square = c.square[i], g.square_norm = c.square_norm[i];
    g.noise_amount = c.noise_amount[i], g.noise_density = c.noise_density[i];
    g.noise_shape = c.noise_shape;
    return g;
}

// One sample of a block whose controls move: the settled arithmetic with that sample's controls.
inline void moving_point (const ScanControls& c, int i, float p, float rotation, float fm_phase, float rose_phase, float& xo,
                          float& yo) noexcept
{
    point (moving_geometry (c, i), p, rotation, fm_phase, rose_phase, xo, yo);
}

// Works out the line's point again just to recover the phase point() used internally and did not
// hand back. It must stay the same formula as in point().
inline float locked_rose_phase (const ScanGeometry& g, float p) noexcept
{
    float angle0, radius;
    line_point (g, p, angle0, radius);
    return (g.rose_offset + angle0) * g.petals;
}

} // namespace tessaron::scan_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// The scalar helpers in vector lanes, each lane doing the scalar operations in their order.
template <class D>
struct ScanLaneMath
{
    using V = hn::Vec<D>;
    using DI = hn::RebindToSigned<D>;
    D d;
    DI di;
    // Members are initialised in the order they are declared, and these constants are built from
    // d, which is why d comes before them.
    V zero, one, half, quarter;

    HWY_INLINE ScanLaneMath()
        : zero (hn::Zero (d)),
          one (hn::Set (d, 1.0f)),
          half (hn::Set (d, 0.5f)),
          quarter (hn::Set (d, 0.25f))
    {
    }

    // std::min, std::max and std::clamp as the library defines them (which operand wins when
    // one is NaN), not as the vector unit's min and max instructions do.
    HWY_INLINE V std_min (V a, V b) const { return hn::IfThenElse (hn::Lt (b, a), b, a); }
    HWY_INLINE V std_max (V a, V b) const { return hn::IfThenElse (hn::Lt (a, b), b, a); }
    // A NaN fails both comparisons and comes out as NaN, as from std::clamp, so callers cannot
    // count on a result within 0..1.
    HWY_INLINE V clamp01 (V v) const { return hn::IfThenElse (hn::Lt (v, zero), zero, hn::IfThenElse (hn::Lt (one, v), one, v)); }

    // ScanGenerator::fast_cos: a polynomial in the distance from the half turn.
    HWY_INLINE V fast_cos (V t) const
    {
        // Taking the absolute value first makes the function even, and the fraction makes it
        // repeat each turn. At t = 0, s is -0.5 and q is 0.25, which gives 0.9975; at t = 0.5 both
        // are 0 and the result is -0.9975. The peaks therefore fall a little short of 1.
        const V a = hn::Abs (t);
        const V s = hn::Sub (hn::Sub (a, hn::Floor (a)), half);
        const V q = hn::Mul (s, s);
        V r = hn::Sub (hn::Set (d, 59.87f), hn::Mul (hn::Set (d, 55.9f), q));
        r = hn::Sub (hn::Mul (r, q), hn::Set (d, 19.45375f));
        r = hn::Add (hn::Mul (r, q), hn::Set (d, 0.9975f));
        return hn::Neg (r);
    }
    // fast_tanh: the rational form, exactly +-1 beyond +-3.647.
    HWY_INLINE V fast_tanh (V x) const
    {
        const V x2 = hn::Mul (x, x);
        const V num = hn::Mul (x, hn::Add (hn::Set (d, 945.0f), hn::Mul (x2, hn::Add (hn::Set (d, 105.0f), x2))));
        const V den = hn::Add (hn::Set (d, 945.0f),
                               hn::Mul (x2, hn::Add (hn::Set (d, 420.0f), hn::Mul (hn::Set (d, 15.0f), x2))));
        const V r = hn::Div (num, den);
        // The rational form reaches 1 at about 3.647 and keeps growing past it: at x = 10 it gives
        // 214450 / 192945, about 1.11. The limit cuts it where the two meet, so there is no
        // audible step. A NaN passes both comparisons by and stays NaN.
        const V limit = hn::Set (d, 3.647f);
        return hn::IfThenElse (hn::Gt (x, limit), one, hn::IfThenElse (hn::Lt (x, hn::Neg (limit)), hn::Neg (one), r));
    }
    // turn_angle: the angle of (a, b) in turns, 0 for the origin.
    HWY_INLINE V turn_angle (V a, V b) const
    {
        // The smaller size over the larger keeps m within 0..1, where the polynomial stands for
        // the arctangent; 0.15915494 is 1 / (2 pi), radians to turns. For (1, 1) m is 1 and w
        // about 0.125.
        const V aa = hn::Abs (a), ab = hn::Abs (b);
        const V m = hn::Div (std_min (aa, ab), std_max (aa, ab));
        const V q = hn::Mul (m, m);
        V poly = hn::Sub (hn::Set (d, 0.15931422f), hn::Mul (hn::Set (d, 0.046496473f), q));
        poly = hn::Add (hn::Set (d, -0.32762277f), hn::Mul (q, poly));
        poly = hn::Add (one, hn::Mul (q, poly));
        V w = hn::Mul (hn::Mul (m, poly), hn::Set (d, 0.15915494f));
        // The folds undo the reduction and must run in this order: swapped axes, then negative a,
        // then negative b. For (0, -1), w goes from 0 to 0.25, is left alone by a, and ends at
        // 0.75. For (-1, 0) it goes from 0 to 0.5.
        w = hn::IfThenElse (hn::Gt (ab, aa), hn::Sub (quarter, w), w);
        w = hn::IfThenElse (hn::Lt (a, zero), hn::Sub (half, w), w);
        w = hn::IfThenElse (hn::Lt (b, zero), hn::Sub (one, w), w);
        // At the origin m is 0 / 0, so w is NaN in that lane and has to be replaced here.
        return hn::IfThenElse (hn::And (hn::Eq (aa, zero), hn::Eq (ab, zero)), zero, w);
    }
    HWY_INLINE V round_away (V v) const { return round_half_away (d, v); }
    HWY_INLINE V noise_shape (const float* shape, V x) const
    {
        const V pos = hn::Mul (clamp01 (x), hn::Set (d, 99.0f));
        // Held to the table also where the position is NaN (a lane whose noise is off may carry
        // one): its entries are then read but never taken.
        const auto i = hn::Min (hn::Max (hn::ConvertTo (di, pos), hn::Zero (di)), hn::Set (di, 98));
        // The index stops at 98 so that the entry after it is still inside the table, which needs
        // 100 entries. At x = 1 the position is 99, i is 98 and t is 1, which lands on the last
        // entry. At x = 0.5 the position is 49.5, halfway between entries 49 and 50.
        const V t = hn::Sub (pos, hn::ConvertTo (d, i));
        const V lo = hn::GatherIndex (d, shape, i);
        const V hi = hn::GatherIndex (d, shape, hn::Add (i, hn::Set (di, 1)));
        return hn::Add (lo, hn::Mul (t, hn::Sub (hi, lo)));
    }
};

namespace
{
// Every other settled block, its constants set up apart from the straight line's (which would
// otherwise set them up too, for nothing).
HWY_NOINLINE void general_geometry (const ScanGeometry& g, const float* phase, const float* rotation, const float* fm_phase,
                                    const float* rose_phase, float* x_out, float* y_out, int n)
{
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype (d)>;
    const int lanes = (int) hn::Lanes (d);
    const ScanLaneMath<decltype (d)> math;
    int i = 0;

    const V zero = math.zero, one = math.one, half = math.half, quarter = math.quarter;
    auto std_min = [&] (V a, V b) { return math.std_min (a, b); };
    auto clamp01 = [&] (V v) { return math.clamp01 (v); };
    auto fast_cos = [&] (V t) { return math.fast_cos (t); };
    auto fast_tanh = [&] (V x) { return math.fast_tanh (x); };
    auto turn_angle = [&] (V a, V b) { return math.turn_angle (a, b); };
    auto round_away = [&] (V v) { return math.round_away (v); };
    auto noise_shape = [&] (V x) { return math.noise_shape (g.noise_shape, x); };

    // The scalar line_point's Q, worked out once since the settled crush and grid hold for the
    // whole block.
    const float Qs = g.grid ? 1.00008f * 32768.0f : (1.00008f - g.crush) * 32768.0f;
    const V sync = hn::Set (d, g.sync), width = hn::Sub (one, hn::Set (d, g.pwm));
    const V b = hn::Set (d, g.circle), Q = hn::Set (d, Qs), bPlusOne = hn::Add (b, one);
    const bool bent = g.circle != 0.0f;
    // A straight line scaled by a finite factor: across is a zero in every lane, so the angle is
    // none or a half turn and the radius the length along (what turn_angle and the square root of
    // the sum give for such a point, NaN for NaN).
    const bool flat = ! bent && std::isfinite (g.size_bend);
    const V twoOneMinusB = hn::Mul (hn::Set (d, 2.0f), hn::Sub (one, b));
    const V sizeBend = hn::Set (d, g.size_bend), sizeLine = hn::Mul (hn::Set (d, g.size_line), hn::Set (d, 1.0019f));
    const V angle = hn::Set (d, g.angle), fmDepth = hn::Set (d, g.fm_depth);
    const V t = hn::Set (d, g.rose_amount), sq = hn::Set (d, g.rose_shape), tsq = hn::Set (d, g.rose_shape_tanh);
    // Multiplying 50 by q ahead of the loop changes no rounding, because the scalar 50 * q * cx
    // also goes left to right. The size_line product above can be taken out for the same reason:
    // the scalar code forms it before scaling along.
    const V q = hn::Set (d, g.square), h = hn::Set (d, g.square_norm), fifty = hn::Mul (hn::Set (d, 50.0f), q);
    const V size = hn::Set (d, g.size), na = hn::Set (d, g.noise_amount), nd = hn::Set (d, g.noise_density);
    const V fixedRotation = hn::Set (d, g.rotation);
    const V roseOffset = hn::Set (d, g.rose_offset), petals = hn::Set (d, g.petals);

    for (; i + lanes <= n; i += lanes)
    {
        const V p = hn::LoadU (d, phase + i);
        V c = hn::Mul (sync, std_min (hn::Div (p, width), one));
        c = hn::Sub (c, hn::Floor (c));

        V across, along;
        if (bent)
        {
            // The products run left to right as in line_point. Regrouped, they could round
            // differently, and a value near the middle between two steps would then land on the
            // neighbouring step of u.
            const V u = hn::Div (round_away (hn::Mul (hn::Mul (hn::Mul (Q, bPlusOne), c), half)), Q);
            across = hn::Mul (hn::Neg (b), fast_cos (u));
            along = hn::Add (hn::Mul (b, hn::Sub (one, fast_cos (hn::Sub (u, quarter)))), hn::Mul (twoOneMinusB, c));
        }
        else
        {
            // A straight line: b times a positive number is b itself (a zero), and across is a
            // zero whose sign neither the angle nor the radius sees.
            across = hn::Neg (b);
            along = hn::Add (b, hn::Mul (twoOneMinusB, c));
        }
        along = hn::Sub (along, one);
        across = hn::Mul (across, sizeBend);
        along = hn::Mul (along, sizeLine);

        V angle0, radius;
        if (flat)
        {
            // With across a zero, along = -0.5 gives half a turn and radius 0.5, and along = 0.5
            // gives angle 0 with the same radius. Comparing along with itself picks out a NaN, and
            // its absolute value passes it on.
            angle0 = hn::IfThenElse (hn::Lt (along, zero), half, hn::IfThenElse (hn::Eq (along, along), zero, hn::Abs (along)));
            radius = hn::Sqrt (hn::Mul (along, along));
        }
        else
        {
            angle0 = turn_angle (along, across);
            radius = hn::Sqrt (hn::Add (hn::Mul (along, along), hn::Mul (across, across)));
        }

        // With a fixed rotation the array must not be loaded: run_settled_in_lanes leaves it
        // unfilled in that case.
        V theta = hn::Add (hn::Add (angle0, g.fixed_rotation ? fixedRotation : hn::LoadU (d, rotation + i)), angle);
        if (g.fm_depth != 0.0f)
            theta = hn::Add (theta, hn::Mul (fmDepth, fast_cos (hn::LoadU (d, fm_phase + i))));

        V rose = zero;
        if (g.rose_amount != 0.0f)
        {
            // The phase array is loaded only for an unlocked rose; a locked one takes its phase
            // from the angle just found, before rotation.
            const V rp = g.rose_locked ? hn::Mul (hn::Add (roseOffset, angle0), petals) : hn::LoadU (d, rose_phase + i);
            const V e = fast_cos (rp);
            rose = g.rose_shape_tanh != 0.0f ? hn::Div (fast_tanh (hn::Mul (e, sq)), tsq) : e;
        }

        V cx = fast_cos (theta), cy = fast_cos (hn::Sub (theta, quarter));
        if (g.square != 0.0f)
        {
            const V keep = hn::Sub (one, q);
            cx = hn::Add (hn::Mul (keep, cx), hn::Mul (fast_tanh (hn::Mul (fifty, cx)), h));
            cy = hn::Add (hn::Mul (keep, cy), hn::Mul (fast_tanh (hn::Mul (fifty, cy)), h));
        }

        // Rose and radius are weighed first, then size, then the half, in point()'s order.
        const V R = hn::Mul (hn::Mul (hn::Add (hn::Mul (rose, t), hn::Mul (hn::Sub (one, t), radius)), size), half);
        V x = hn::Mul (cx, R), y = hn::Mul (cy, R);
        if (g.noise_amount != 0.0f)
        {
            const V norm = hn::Add (na, one);
            x = hn::Div (hn::Add (hn::Mul (noise_shape (clamp01 (hn::Mul (x, nd))), na), x), norm);
            y = hn::Div (hn::Add (hn::Mul (noise_shape (clamp01 (hn::Mul (y, nd))), na), y), norm);
        }
        hn::StoreU (x, d, x_out + i);
        hn::StoreU (y, d, y_out + i);
    }

    // The samples that do not fill a vector go through point(). With n = 30 and 8 lanes, i stops
    // at 24 and six are done here; a block shorter than one vector is done here entirely. The fm
    // and rose phases are read even when their stages are off, so both arrays need n readable
    // entries.
    for (; i < n; ++i)
        scan_detail::point (g, phase[i], g.fixed_rotation ? g.rotation : rotation[i], fm_phase[i], rose_phase[i], x_out[i],
                            y_out[i]);
}
} // namespace

void ScanGeometryBlock (const ScanGeometry& g, const float* phase, const float* rotation, const float* fm_phase,
                        const float* rose_phase, float* x_out, float* y_out, int n)
{
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype (d)>;
    const int lanes = (int) hn::Lanes (d);
    const ScanLaneMath<decltype (d)> math;

    int i = 0;

    // A straight line at a fixed angle, left as it is by everything after it (no phase
    // modulation, rose, squaring or noise): each point lies at one of two directions, along the
    // line or against it, and only its distance varies. The directions' cosines are the general
    // path's, worked out once; the distance is the general path's too. Its few constants first.
    if (g.circle == 0.0f && std::isfinite (g.size_bend) && g.fixed_rotation && g.fm_depth == 0.0f && g.rose_amount == 0.0f
        && g.square == 0.0f && g.noise_amount == 0.0f)
    {
        const V zero = math.zero, one = math.one, half = math.half;
        const V sync = hn::Set (d, g.sync), width = hn::Sub (one, hn::Set (d, g.pwm));
        const V b = hn::Set (d, g.circle), twoOneMinusB = hn::Mul (hn::Set (d, 2.0f), hn::Sub (one, b));
        const V sizeLine = hn::Mul (hn::Set (d, g.size_line), hn::Set (d, 1.0019f)), size = hn::Set (d, g.size);
        float own[4];
        // Directions handed in by the caller are used without a check, so they must belong to this
        // g's rotation and angle. A null pointer has them worked out here by the same function,
        // with the same result.
        const float* directions = g.flat_directions;
        if (directions == nullptr)
        {
            scan_detail::flat_directions (g.rotation, g.angle, own);
            directions = own;
        }
        const V cxForward = hn::Set (d, directions[0]), cyForward = hn::Set (d, directions[1]);
        const V cxBackward = hn::Set (d, directions[2]), cyBackward = hn::Set (d, directions[3]);
        // The general path weighs the radius as rose * t + (1 - t) * radius; here t is 0, and
        // 0 * 0 + 1 * radius is the radius itself (a root, so never -0), NaN included.
        for (; i + lanes <= n; i += lanes)
        {
            const V p = hn::LoadU (d, phase + i);
            V c = hn::Mul (sync, math.std_min (hn::Div (p, width), one));
            c = hn::Sub (c, hn::Floor (c));
            V along = hn::Sub (hn::Add (b, hn::Mul (twoOneMinusB, c)), one);
            along = hn::Mul (along, sizeLine);
            // The root of the square is kept instead of an absolute value because the two differ
            // at the extremes: for an along of 1e-30 the square underflows to 0, and so does the
            // general path's radius.
            const V radius = hn::Sqrt (hn::Mul (along, along));
            const V R = hn::Mul (hn::Mul (radius, size), half);
            // A NaN along (a NaN size) gives a NaN radius, whichever direction it takes.
            const auto back = hn::Lt (along, zero);
            // The radius has lost the sign, so the direction carries it: along = -0.5 at size 1
            // gives R = 0.25 times the backward cosines.
            hn::StoreU (hn::Mul (hn::IfThenElse (back, cxBackward, cxForward), R), d, x_out + i);
            hn::StoreU (hn::Mul (hn::IfThenElse (back, cyBackward, cyForward), R), d, y_out + i);
        }
        for (; i < n; ++i)
            scan_detail::point (g, phase[i], g.rotation, fm_phase[i], rose_phase[i], x_out[i], y_out[i]);
        return;
    }
    general_geometry (g, phase, rotation, fm_phase, rose_phase, x_out, y_out, n);
}

void ScanGeometryMovingBlock (const ScanControls& c, const float* phase, const float* rotation, const float* fm_phase,
                              const float* rose_phase, float* x_out, float* y_out, int n)
{
    const hn::ScalableTag<float> d;
    using V = hn::Vec<decltype (d)>;
    using M = hn::Mask<decltype (d)>;
    const int lanes = (int) hn::Lanes (d);
    const ScanLaneMath<decltype (d)> math;
    const V zero = math.zero, one = math.one, half = math.half, quarter = math.quarter;
    // `x != 0` as the scalar code asks it: true for a NaN too.
    auto nonzero = [&] (V x) { return hn::Not (hn::Eq (x, zero)); };

    // The stages some sample of the block takes; a stage no sample takes is left out, as the
    // settled kernel leaves it out for the whole block.
    M bentAny = hn::FirstN (d, 0), fmAny = bentAny, roseAny = bentAny, squareAny = bentAny, noiseAny = bentAny,
      bendInfinite = bentAny;
    // Not less than infinity holds for both an infinity and a NaN, so bendInfinite marks each
    // factor std::isfinite would refuse.
    const V infinity = hn::Set (d, std::numeric_limits<float>::infinity());
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        bentAny = hn::Or (bentAny, nonzero (hn::LoadU (d, c.circle + i)));
        fmAny = hn::Or (fmAny, nonzero (hn::LoadU (d, c.fm_depth + i)));
        roseAny = hn::Or (roseAny, nonzero (hn::LoadU (d, c.rose_amount + i)));
        squareAny = hn::Or (squareAny, nonzero (hn::LoadU (d, c.square + i)));
        noiseAny = hn::Or (noiseAny, nonzero (hn::LoadU (d, c.noise_amount + i)));
        bendInfinite = hn::Or (bendInfinite, hn::Not (hn::Lt (hn::Abs (hn::LoadU (d, c.size_bend + i)), infinity)));
    }
    bool bent = ! hn::AllFalse (d, bentAny), fm = ! hn::AllFalse (d, fmAny), rose = ! hn::AllFalse (d, roseAny),
         square = ! hn::AllFalse (d, squareAny), noise = ! hn::AllFalse (d, noiseAny), finite = hn::AllFalse (d, bendInfinite);
    // The tail counts towards the flags too, though its samples take the scalar path. A stage
    // switched on by it costs the vector loop time but leaves its samples alone, since the
    // optional stages are selected lane by lane.
    for (; i < n; ++i)
    {
        bent |= c.circle[i] != 0.0f, fm |= c.fm_depth[i] != 0.0f, rose |= c.rose_amount[i] != 0.0f;
        square |= c.square[i] != 0.0f, noise |= c.noise_amount[i] != 0.0f;
        finite &= std::isfinite (c.size_bend[i]);
    }
    // A straight line scaled by finite factors throughout: the settled kernel's shorter way to
    // the angle and radius, sample by sample.
    const bool flat = ! bent && finite;

    const V gridQ = hn::Set (d, 1.00008f * 32768.0f), nearOne = hn::Set (d, 1.00008f), fullScale = hn::Set (d, 32768.0f);
    const V two = hn::Set (d, 2.0f), lineScale = hn::Set (d, 1.0019f), fiftyTimes = hn::Set (d, 50.0f);
    const V roseOffset = hn::Set (d, c.rose_offset);
    for (i = 0; i + lanes <= n; i += lanes)
    {
        const V p = hn::LoadU (d, phase + i);
        const V width = hn::Sub (one, hn::LoadU (d, c.pwm + i));
        V pos = hn::Mul (hn::LoadU (d, c.sync + i), math.std_min (hn::Div (p, width), one));
        pos = hn::Sub (pos, hn::Floor (pos));

        const V b = hn::LoadU (d, c.circle + i);
        const V twoOneMinusB = hn::Mul (two, hn::Sub (one, b));
        V across, along;
        if (bent)
        {
            // The crush row may vary within the block, so Q is formed for each sample, grouped as
            // in line_point.
            const V Q = c.grid ? gridQ : hn::Mul (hn::Sub (nearOne, hn::LoadU (d, c.crush + i)), fullScale);
            const V u = hn::Div (math.round_away (hn::Mul (hn::Mul (hn::Mul (Q, hn::Add (b, one)), pos), half)), Q);
            across = hn::Mul (hn::Neg (b), math.fast_cos (u));
            along = hn::Add (hn::Mul (b, hn::Sub (one, math.fast_cos (hn::Sub (u, quarter)))), hn::Mul (twoOneMinusB, pos));
        }
        else
        {
            across = hn::Neg (b);
            along = hn::Add (b, hn::Mul (twoOneMinusB, pos));
        }
        along = hn::Sub (along, one);
        across = hn::Mul (across, hn::LoadU (d, c.size_bend + i));
        along = hn::Mul (along, hn::Mul (hn::LoadU (d, c.size_line + i), lineScale));

        V angle0, radius;
        if (flat)
        {
            angle0 = hn::IfThenElse (hn::Lt (along, zero), half, hn::IfThenElse (hn::Eq (along, along), zero, hn::Abs (along)));
            radius = hn::Sqrt (hn::Mul (along, along));
        }
        else
        {
            angle0 = math.turn_angle (along, across);
            radius = hn::Sqrt (hn::Add (hn::Mul (along, along), hn::Mul (across, across)));
        }

        V theta = hn::Add (hn::Add (angle0, hn::LoadU (d, rotation + i)), hn::LoadU (d, c.angle + i));
        if (fm)
        {
            const V m = hn::LoadU (d, c.fm_depth + i);
            // The cosine is worked out in every lane but added only where the depth is not zero.
            // For depths 0 and 0.2 side by side, the first lane keeps its theta even if its phase
            // is NaN.
            theta = hn::IfThenElse (nonzero (m), hn::Add (theta, hn::Mul (m, math.fast_cos (hn::LoadU (d, fm_phase + i)))),
                                    theta);
        }

        const V t = hn::LoadU (d, c.rose_amount + i);
        V petal = zero;
        if (rose)
        {
            const V sq = hn::LoadU (d, c.rose_shape + i);
            const V rp = c.rose_locked ? hn::Mul (hn::Add (roseOffset, angle0), hn::LoadU (d, c.petals + i))
                                       : hn::LoadU (d, rose_phase + i);
            const V e = math.fast_cos (rp);
            const V tsq = math.fast_tanh (sq);
            // A lane with shape 0 divides 0 by 0 here; the select drops that NaN and takes the
            // plain cosine. The next select clears the petal where the amount is 0, as point()
            // skips the stage there.
            petal = hn::IfThenElse (nonzero (tsq), hn::Div (math.fast_tanh (hn::Mul (e, sq)), tsq), e);
            petal = hn::IfThenElse (nonzero (t), petal, zero);
        }

        V cx = math.fast_cos (theta), cy = math.fast_cos (hn::Sub (theta, quarter));
        if (square)
        {
            const V q = hn::LoadU (d, c.square + i), h = hn::LoadU (d, c.square_norm + i);
            const V keep = hn::Sub (one, q), fifty = hn::Mul (fiftyTimes, q);
            // One mask serves both coordinates, so a sample is squared in x and y alike or in
            // neither.
            const auto on = nonzero (q);
            cx = hn::IfThenElse (on, hn::Add (hn::Mul (keep, cx), hn::Mul (math.fast_tanh (hn::Mul (fifty, cx)), h)), cx);
            cy = hn::IfThenElse (on, hn::Add (hn::Mul (keep, cy), hn::Mul (math.fast_tanh (hn::Mul (fifty, cy)), h)), cy);
        }

        const V R = hn::Mul (hn::Mul (hn::Add (hn::Mul (petal, t), hn::Mul (hn::Sub (one, t), radius)),
                                      hn::LoadU (d, c.size + i)),
                             half);
        V x = hn::Mul (cx, R), y = hn::Mul (cy, R);
        if (noise)
        {
            const V na = hn::LoadU (d, c.noise_amount + i), nd = hn::LoadU (d, c.noise_density + i);
            const V norm = hn::Add (na, one);
            const auto on = nonzero (na);
            const V xn = hn::Div (hn::Add (hn::Mul (math.noise_shape (c.noise_shape, math.clamp01 (hn::Mul (x, nd))), na), x),
                                  norm);
            const V yn = hn::Div (hn::Add (hn::Mul (math.noise_shape (c.noise_shape, math.clamp01 (hn::Mul (y, nd))), na), y),
                                  norm);
            // Samples with noise amount 0 keep the coordinates they had, whatever the lookup made
            // of their density.
            x = hn::IfThenElse (on, xn, x);
            y = hn::IfThenElse (on, yn, y);
        }
        hn::StoreU (x, d, x_out + i);
        hn::StoreU (y, d, y_out + i);
    }

    // Leftover samples build their own settled geometry from the rows at i, so every row that is
    // read needs n entries, not just whole vectors.
    for (; i < n; ++i)
        scan_detail::moving_point (c, i, phase[i], rotation[i], fm_phase[i], rose_phase[i], x_out[i], y_out[i]);
}

void ScanCoordinatesBlock (const ScanCoordinates& c, float* phase_out, float* frame_out, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const CoordinateLanes<decltype (d)> lanesOf (c);
    int i = 0;
    // The kind reaches the lambda as a type, so the choice is made once per block and the loop is
    // compiled separately for each kind, with no test per sample. The counter is captured by
    // reference, which lets the scalar tail go on from where the vector loop stopped.
    lanesOf.with_kind ([&] (auto kind) {
        for (; i + lanes <= n; i += lanes)
        {
            hn::Vec<decltype (d)> phase, frame;
            lanesOf.template at<decltype (kind)> (i, phase, frame);
            hn::StoreU (phase, d, phase_out + i);
            hn::StoreU (frame, d, frame_out + i);
        }
    });
    for (; i < n; ++i)
        scan_detail::coordinates (c, i, phase_out[i], frame_out[i]);
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto geometry_block = TESSARON_VECTOR_CHOICE (ScanGeometryBlock);
const auto coordinates_block = TESSARON_VECTOR_CHOICE (ScanCoordinatesBlock);
const auto moving_geometry_block = TESSARON_VECTOR_CHOICE (ScanGeometryMovingBlock);
} // namespace

// Lets the generator keep the four cosines between blocks and hand them back through
// flat_directions, with the same values the kernel would work out itself.
void scan_flat_directions (float rotation, float angle, float (&out)[4]) noexcept
{
    scan_detail::flat_directions (rotation, angle, out);
}

void scan_geometry (const ScanGeometry& g, const float* phase, const float* rotation, const float* fm_phase,
                    const float* rose_phase, float* x_out, float* y_out, int n) noexcept
{
    geometry_block (g, phase, rotation, fm_phase, rose_phase, x_out, y_out, n);
}

// The same samples without vector lanes, each through point(). It ignores flat_directions, since
// it takes each point's angle afresh, and like the kernel it reads the rotation array only when
// the rotation is not fixed.
void scan_geometry_scalar (const ScanGeometry& g, const float* phase, const float* rotation, const float* fm_phase,
                           const float* rose_phase, float* x_out, float* y_out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        scan_detail::point (g, phase[i], g.fixed_rotation ? g.rotation : rotation[i], fm_phase[i], rose_phase[i], x_out[i],
                            y_out[i]);
}

float scan_locked_rose_phase (const ScanGeometry& g, float phase) noexcept
{
    return scan_detail::locked_rose_phase (g, phase);
}

// Meaningful only for a locked rose: otherwise moving_geometry sets the petals to 0 and the phase
// is lost. The index picks the row entries and has to go with the phase given, as with n - 1 and
// the last stepped phase after a block.
float scan_locked_rose_phase_moving (const ScanControls& c, int i, float phase) noexcept
{
    return scan_detail::locked_rose_phase (scan_detail::moving_geometry (c, i), phase);
}

// There is no fixed-rotation shortcut here, so the rotation array must hold n values even when the
// rotation stands still.
void scan_geometry_moving (const ScanControls& c, const float* phase, const float* rotation, const float* fm_phase,
                           const float* rose_phase, float* x_out, float* y_out, int n) noexcept
{
    moving_geometry_block (c, phase, rotation, fm_phase, rose_phase, x_out, y_out, n);
}

void scan_geometry_moving_scalar (const ScanControls& c, const float* phase, const float* rotation, const float* fm_phase,
                                  const float* rose_phase, float* x_out, float* y_out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        scan_detail::moving_point (c, i, phase[i], rotation[i], fm_phase[i], rose_phase[i], x_out[i], y_out[i]);
}

void scan_coordinates (const ScanCoordinates& c, float* phase_out, float* frame_out, int n) noexcept
{
    coordinates_block (c, phase_out, frame_out, n);
}

// Runs the whole block through the per-sample function that the vector version uses only for its
// tail.
void scan_coordinates_scalar (const ScanCoordinates& c, float* phase_out, float* frame_out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        scan_detail::coordinates (c, i, phase_out[i], frame_out[i]);
}
} // namespace tessaron
#endif
