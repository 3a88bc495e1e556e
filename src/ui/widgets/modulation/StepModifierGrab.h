#pragma once

#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

/** A step's value as the step-modifier widget writes it when no lane gives a text of its own:
    the number with six significant digits in the shorter of fixed and exponent form, without
    trailing zeros (0.333333, 100000, 1e+06). */
juce::String default_step_value_text (float value);

/** The grab of the sequencer's step-modifier widget: the box on a step's value line in which the
    widget writes the step's value. Holds the widget's fields that the grab reads; the widget
    registers them as its layout attributes with register_params. */
struct StepModifierGrab
{
    /** The grab's height as a fraction of its column's width. */
    static constexpr float grab_height_fraction = 0.33f;

    /** Registers style, grab_size, grab_value_corner_size, text_size and show_value_on_grab. */
    void register_params (Layoutable& widget);

    /** The grab of a step: height cw x 0.33 (cw = the cell's width) centred on centre_y; a
        "rectangle" style spans the column, any other style is square. Moved right and down by half
        the outline thickness, and narrowed by the whole thickness. Of the cell only its left edge
        and width are read. */
    juce::Rectangle<float> grab_rect (juce::Rectangle<float> cell, float centre_y, float thickness) const;

    /** Fills the grab, outlines it with the thickness and rounded corners, and writes the value's
        text in it; does nothing while show_value_on_grab is off. */
    void paint_grab (juce::Graphics& g, juce::Rectangle<float> cell, float centre_y, float thickness, float value,
                     juce::Colour fill, juce::Colour outline, juce::Colour text) const;

    bool shows_value() const { return show_value_on_grab > 0.5f; }

    juce::String style { "default" };
    float grab_size = 0.05f;
    float grab_value_corner_size = 0.5f;
    float text_size = 0.7f;
    float show_value_on_grab = 0.0f;
    std::function<juce::String (float)> value_to_text = default_step_value_text;
};

} // namespace tessaron
