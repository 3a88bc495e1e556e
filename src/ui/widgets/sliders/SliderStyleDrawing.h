#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/widgets/sliders/SliderStyle.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace tessaron::style_drawing
{

/** The factor of the disabled and shaded looks. */
inline constexpr float five_sevenths = 0.71428573f;

/** Enabled itself and through all its parents. */
inline bool enabled_with_parents (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return false;
    return true;
}

inline bool is_set (const NamedColour& c)
{
    return c.name != NamedColour::not_set;
}

inline bool finite (juce::Rectangle<float> r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY()) && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}

inline bool finite (juce::Point<float> p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

/** The selected colour while the widget is selected, else its value colour. */
inline juce::Colour value_colour (SliderWidget& s)
{
    return s.selected ? s.selected_clr.colour() : s.bar_clr.colour();
}

/** A pie segment of the area (angles from twelve o'clock, clockwise) in the current colour;
    nothing for an empty or non-finite area or angle. */
inline void fill_pie (juce::Graphics& g, juce::Rectangle<float> area, float from, float to, float inner)
{
    if (area.isEmpty() || ! finite (area) || ! std::isfinite (from) || ! std::isfinite (to))
        return;
    juce::Path p;
    p.addPieSegment (area, from, to, juce::jlimit (0.0f, 1.0f, std::isfinite (inner) ? inner : 0.0f));
    g.fillPath (p);
}

inline void fill_circle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    if (! std::isfinite (diameter) || diameter <= 0.0f || ! finite (centre))
        return;
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

inline void draw_circle (juce::Graphics& g, juce::Point<float> centre, float diameter, float line)
{
    if (! std::isfinite (diameter) || diameter <= 0.0f || ! finite (centre) || ! std::isfinite (line) || line <= 0.0f)
        return;
    g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), line);
}

/** The common parts of the built-in styles: the rotary set-up and a copy by value. */
template <class Derived, class Base = ISliderStyle>
struct StyleBase : Base
{
    void prepare (SliderWidget& slider) override { ISliderStyle::prepare_rotary (slider); }
    ISliderStyle* clone() override { return new Derived (static_cast<Derived&> (*this)); }
};

} // namespace tessaron::style_drawing
