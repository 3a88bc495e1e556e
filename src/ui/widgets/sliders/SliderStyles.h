#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/widgets/sliders/SliderStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tessaron
{

/** The geometry of the slider styles as plain numbers, shared by the drawing and its tests. */
namespace slider_geometry
{
/** The value of pi the knob and dial sweeps are laid out with. */
inline constexpr float sweep_pi = 3.14159f;

struct Arc
{
    float from = 0.0f;
    float to = 0.0f;
};

/** Start and end angle of a sweep of half-width frac x pi about twelve o'clock. */
Arc sweep (float frac);
/** The pointer's angle for the value v on that sweep. */
float pointer_angle (float frac, float v);
/** The value arc for the modulated value m: from twelve o'clock when centred, else from the
        sweep's start. */
Arc value_arc (float frac, float m, bool centred);

/** The square of side min(w, h) centred in the area. */
juce::Rectangle<float> centred_square (juce::Rectangle<float> area);

/** Where the background ring of a knob's value arc lies: the area to fill and the inner
        proportion of its pie segment. */
struct Band
{
    juce::Rectangle<float> area;
    float inner = 0.0f;
};
Band orb_background (juce::Rectangle<float> square, float orb_thick, float orb_back_thick);

/** The value bar of a flat bar for the value t (widths below zero become zero). */
juce::Rectangle<float> bar_value (juce::Rectangle<float> bounds, float t, bool vertical, bool centred);
/** The grab of a flat bar for the value v. */
juce::Rectangle<float> bar_grab (juce::Rectangle<float> bounds, float v, bool vertical, float grab_size);

/** The pill track, the area inside its border, the value bar and the knob of a round slider. */
struct Pill
{
    juce::Rectangle<float> track, inside, bar, knob;
};
Pill round_pill (juce::Rectangle<float> bounds, float grab_size, bool with_border, float border_thick, float v, float m,
                 bool centred);

/** Red, green and blue multiplied by the factor and truncated; alpha kept. */
juce::Colour darker_by (juce::Colour c, float factor);
/** Saturation 0, hue, brightness and alpha kept. */
juce::Colour greyed (juce::Colour c);
/** Each of red, green and blue moved towards white: 255 - (255 - c) x factor, truncated. */
juce::Colour lighter_by (juce::Colour c, float factor);

/** The points of the power curve plotted on a curve knob: max(20, W / 5) of them (at most
        a few thousand), bent by curvature^(0.5 - t); a curvature not above zero counts as 1. */
juce::Array<juce::Point<float>> power_curve (juce::Rectangle<int> area, float t, float curvature);

/** The read-out of a value-text slider: the choice at trunc(plain) when there are choices,
        else the rounded number with "+-", "+" or nothing before it (no prefix when show_sign < 0). */
juce::String tuning_text (float plain, float show_sign, const juce::StringArray& choices);

/** The frame of a value-text slider: the square and its line thickness (border_thick x the
        font height for a circle, border_thick pixels for a rectangle). */
struct Frame
{
    juce::Rectangle<float> square;
    float line = 0.0f;
};
Frame tuning_frame (juce::Rectangle<float> bounds, float text_height, float border_thick, const juce::String& style);

/** Keeps a float a style reads within finite, sane bounds (untrusted layout values). */
float sane (float value, float lo, float hi);

// ---- line patterns -----------------------------------------------------------------------

/** The most points (or lines) a figure style draws, whatever its attributes say. */
inline constexpr int max_figure_points = 4000;

/** The turn cosine: about -cos(2 pi t) for t in turns, from a polynomial in the fraction of t. */
float turn_cos (float t);

/** The points of a rose curve in the square for the modulated value m: none when n_points is
        negative, else one for each i = 0, 1, ... while i <= n_points (at most max_figure_points + 1). */
void rose_points (juce::Rectangle<float> square, float m, float n_points, float max_phi, float min_fact, float max_fact,
                  juce::Array<juce::Point<float>>& out);

/** The points a spiral adds after its start at the square's centre: trunc((n_points - 30) m) + 31
        of them (31 at m = 0 and 101 at m = 1 with 100 points); n_points is taken as 1 to 4000. */
void spiral_points (juce::Rectangle<float> square, float m, float n_circles, float n_points,
                    juce::Array<juce::Point<float>>& out);

/** The nine points of the star figure (before its turn of 3.14 m about the centre); the inner
        points sit on the diagonals at inner0 x the radius for m = 0 and inner1 x the radius for 1. */
std::array<juce::Point<float>, 9> star_points (juce::Rectangle<float> square, float m, float inner0 = -0.707f,
                                               float inner1 = 0.707f);

/** The two sets of lines of the moire figure. */
struct Moire
{
    juce::Rectangle<float> square; // the clip disc's square, 0.92 of the side
    int straight = 0;              // lines i = 0 .. straight - 1
    int first_turned = -4;         // turned lines i = first_turned .. straight - 1
    float spacing = 0.0f;          // between neighbouring lines
    float angle = 0.0f;            // the turn of the second set about the centre
    float thickness = 0.0f;        // of the turned lines
};
/** n_lines is taken as 1 to 1000. */
Moire moire_lines (juce::Rectangle<float> square, float m, float n_lines, float line_thick);

// ---- disc figures ------------------------------------------------------------------------

/** The soft cross: the two transparent stops around the value colour's stop at 0.5. */
struct Stops
{
    float low = 0.0f, high = 1.0f;
};
Stops smooth_stops (float m, float thick);

/** The lit ellipse of the moon figure in the disc's square. */
juce::Rectangle<float> moon_lens (juce::Rectangle<float> square, float m, float excursion);

struct Circle
{
    juce::Point<float> centre;
    float diameter = 0.0f;
};
/** The two circles of "pan" (left, right). */
std::array<Circle, 2> pan_circles (juce::Rectangle<float> square, float m, float radius, float dist);
/** The two circles of "spread" (left, right). */
std::array<Circle, 2> spread_circles (juce::Rectangle<float> square, float m, float radius);
/** The turn of the half disc of "tilt": 0.9 pi at 0, 0.1 pi at 1. */
float tilt_angle (float u);
/** The sector of "irispos": the whole disc at 0 and 1, nothing at 0.5. */
Arc iris_sector (float m);
/** The turn of the needle of "irispos". */
float iris_needle_angle (float v);

/** The diameters of the ring (for v) and the dot (for m) of "clr_dot", and whether the ring is
        drawn black (when it would vanish on the dot). */
struct Dot
{
    float ring = 0.0f, dot = 0.0f;
    bool black_ring = false;
};
Dot colour_dot (juce::Rectangle<float> square, float v, float m, float ring_thick, float min_r);

/** The wedge of "gain" for u: apex at the bottom centre, then the upper left and right corners. */
std::array<juce::Point<float>, 3> gain_wedge (juce::Rectangle<float> area, float u);

// ---- image and gradient styles -------------------------------------------------------------

/** The bar area (right part) and the orb area (left part) of "tavik". */
struct TavikAreas
{
    juce::Rectangle<float> bar, orb;
};
TavikAreas tavik_areas (juce::Rectangle<float> area, float orb_area_w);

/** The parts of the bar that the value t does not reach (the second is empty unless centred). */
std::array<juce::Rectangle<float>, 2> tavik_cover (juce::Rectangle<float> bar, float t, bool centred);

/** The alpha of an image of "tavik" for t, between its opacities at 0 and 1 (0 below 0, at most 255). */
juce::uint8 tavik_alpha (float t, bool centred, float alpha0, float alpha1);

/** How one image of "tavik" moves with t: rotation in degrees, offsets as fractions of the width
        and height, scales in units of height / 200, each at 0 and at 1. */
struct ImageMotion
{
    float r0 = 0, r1 = 0, tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0, sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;
};
juce::AffineTransform tavik_transform (const ImageMotion& motion, float t, int width, int height);

/** The phase of "planet" for m. */
float planet_phase (float m, float excursion, bool centred);
/** The lens ellipse of "planet" for the phase f in the disc's square. */
juce::Rectangle<float> planet_lens (juce::Rectangle<float> square, float f, float excursion);

/** The end points of the colour spread of "unison" on a w x h area. */
std::array<juce::Point<float>, 2> unison_spread (float w, float h, float m, bool centred);

/** The value line, band and ring handle of "octopus". */
struct Fader
{
    float handle = 0.0f, line = 0.0f, y = 0.0f; // handle diameter, line thickness, value line
    juce::Rectangle<float> band;                // from the value line down
};
Fader octopus_fader (juce::Rectangle<float> bounds, float v, float grab_size, float thick);
} // namespace slider_geometry

/** Where the image styles get their pictures: the embedded resources, or a source a test or tool
    puts in their place (an empty function restores the resources). A source answers a null image
    for a name it lacks; the styles then log "Can't access binary image '<name>'". */
using SliderStyleImageSource = std::function<juce::Image (const juce::String&)>;
void set_slider_style_image_source (SliderStyleImageSource source);

/** How many times the image styles rescaled a picture since the process started. */
int slider_style_image_rescales();

/** The makers of the disc-figure, line-pattern and image styles by factory name; empty for a name
    of none of them. */
SliderStyleMaker figure_slider_style_maker (const juce::String& name);
SliderStyleMaker image_slider_style_maker (const juce::String& name);

/** Adds the built-in styles to the slider-style factory (once; later calls do nothing). */
void register_builtin_slider_styles();

} // namespace tessaron
