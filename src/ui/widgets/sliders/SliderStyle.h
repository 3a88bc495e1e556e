#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class Layoutable;
class SliderWidget;

/** The whole look of a slider: its drawing, its drag mode and its own named layout parameters.
    A style is made by name with make_slider_style; its slider is its only holder. */
class ISliderStyle
{
public:
    virtual ~ISliderStyle() = default;

    /** Sets up the framework slider for this style. */
    virtual void prepare (SliderWidget& slider) = 0;
    /** Draws a parameter value and its modulated value, both 0..1 of the parameter's range. */
    virtual void paint (juce::Graphics& g, float value, float modulated, SliderWidget& slider) = 0;
    /** Draws a plain 0..1 proportion (no parameter, no modulation). */
    virtual void paint_value (juce::Graphics& g, float value, SliderWidget& slider) = 0;
    /** The slider's local area. */
    virtual void set_bounds (SliderWidget& slider, const juce::Rectangle<float>& area) = 0;
    /** Adds the style's named parameters to the holder's tables. */
    virtual void register_params (Layoutable& target) { juce::ignoreUnused (target); }
    virtual void load_resources() {}
    /** The factory name that made the style. */
    virtual juce::String name() = 0;
    /** An independent copy with every field, owned by the caller. */
    virtual ISliderStyle* clone() = 0;

    bool vertical = false;
    juce::Rectangle<float> bounds;

protected:
    /** The common set-up of every style: a rotary dragged both ways, no text box. */
    static void prepare_rotary (SliderWidget& slider);
    /** The plain form of set_bounds: the area as given, vertical when higher than wide. */
    void set_bounds_plain (const juce::Rectangle<float>& area);
    /** The square of side min(width, height) centred in the area, scaled to 95 %. */
    void set_bounds_centred_square (const juce::Rectangle<float>& area);
    /** The area scaled to 95 % about its centre. */
    void set_bounds_scaled (const juce::Rectangle<float>& area);
};

/** Makes a style with its defaults; the caller owns it. */
using SliderStyleMaker = std::function<ISliderStyle*()>;

/** Adds a style name to the factory's table (in call order); a name already present keeps its
    first maker and the call answers false. */
bool register_slider_style (const juce::String& name, SliderStyleMaker maker);

/** The maker of a style class with a default constructor. */
template <class Style>
SliderStyleMaker maker_of()
{
    return [] { return new Style(); };
}

/** The style of that exact (case-sensitive) name, new and owned by the caller; null for a name
    the table lacks, the empty text included. */
ISliderStyle* make_slider_style (const juce::String& name);

/** The names of the table, in registration order. */
juce::StringArray slider_style_names();

} // namespace tessaron
