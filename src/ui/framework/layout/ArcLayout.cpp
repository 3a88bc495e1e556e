/*
 * Places children along a circle in two stages. A resize first collects the weights of the
 * children that are Layoutable, then a free function turns weights and size into one rectangle per
 * weight without touching any component. The rectangles are applied in the same order, with each
 * child's margins.
 */
#include "ui/framework/layout/ArcLayout.h"

#include "ui/framework/kit/FramePainter.h"

#include <cmath>

namespace tessaron
{

ArcLayout::ArcLayout (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {})
{
    add_string_param ("back_clr", &back_clr.name);
    add_float_param ("cx", &cx);
    add_float_param ("cy", &cy);
    add_float_param ("phi1", &phi1);
    add_float_param ("phi2", &phi2);
    add_float_param ("rad", &rad);
    add_float_param ("scale", &scale);
}

void ArcLayout::paint (juce::Graphics& g)
{
    g.fillAll (back_clr.colour());
    paint_frame (*this, g, *this);
}

juce::Array<juce::Rectangle<int>> arc_layout_cells (const ArcLayout& a, const juce::Array<float>& weights, int w, int h)
{
    juce::Array<juce::Rectangle<int>> cells;

    float sum = 0.0f;

    for (auto weight : weights)
        sum += weight;

    const int hw = w / 2;
    const int hh = h / 2;
    const float centre_x = static_cast<float> (w) * a.cx + static_cast<float> (hw);
    const float centre_y = static_cast<float> (h) * a.cy + static_cast<float> (hh);
    // The radius comes from the centre's distance below mid-height, so with `rad` 1 the top of the
    // circle passes through the middle: for h = 100 and cy = 2 the centre is at y = 250, r is 200
    // and the top at y = 50.
    const float r = (centre_y - static_cast<float> (hh)) * a.rad;

    int rem_w = w;
    float rem_weight = sum;
    float acc = 0.0f;
    const bool shares_out = sum > 0.0f;

    for (int i = 0; i < weights.size(); ++i)
    {
        const float wi = weights[i];
        const bool last = i == weights.size() - 1;

        // Each share is cut from the width still left, and the last child takes the rest, so
        // truncation loses no pixels: width 100 with weights 1, 1, 1 gives 33, 33 and 34, before
        // `scale`.
        int share = 0;

        if (! shares_out)
            share = 0;
        else if (last)
            share = rem_w;
        else if (rem_weight > 0.0f)
            share = static_cast<int> (wi / rem_weight * static_cast<float> (rem_w));

        const int cw = static_cast<int> (static_cast<float> (share) * a.scale);
        const int ch = static_cast<int> (static_cast<float> (h) * a.scale);

        // The middle of the child's span of the total weight: weights 1 and 3 give 0.125 and
        // 0.625.
        const float t = shares_out ? (wi * 0.5f + acc) / sum : 1.0f;
        // The phi values are fractions of a full turn, with 0 at the top and positive values
        // clockwise, so 0.2 is 72 degrees to the right.
        const float angle = (a.phi1 + (a.phi2 - a.phi1) * t) * 2.0f * 3.1415927f;

        const int x = static_cast<int> (centre_x + std::sin (angle) * r - static_cast<float> (cw) * 0.5f);
        const int y = static_cast<int> (centre_y - std::cos (angle) * r - static_cast<float> (ch) * 0.5f);

        cells.add ({ x, y, cw, ch });

        rem_weight -= wi;
        rem_w -= share;
        acc += wi;
    }

    return cells;
}

void ArcLayout::resized()
{
    // A copy: children added or removed while the placement runs do not disturb it.
    juce::Array<juce::Component*> children;
    juce::Array<float> weights;

    for (auto* child : juce::Array<juce::Component*> (getChildren()))
    {
        auto* l = as_layoutable (child);

        // A skipped child enters neither array, which keeps children, weights and cells matched by
        // index.
        if (l == nullptr)
        {
            report_not_layoutable ("ArcLayout", child);
            continue;
        }

        children.add (child);
        weights.add (l->margins.W);
    }

    const auto cells = arc_layout_cells (*this, weights, getWidth(), getHeight());

    for (int i = 0; i < children.size(); ++i)
        set_bounds_with_margins (children[i], cells[i]);
}

} // namespace tessaron
