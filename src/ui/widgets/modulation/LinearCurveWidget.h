#pragma once

#include "foundation/signals/ValueTreeSignals.h"
#include "modulation/curves/LinearCurve.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

class VoskUndoManager;

/** Edits a breakpoint curve kept in one property of a value tree: dots joined by lines; a press
    adds a point (or takes the one under it) and drags it, a double click removes one. Every
    change is written back through the undo manager ("Add map-point", "Drag map-point",
    "Remove map-point"), and the widget repaints whenever the property changes, whatever the
    cause. Without an undo manager it only shows the curve. The curve is read afresh for every
    paint and every mouse event; a property that holds no well-formed curve reads as the default
    curve. */
class LinearCurveWidget : public juce::Component, public Layoutable
{
public:
    LinearCurveWidget (PluginUi* editor, juce::ValueTree tree, juce::Identifier property, VoskUndoManager* undo_manager);
    ~LinearCurveWidget() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The curve the property holds, or the default curve when it holds none: not an array of
        "LINEAR_CURVE_ID", the count and that many finite pairs within 0..1, x rising from 0 to 1. */
    LinearCurveData read_curve() const;

    /** Dot diameter and drawing area (W, H) for the current size. */
    float dot_diameter() const;
    juce::Point<float> drawing_size() const;
    /** A mouse position as a curve position, both in 0..1. */
    juce::Point<float> to_curve (juce::Point<float> mouse) const;
    /** The index of the point within 20 px (x plus y distance) of the mouse, or -1. */
    int hit_point (const LinearCurveData& curve, juce::Point<float> mouse) const;

    /** Above 0.5 the curve is drawn over the keyboard it maps (a keyboard source's curve): a line
        through the middle of each C key of the source's keyboard, lines at the curve's bottom,
        middle and top, and every other octave named beside its line. */
    float keyboard_axis = 0.0f;
    NamedColour axis_clr { "shade3" };
    NamedColour axis_text_clr { "text_normal" };
    /** The octaves' names' font height as a fraction of the widget's height. */
    float axis_text_h = 0.14f;

    NamedColour line_clr { "shade6" };
    NamedColour dot_clr { "shade6" };
    NamedColour cross_clr { "shade3" };
    float dot_size = 0.05f;
    float thick = 0.01f;
    juce::ValueTree tree;
    juce::Identifier property;
    ValueTreeSignals tree_signals;
    VoskUndoManager* undo_manager = nullptr;
    bool show_cross = false;
    int dragged_point = -1;
    float on_mouse_click_right_change = 1.0f;

private:
    void paint_keyboard_axis (juce::Graphics& g);
    bool ignores (const juce::MouseEvent& e) const;
    void write (const LinearCurveData& curve);

    /** True from a begin of ours until its end: a widget destroyed in between ends it. */
    bool transaction_open = false;
};

} // namespace tessaron
