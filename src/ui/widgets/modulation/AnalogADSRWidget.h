#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tessaron
{

class ParamRegistry;
class PluginParam;
class VoskUndoManager;

/** An ADSR envelope drawn as a shape with three handles, edited with the mouse: a handle drags a
    time (and for the decay and release handles the sustain level), a press elsewhere drags the
    sustain level or a curvature. Each drag is one named undo transaction with host gestures on
    the parameters it changes. The six parameters are found by a prefix; changes from anywhere
    (undo, presets, automation, other widgets) redraw it on the message thread.

    The base holds the parameters, colours, attributes, handle drawing and the mouse editing;
    `AnalogADSRWidget2` supplies the handle geometry and the drawing. */
class AnalogADSRWidget : public juce::Component, public Layoutable
{
public:
    enum Param { attack, decay, sustain, release, ratio_a, ratio_dr, num_params };

    AnalogADSRWidget (PluginUi* editor, std::shared_ptr<ParamRegistry> registry, const juce::String& id_prefix);
    ~AnalogADSRWidget() override;

    virtual void draw_handle (juce::Graphics& g, juce::Rectangle<float> area, int handle);
    virtual void refresh() {}
    virtual juce::Rectangle<float> get_handle_bounds (juce::Rectangle<float> area, int handle);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The plot area: the widget less a margin of H x (thick + dot_size) on every side. */
    juce::Rectangle<float> plot_area() const;
    float margin() const;

    /** True when all six parameters were found. */
    bool complete() const { return missing.isEmpty(); }
    float value01 (Param p) const;

    NamedColour line_clr { "shade5" };
    NamedColour dot_clr { "shade5" };
    NamedColour gap_clr { "panel_back_clr" };
    NamedColour area_clr { NamedColour::not_set };

    float dot_size = 0.03f;
    float thick = 0.01f;
    float gap_fact = 1.0f;
    float area_thick = 0.01f;
    float skew = 0.001f;
    float skew_off = 0.01f;

    std::array<std::shared_ptr<PluginParam>, num_params> params;
    std::array<int, 4> handles { 0, 0, 0, 0 };
    int drag_mode = 0;
    float drag_start = -1.0f;
    Signal<> _on_curve_changed { "AnalogADSRWidget::_on_curve_changed" };

    juce::String prefix;
    /** The suffixes of the parameters not found; empty when complete. */
    juce::StringArray missing;
    VoskUndoManager* undo_manager = nullptr;

protected:
    /** The parameters the current drag holds gestures on, in the order they end. */
    juce::Array<Param> held;
    juce::Point<float> press;

    void write (Param p, float v01);
    /** Ends the gestures and the transaction of a drag in progress, if any. */
    void end_drag();
};

class AnalogADSRWidget2 : public AnalogADSRWidget
{
public:
    AnalogADSRWidget2 (PluginUi* editor, std::shared_ptr<ParamRegistry> registry, const juce::String& id_prefix);

    void paint (juce::Graphics& g) override;
    void refresh() override;
    juce::Rectangle<float> get_handle_bounds (juce::Rectangle<float> area, int handle) override;

    /** The envelope's outline over the plot area (start at the bottom left, end at the bottom
        right); empty when any of its points is not finite. */
    juce::Path make_outline();
};

} // namespace tessaron
