#pragma once

// The mode series of the resonator bodies, from the physics of each body: frequency ratios to the
// first mode, the levels a strike (or bow) and two pickups give each mode, and its decay.

#include "SoundLibrary.h"

#include <vector>

namespace tessaron::factory::modes
{

/** A bar free at both ends (Euler-Bernoulli), struck at `strike` (0..1 along it; 0 bows it at its
    end; at its middle only the symmetric modes sound), heard at two pickups; `decay` is the first mode's 60 dB time; modes above the ratio
    `soft_above` come out softer (the mallet's or bow's contact). */
std::vector<Mode> free_free_bar (double strike, double left_pickup, double right_pickup, double decay, double soft_above);

/** A bar whose underside is cut so its modes fall on the given ratios (marimba, xylophone). */
std::vector<Mode> tuned_bar (const std::vector<double>& ratios, double decay, double soft_above);

/** A bar clamped at one end (a tine), plucked near the clamp at `pluck`. */
std::vector<Mode> clamped_free_bar (double pluck, double decay);

/** A chime tube: free-free bending modes lowered by shear and rotary inertia. */
std::vector<Mode> tubular_bell();

/** The bending modes of a thin ring (a glass's rim), each a close pair that beats. */
std::vector<Mode> ring (double split, double decay);

/** A hemispherical shell rubbed at its rim (a singing bowl). */
std::vector<Mode> hemisphere();

/** A simply supported rectangular plate of sides 1 x aspect, struck at (x, y). */
std::vector<Mode> rectangular_plate (double aspect, double strike_x, double strike_y, double decay);

/** A free circular plate (a flat gong). */
std::vector<Mode> circular_plate();

/** An ideal circular membrane (the zeros of the Bessel functions), struck at radius `strike`. */
std::vector<Mode> circular_membrane (double strike, double decay);

/** A membrane loaded by the air of a kettle: the (n, 1) modes pulled near a harmonic series. */
std::vector<Mode> timpani();

/** A stiff string: partial n at n sqrt (1 + B n^2) / sqrt (1 + B), struck at `strike`. */
std::vector<Mode> stiff_string (double inharmonicity, double strike, double decay);

/** A thin wooden plate, its stiffness along the grain far above the stiffness across it. */
std::vector<Mode> orthotropic_plate();

/** A thin metal cylinder (a can): its shell modes, circumferential and axial. */
std::vector<Mode> cylinder_shell();

} // namespace tessaron::factory::modes
