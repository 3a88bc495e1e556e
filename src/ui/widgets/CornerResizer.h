#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** The diagonal grip drawn in the editor's bottom-right corner. A painter only: the editor frame
    does the resizing, the grip just shows where to drag. */
class CornerResizer : public juce::Component, public Layoutable
{
public:
    explicit CornerResizer (PluginUi* editor);

    void paint (juce::Graphics& g) override;

    NamedColour light_clr { "resize_grab_light" };
    NamedColour dark_clr { "resize_grab_dark" };
    /** Stroke thickness as a proportion of the grip square's side. */
    float line_thickness = 1.0f;
};

} // namespace tessaron
