#pragma once

#include "ui/framework/layout/Layoutable.h"

namespace tessaron
{

/** Children side by side along an arc of a circle, each centred on its point of the arc, with
    shares of the arc and of the width that follow their weights W. */
class ArcLayout : public juce::Component, public Layoutable
{
public:
    explicit ArcLayout (PluginUi* editor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour back_clr { "invisible" };
    float cx = 0.0f;
    float cy = 2.0f;
    float phi1 = -0.2f;
    float phi2 = 0.2f;
    float rad = 1.0f;
    float scale = 0.9f;
};

/** The cells of an arc layout of the given size for children of the given weights. Weights that
    add up to no positive total leave nothing to share: those cells have width 0 and sit at the
    end of the arc. */
juce::Array<juce::Rectangle<int>> arc_layout_cells (const ArcLayout& layout, const juce::Array<float>& weights, int width,
                                                    int height);

} // namespace tessaron
