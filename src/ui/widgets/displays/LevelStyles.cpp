/*
 * Draws a level meter in one of two looks, a row of LEDs or a two-zone bar, picked by name. Both
 * paint methods return early without a meter, then build a Frame, which reads the meter and
 * records the values in the display. LevelDisplay::poll compares against that record, so a style
 * that left it out would be repainted on each tick.
 */
#include "ui/widgets/displays/LevelStyles.h"

#include <cmath>

namespace tessaron
{

namespace
{
/** A layout value held to lo..hi; NaN gives lo. */
float held (float v, float lo, float hi)
{
    // The comparisons in jlimit are false for NaN and would pass it on, so it is caught first.
    return std::isnan (v) ? lo : juce::jlimit (lo, hi, v);
}

/** What both kinds need of the display for one frame. */
struct Frame
{
    // The display's meter must not be null here, since z is read through it.
    explicit Frame (LevelDisplay& d)
        : w ((float) d.getWidth()),
          h ((float) d.getHeight()),
          f (d.current_fraction()),
          clipped (d.current_clipped()),
          z (d.meter->get_zero_fraction())
    {
        d.last_fraction = f;
        d.last_clipped = clipped;
    }

    float w, h, f;
    bool clipped;
    float z;
};

juce::Colour lit_normal (LevelDisplay& d, bool clipped)
{
    return clipped ? d.clipped_clr.colour() : d.active_clr.colour();
}
juce::Colour lit_hot (LevelDisplay& d, bool clipped)
{
    return clipped ? d.hot_clipped_clr.colour() : d.hot_clr.colour();
}
} // namespace

void DefaultLevelStyle::paint (juce::Graphics& g, LevelDisplay& display)
{
    if (display.meter == nullptr)
        return;

    const Frame frame (display);

    // At most one LED per pixel of width, so no layout value can make this loop long.
    const float leds = held (display.n_leds, 0.0f, frame.w);
    const int n = (int) leds;

    if (n < 1)
        return;

    // The unrounded count sets the cell: n_leds = 10.5 at width 210 gives cells of 20 px, of which
    // 10 are drawn.
    const float cell = frame.w / leds;

    for (int i = 0; i < n; ++i)
    {
        // With n = 50, f = 0.5 lights LEDs 0 to 24, and z = 0.8 makes 40 to 49 hot.
        const bool lit = (float) i < (float) n * frame.f;
        const bool hot = (float) i >= (float) n * frame.z;
        juce::Colour colour;

        if (hot)
            colour = lit ? lit_hot (display, frame.clipped) : display.hot_clr.colour();
        else
            colour = lit ? lit_normal (display, frame.clipped) : display.inactive_clr.colour();

        g.setColour (colour);
        g.fillRect ((float) i * cell, 0.0f, cell / 2.0f, frame.h);
    }
}

void BlockLevelStyle::register_params (Layoutable& display)
{
    display.add_float_param ("hot_space", &hot_space);
}

void BlockLevelStyle::paint (juce::Graphics& g, LevelDisplay& display)
{
    if (display.meter == nullptr)
        return;

    const Frame frame (display);
    const float w = frame.w, h = frame.h, z = frame.z, f = frame.f;

    // Half the gap comes off each zone: w = 200, z = 0.8 and hot_space = 0.1 give a gap of 20, a
    // normal zone from 0 to 150 and a hot one from 170 to 200.
    const float gap = w * held (hot_space, 0.0f, 1.0f);
    const float normal_end = z * w - gap / 2.0f;
    const float hot_width = (1.0f - z) * w - gap / 2.0f;
    const float hot_start = normal_end + gap;

    g.setColour (display.inactive_clr.colour());
    g.fillRect (0.0f, 0.0f, juce::jmax (0.0f, normal_end), h);
    g.setColour (display.hot_clr.colour());
    g.fillRect (hot_start, 0.0f, juce::jmax (0.0f, hot_width), h);

    if (f > 0.0f)
    {
        g.setColour (lit_normal (display, frame.clipped));
        g.fillRect (0.0f, 0.0f, juce::jmax (0.0f, juce::jmin (f * w, normal_end)), h);
    }

    if (f > z)
    {
        g.setColour (lit_hot (display, frame.clipped));
        g.fillRect (hot_start, 0.0f, (f - z) * w, h);
    }

    const float thick = display.frame_thick;

    if (std::isfinite (thick) && thick > 0.0f)
    {
        g.setColour (display.frame_clr.colour());
        // The thickness is a fraction of the width, capped at the longer side.
        const float t = juce::jmin (thick * w, juce::jmax (w, h));

        // Without a gap the zones share one frame and a 1 px divider; NaN counts as no gap, as it
        // does in held.
        if (hot_space <= 0.0f || std::isnan (hot_space))
        {
            g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), t);
            g.drawLine (normal_end, 0.0f, normal_end, h, 1.0f);
        }
        else
        {
            g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (0.0f, normal_end), h), t);
            g.drawRect (juce::Rectangle<float> (hot_start, 0.0f, juce::jmax (0.0f, hot_width), h), t);
        }
    }
}

std::unique_ptr<ILevelStyle> make_level_style (const juce::String& name)
{
    if (name == "default")
        return std::make_unique<DefaultLevelStyle>();

    if (name == "block")
        return std::make_unique<BlockLevelStyle>();

    return nullptr;
}

} // namespace tessaron
