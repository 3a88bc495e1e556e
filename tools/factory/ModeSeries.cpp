/*
 * Builds tables of vibration modes for idealised sounding bodies: bars, strings, plates, membranes
 * and shells. Each entry holds a frequency ratio, a left and a right level, and a decay, in that
 * order. The builders either compute ratios from a root or stiffness formula and divide by a
 * reference mode, or read them from a fixed table or the caller. Levels usually combine how
 * strongly the strike drives a mode with what two pickup points see of it, so they can be
 * negative, meaning opposite phase. Builders whose loops do not produce rising ratios finish
 * through the sorting helper, which also caps the list.
 */
#include "ModeSeries.h"

#include <algorithm>
#include <cmath>

namespace tessaron::factory::modes
{
namespace
{

constexpr double pi = 3.14159265358979323846;

/** The mallet's (or bow's) contact: modes above the ratio come out softer. */
double soft (double ratio, double above)
{
    // At ratio == above the factor is exp(-1), about 0.37; at twice that it is exp(-4), about
    // 0.02.
    return std::exp (-(ratio / above) * (ratio / above));
}

// Orders by rising ratio first, so the cut drops the highest modes whatever their level. Modes
// with equal ratios may come out in either order.
std::vector<Mode> sorted (std::vector<Mode> list, size_t keep = 40)
{
    std::sort (list.begin(), list.end(), [] (const Mode& a, const Mode& b) { return a.ratio < b.ratio; });
    if (list.size() > keep)
        list.resize (keep);
    return list;
}

// The roots of cos b cosh b = 1 (free-free) and cos b cosh b = -1 (clamped-free); above the
// listed ones the roots are (2n + 1) pi / 2 and (2n - 1) pi / 2 to double precision.
double free_free_root (int n) // n from 1
{
    // n counts from 1 and is not checked, so n = 0 would read before the table. From n = 6 the
    // formula takes over: 13 pi / 2, about 20.42.
    static constexpr double roots[] = { 4.730040745, 7.853204624, 10.995607838, 14.137165491, 17.278759657 };
    return n <= 5 ? roots[n - 1] : (2.0 * n + 1.0) * pi / 2.0;
}

// Same 1-based contract as the free-free roots, one half-wave lower: n = 6 gives 11 pi / 2, about
// 17.28.
double clamped_free_root (int n)
{
    static constexpr double roots[] = { 1.875104069, 4.694091133, 7.854757438, 10.995540735, 14.137168391 };
    return n <= 5 ? roots[n - 1] : (2.0 * n - 1.0) * pi / 2.0;
}

// The mode shapes, written so that the growing exponentials never cancel: sigma's distance from
// 1 is computed from its own small terms.
double free_free_shape (double b, double x)
{
    // b must be a root from free_free_root and x runs from 0 to 1 along the bar. At the ninth
    // root, about 29.8, cosh and sinh reach some 4e12 while the shape stays near 2, so taking 1 -
    // sigma by subtraction would lose most of its digits before exp(b x) magnifies it.
    const double denominator = std::sinh (b) - std::sin (b);
    const double sigma = (std::cosh (b) - std::cos (b)) / denominator;
    const double one_less_sigma = (-std::exp (-b) - std::sin (b) + std::cos (b)) / denominator;
    return std::cos (b * x) - sigma * std::sin (b * x) + 0.5 * (1.0 + sigma) * std::exp (-b * x)
         + 0.5 * one_less_sigma * std::exp (b * x);
}

// x = 0 is the clamp, where the hyperbolic part is 1 and the cosine takes it back to 0; x = 1 is
// the free end. b must be a root from clamped_free_root.
double clamped_free_shape (double b, double x)
{
    const double denominator = std::cosh (b) + std::cos (b);
    const double sigma = (std::sinh (b) - std::sin (b)) / denominator;
    const double one_less_sigma = (std::exp (-b) + std::cos (b) + std::sin (b)) / denominator;
    // cosh bx - sigma sinh bx, then the trigonometric part.
    const double hyperbolic = 0.5 * one_less_sigma * std::exp (b * x) + 0.5 * (1.0 + sigma) * std::exp (-b * x);
    return hyperbolic - std::cos (b * x) + sigma * std::sin (b * x);
}

/** The n-th positive zero of J_m, by bracketing and bisection. */
double bessel_zero (int m, int n)
{
    // n has to be at least 1, since the loop's only exit is the count reaching n. The scan starts
    // above 0, which skips the zero that J_m has at the origin for m > 0, yet below the first
    // positive one: 0.5 against 2.405 for m = 0, 1.0 against 3.832 for m = 1.
    int found = 0;
    double step = 0.05, x = 0.5 + m * 0.5, previous = std::cyl_bessel_j ((double) m, x);
    for (;;)
    {
        const double next_x = x + step;
        const double value = std::cyl_bessel_j ((double) m, next_x);
        // Neighbouring zeros lie roughly pi apart, so a step of 0.05 cannot hold two and hide both
        // behind an unchanged sign.
        if ((previous < 0.0) != (value < 0.0))
        {
            double lo = x, hi = next_x;
            // Sixty halvings shrink the 0.05 bracket beyond double resolution; lo keeps the sign
            // of previous throughout.
            for (int i = 0; i < 60; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                if ((std::cyl_bessel_j ((double) m, mid) < 0.0) == (previous < 0.0))
                    lo = mid;
                else
                    hi = mid;
            }
            if (++found == n)
                return 0.5 * (lo + hi);
        }
        x = next_x;
        previous = value;
    }
}

/** A close pair for a mode of a round body: two slightly different stiffnesses around its rim. */
void add_pair (std::vector<Mode>& list, double ratio, double left, double right, double decay, double split_cents)
{
    list.push_back ({ ratio, left, right, decay });
    // The upper partner sits split_cents higher, 1200 to the octave: 9 cents multiplies the ratio
    // by about 1.0052. Unequal left and right scaling makes the beating differ between the sides.
    list.push_back ({ ratio * std::pow (2.0, split_cents / 1200.0), 0.6 * left, 0.8 * right, decay * 0.9 });
}

} // namespace

// Strike and pickups are fractions of the length. Frequency goes with the root squared, so the
// second mode is (7.853 / 4.730)^2, about 2.76. A strike on a mode's node silences it: 0.5 removes
// the even n.
std::vector<Mode> free_free_bar (double strike, double left_pickup, double right_pickup, double decay, double soft_above)
{
    std::vector<Mode> list;
    const double first = free_free_root (1);
    for (int n = 1; n <= 9; ++n)
    {
        const double b = free_free_root (n);
        const double ratio = (b / first) * (b / first);
        const double drive = free_free_shape (b, strike) * soft (ratio, soft_above);
        list.push_back ({ ratio, drive * free_free_shape (b, left_pickup), drive * free_free_shape (b, right_pickup),
                          decay * std::pow (ratio, -0.2) });
    }
    return list;
}

// The ratios are used as given, neither sorted nor divided by the first, and must be positive for
// the negative powers. Entry 0 is treated as the fundamental, so the caller's order matters.
std::vector<Mode> tuned_bar (const std::vector<double>& ratios, double decay, double soft_above)
{
    std::vector<Mode> list;
    for (size_t i = 0; i < ratios.size(); ++i)
    {
        const double r = ratios[i];
        const double level = soft (r, soft_above) * std::pow (r, -0.2);
        // The tube under the bar holds the first mode longer.
        const double t60 = decay * std::pow (r, -0.25) * (i == 0 ? 1.3 : 1.0);
        list.push_back ({ r, level, level * (i % 2 == 0 ? 1.0 : 0.7), t60 });
    }
    return list;
}

// The pluck point is measured from the clamp, so 0 gives silence. The pickups sit at the tip and
// at 0.8 of the length; the second ratio is (4.694 / 1.875)^2, about 6.27.
std::vector<Mode> clamped_free_bar (double pluck, double decay)
{
    std::vector<Mode> list;
    const double first = clamped_free_root (1);
    for (int n = 1; n <= 6; ++n)
    {
        const double b = clamped_free_root (n);
        const double ratio = (b / first) * (b / first);
        const double drive = clamped_free_shape (b, pluck) / std::sqrt (ratio);
        list.push_back (
            { ratio, drive * clamped_free_shape (b, 1.0), drive * clamped_free_shape (b, 0.8), decay * std::pow (ratio, -0.25) });
    }
    return list;
}

std::vector<Mode> tubular_bell()
{
    // Measured chime ratios fall below the ideal bar's (2.76, 5.40, 8.93 ...) as the modes shorten.
    static constexpr double ratios[] = { 1.0, 2.74, 5.32, 8.70, 12.89, 17.85, 23.46, 29.7 };
    // The fourth mode, at 8.70, is the loudest, not the lowest one.
    static constexpr double levels[] = { 0.4, 0.6, 0.8, 1.0, 0.9, 0.7, 0.5, 0.3 };
    std::vector<Mode> list;
    for (int i = 0; i < 8; ++i)
        list.push_back ({ ratios[i], levels[i], levels[i] * (i % 2 == 0 ? 0.8 : 1.0), 7.0 * std::pow (ratios[i], -0.5) });
    return list;
}

std::vector<Mode> ring (double split, double decay)
{
    std::vector<Mode> list;
    const auto f = [] (double m) { return m * (m * m - 1.0) / std::sqrt (m * m + 1.0); };
    // Starts at 2 because m = 1 makes f zero and the level below infinite. The next ratio, f(3) /
    // f(2), is 7.589 / 2.683, about 2.83.
    for (int m = 2; m <= 9; ++m)
    {
        const double ratio = f (m) / f (2);
        const double level = std::pow (m - 1.0, -0.7);
        add_pair (list, ratio, level * std::cos (m * 0.4), level * std::cos (m * 1.1), decay * std::pow (ratio, -0.5), split);
    }
    return sorted (list);
}

std::vector<Mode> hemisphere()
{
    static constexpr double ratios[] = { 1.0, 2.71, 5.02, 7.91, 11.4, 15.5 };
    static constexpr double levels[] = { 1.0, 0.35, 0.15, 0.08, 0.04, 0.02 };
    std::vector<Mode> list;
    for (int i = 0; i < 6; ++i)
        add_pair (list, ratios[i], levels[i], levels[i] * (i % 2 == 0 ? 1.0 : 0.6), 8.0 * std::pow (ratios[i], -0.5), 9.0);
    return sorted (list);
}

std::vector<Mode> rectangular_plate (double aspect, double strike_x, double strike_y, double decay)
{
    std::vector<Mode> list;
    // Dividing by the (1, 1) value makes that mode 1. With aspect 2, (1, 2) comes to 2 / 1.25 =
    // 1.6 and (2, 1) to 4.25 / 1.25 = 3.4, so the loop order is not the frequency order.
    const double first = 1.0 + 1.0 / (aspect * aspect);
    for (int m = 1; m <= 12; ++m)
        for (int n = 1; n <= 12; ++n)
        {
            const double ratio = (m * m + n * n / (aspect * aspect)) / first;
            if (ratio > 90.0)
                continue;
            const double drive = std::sin (m * pi * strike_x) * std::sin (n * pi * strike_y) / std::sqrt (ratio);
            list.push_back ({ ratio, drive * std::sin (m * pi * 0.71) * std::sin (n * pi * 0.29),
                              drive * std::sin (m * pi * 0.18) * std::sin (n * pi * 0.77), decay * std::pow (ratio, -0.4) });
        }
    return sorted (list);
}

std::vector<Mode> circular_plate()
{
    // A free circular plate, relative to its (2, 0) mode, with each mode's nodal diameters.
    struct Entry
    {
        double ratio;
        int diameters;
    };
    // Kept in rising ratio, since the list is returned unsorted. Modes with 0 diameters reach both
    // pickups equally; the others vary with the angle.
    static constexpr Entry entries[] = { { 1.0, 2 },  { 1.73, 0 }, { 2.33, 3 }, { 3.91, 1 }, { 4.11, 4 }, { 6.30, 5 },
                                         { 6.71, 2 }, { 7.34, 0 }, { 8.95, 6 }, { 10.0, 3 }, { 11.7, 1 }, { 12.0, 7 } };
    std::vector<Mode> list;
    for (const auto& e : entries)
    {
        const double level = 1.0 / std::pow (e.ratio, 0.3);
        list.push_back ({ e.ratio, level * std::cos (e.diameters * 0.35), level * std::cos (e.diameters * 1.2),
                          7.0 * std::pow (e.ratio, -0.4) });
    }
    return list;
}

// Strike is a fraction of the radius. At 0 only the m = 0 modes sound, because the other J_m
// vanish there; at 1 each mode is silent.
std::vector<Mode> circular_membrane (double strike, double decay)
{
    std::vector<Mode> list;
    const double first = bessel_zero (0, 1);
    for (int m = 0; m <= 8; ++m)
        for (int n = 1; n <= 6; ++n)
        {
            const double zero = bessel_zero (m, n);
            const double ratio = zero / first;
            // Zeros rise with n, so the remaining n for this m are too high as well and the loop
            // can stop.
            if (ratio > 10.0)
                break;
            // The strike's share of the mode, normalised by the mode's own size at its peak.
            const double drive = std::cyl_bessel_j ((double) m, zero * strike)
                               / std::abs (std::cyl_bessel_j ((double) m + 1.0, zero));
            const double pickup = std::cyl_bessel_j ((double) m, zero * 0.5);
            list.push_back (
                { ratio, drive * pickup * std::cos (m * 0.3), drive * pickup * std::cos (m * 1.4), decay / std::sqrt (ratio) });
        }
    return sorted (list);
}

std::vector<Mode> timpani()
{
    // The (n, 1) modes of an air-loaded kettle drum fall near 1 : 1.5 : 2 : 2.5 : 3; the (0, 1)
    // mode lies below and dies fast.
    static constexpr double ratios[] = { 0.85, 1.0, 1.50, 1.98, 2.44, 2.94, 3.43 };
    static constexpr double levels[] = { 0.7, 1.0, 0.8, 0.6, 0.4, 0.25, 0.15 };
    static constexpr double decays[] = { 0.8, 5.0, 4.2, 3.5, 3.0, 2.6, 2.2 };
    std::vector<Mode> list;
    for (int i = 0; i < 7; ++i)
        list.push_back ({ ratios[i], levels[i] * std::cos (i * 0.3), levels[i] * std::cos (i * 1.3), decays[i] });
    return list;
}

std::vector<Mode> stiff_string (double inharmonicity, double strike, double decay)
{
    std::vector<Mode> list;
    for (int n = 1; n <= 48; ++n)
    {
        // Dividing by sqrt(1 + inharmonicity) pins the first partial to 1. Zero gives exact
        // harmonics; 0.0005 lifts the tenth to about 10.24.
        const double ratio = n * std::sqrt (1.0 + inharmonicity * n * n) / std::sqrt (1.0 + inharmonicity);
        // Partials with a node at the strike vanish: 0.125 removes the 8th, 16th and so on.
        const double drive = std::sin (n * pi * strike) * std::exp (-(n / 30.0) * (n / 30.0)) / std::pow (n, 0.8);
        list.push_back ({ ratio, drive * std::sin (n * pi * 0.08), drive * std::sin (n * pi * 0.13), decay / (1.0 + 0.08 * n) });
    }
    return list;
}

std::vector<Mode> orthotropic_plate()
{
    // Stiffness along the grain (1), across it (0.08) and in twist (0.2); sides 1 x 0.6.
    constexpr double along = 1.0, across = 0.08, twist = 0.2, b = 0.6;
    const auto f = [=] (int m, int n) {
        return std::sqrt (along * std::pow (m, 4.0) + 2.0 * twist * std::pow (m * n / b, 2.0) + across * std::pow (n / b, 4.0));
    };
    std::vector<Mode> list;
    const double first = f (1, 1);
    for (int m = 1; m <= 10; ++m)
        for (int n = 1; n <= 10; ++n)
        {
            const double ratio = f (m, n) / first;
            if (ratio > 40.0)
                continue;
            const double drive = std::sin (m * pi * 0.3) * std::sin (n * pi * 0.4) / std::sqrt (ratio);
            list.push_back ({ ratio, drive * std::sin (m * pi * 0.62) * std::sin (n * pi * 0.35),
                              drive * std::sin (m * pi * 0.21) * std::sin (n * pi * 0.7), 0.9 * std::pow (ratio, -0.5) });
        }
    // The air inside the box, below the plate's first mode.
    list.push_back ({ 0.6, 0.8, 0.7, 0.5 });
    // Sorting brings the air mode, appended last at 0.6, to the front, so the cap cannot drop it.
    return sorted (list);
}

std::vector<Mode> cylinder_shell()
{
    // Donnell's thin shell: (lambda^4 / (n^2 + lambda^2)^2 + kappa (n^2 + lambda^2)^2), lambda
    // = m pi R / L, for a can of radius 0.35 of its length and thickness of 1 / 100 of its radius.
    constexpr double radius_to_length = 0.35, kappa = 1.0e-4 / 12.0;
    std::vector<Mode> list;
    double first = 1.0e30;
    struct Raw
    {
        double frequency;
        int m, n;
    };
    std::vector<Raw> raw;
    // m starts at 1, which keeps lambda and s above zero even at n = 0.
    for (int m = 1; m <= 3; ++m)
        for (int n = 0; n <= 10; ++n)
        {
            const double lambda = m * pi * radius_to_length;
            const double s = n * n + lambda * lambda;
            const double frequency = std::sqrt (std::pow (lambda, 4.0) / (s * s) + kappa * s * s);
            raw.push_back ({ frequency, m, n });
            // The lowest mode is known only after the whole grid is done, hence the two passes.
            // The first term falls with n and the second rises, so the minimum lies inside: m = 1,
            // n = 4 gives about 0.086, against 1.0 at n = 0.
            first = std::min (first, frequency);
        }
    for (const auto& r : raw)
    {
        const double ratio = r.frequency / first;
        const double drive = std::sin (r.m * pi * 0.3) / std::sqrt (ratio);
        list.push_back ({ ratio, drive * std::cos (r.n * 0.5), drive * std::cos (r.n * 1.7), 3.0 * std::pow (ratio, -0.4) });
    }
    // The grid yields 33 modes, so a cap of 32 drops just the highest.
    return sorted (list, 32);
}

} // namespace tessaron::factory::modes
