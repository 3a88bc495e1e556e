#pragma once

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/layout/SelectionGroup.h"

namespace tessaron
{

/** Corner brackets around a rectangle: from each corner one arm along each edge. */
void draw_selection_brackets (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, float arm_fraction,
                              float sel_frame);

/** A linear layout (B is H_Layout or V_Layout) that can be its selection group's selected item
    and then shows corner brackets. */
template <typename B>
class SelectableLayout : public B, public Selectable
{
public:
    SelectableLayout (PluginUi* editor, LayoutMargins margins)
        : B (editor, margins)
    {
        this->add_string_param ("sel_clr", &sel_clr.name);
        this->add_float_param ("sel_frame", &sel_frame);
    }

    void paint (juce::Graphics& g) override
    {
        if (_the_selected.get() == static_cast<Selectable*> (this))
            draw_selection_brackets (g, 0.0f, 0.0f, static_cast<float> (this->getWidth()), static_cast<float> (this->getHeight()),
                                     sel_clr.colour(), 0.2f, sel_frame);

        paint_frame (*this, g, *this);
    }

    void on_selection_changed (bool) override { this->repaint(); }

    void resized() override { B::resized(); }

    NamedColour sel_clr { "sel_indicator_default" };
    float sel_frame = 1.0f;
};

} // namespace tessaron
