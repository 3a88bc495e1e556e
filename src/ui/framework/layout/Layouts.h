#pragma once

#include "ui/framework/layout/Layoutable.h"

namespace tessaron
{

/** Children stacked top to bottom, sharing the height by their weights H; a child with
    frac_of_plugin_h of 0 or more gets that fraction of the editor's height in pixels. */
class V_Layout : public VoskComp
{
public:
    V_Layout (PluginUi* editor, LayoutMargins margins);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour back_clr { "invisible" };
};

/** Children side by side, left to right, sharing the width by their weights W; a child with
    frac_of_plugin_w of 0 or more gets that fraction of the editor's width in pixels. */
class H_Layout : public VoskComp
{
public:
    H_Layout (PluginUi* editor, LayoutMargins margins);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour back_clr { "invisible" };
};

/** Every child takes the whole area; later children lie above earlier ones. */
class Layered_Layout : public VoskComp
{
public:
    Layered_Layout (PluginUi* editor, LayoutMargins margins);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour back_clr { "invisible" };
};

/** Each child at its own X, Y, W, H as fractions of the layout (X exactly -1 centres it). */
class FixedPosLayout : public VoskComp
{
public:
    FixedPosLayout (PluginUi* editor, LayoutMargins margins);

    void paint (juce::Graphics& g) override;
    void resized() override;

    NamedColour back_clr { "invisible" };
};

/** One child's claim in a linear layout: a fixed number of pixels, or a weight. */
struct LinearShare
{
    bool fixed = false;
    int pixels = 0;      // fixed children
    float weight = 0.0f; // weighted children
};

/** The cell edges (one more than there are shares, the first 0) of a linear layout of the given
    own size. Weighted cells follow the rounded end of the cell before them, so cells neither
    overlap nor leave gaps; with no size or no positive total every edge is 0. */
juce::Array<int> linear_layout_edges (const juce::Array<LinearShare>& shares, int own_size);

} // namespace tessaron
