#pragma once

#include "ui/framework/ColourRegistry.h"
#include "ui/widgets/SliderStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    Pill round_pill (juce::Rectangle<float> bounds, float grab_size, bool with_border, float border_thick,
                     float v, float m, bool centred);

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
} // namespace slider_geometry

/** Adds the built-in styles to the slider-style factory (once; later calls do nothing). */
void register_builtin_slider_styles();

} // namespace tessaron
