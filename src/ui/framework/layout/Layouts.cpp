/*
 * Places child components each time the container's own size changes, and paints a background with
 * the frame drawn over it. The stacked and side-by-side layouts share one path: linear_pass turns
 * each child into a fixed or weighted share, linear_layout_edges turns the shares into cell edges,
 * and set_bounds_with_margins puts each child into its cell. The other two skip the shares and
 * work from their own area. Nothing is cached, so a changed weight or fraction takes effect at the
 * next resized().
 */
#include "ui/framework/layout/Layouts.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/PluginUi.h"

#include <cmath>

namespace tessaron
{

// Both kinds of share meet on one scale: a fixed one counts as its pixels over the own size, a
// weight counts as it stands. With a size of 200, a fixed 50 and weights 0.25 and 0.5, the total
// is 1 and the edges are 0, 50, 100 and 200.
juce::Array<int> linear_layout_edges (const juce::Array<LinearShare>& shares, int own_size)
{
    juce::Array<int> edges;
    edges.add (0);

    // A layout of no size has nothing to share out (and a fixed share would divide by it).
    if (own_size <= 0)
    {
        for (int i = 0; i < shares.size(); ++i)
            edges.add (0);

        return edges;
    }

    const float own = static_cast<float> (own_size);
    double sum = 0.0;

    for (const auto& s : shares)
        sum += s.fixed ? static_cast<double> (static_cast<float> (s.pixels) / own) : static_cast<double> (s.weight);

    double prev = 0.0;
    double acc = 0.0;

    for (const auto& s : shares)
    {
        // Written as a negation so that a total that is not a number lands here too, besides zero
        // and negative ones.
        if (! (sum > 0.0))
        {
            edges.add (0);
            continue;
        }

        double pos = 0.0;

        if (s.fixed)
        {
            // A fixed cell is measured from the previous unrounded end, while acc still advances
            // so that later weighted cells end at their part of the total.
            pos = s.pixels + prev;
            acc += static_cast<double> (static_cast<float> (s.pixels) / own);
        }
        else
        {
            acc += static_cast<double> (s.weight);
            pos = acc / sum * own_size;
        }

        // A weight or a fixed size no screen could show (an infinite weight, sizes near the int
        // range) stops at the same 100000 pixels as a margin, before the cast.
        constexpr double limit = 100000.0;
        pos = std::isfinite (pos) ? juce::jlimit (-limit, limit, pos) : 0.0;
        edges.add (static_cast<int> (std::round (pos)));
        prev = pos;
    }

    return edges;
}

namespace
{
void fill_and_frame (juce::Component& self, Layoutable& l, NamedColour& back, juce::Graphics& g)
{
    g.fillAll (back.colour());
    paint_frame (l, g, self);
}

void linear_pass (juce::Component& self, PluginUi* editor, bool vertical, const char* kind)
{
    const int editor_size = editor == nullptr ? 0 : (vertical ? editor->getHeight() : editor->getWidth());
    const int own_size = vertical ? self.getHeight() : self.getWidth();

    juce::Array<juce::Component*> placed;
    juce::Array<LinearShare> shares;

    for (auto* child : self.getChildren())
    {
        auto* l = as_layoutable (child);

        if (l == nullptr)
        {
            report_not_layoutable (kind, child);
            continue;
        }

        const float frac = vertical ? l->frac_of_plugin_h : l->frac_of_plugin_w;
        LinearShare share;

        if (frac >= 0.0f)
        {
            share.fixed = true;
            // The fraction is of the editor, not of this layout: 0.25 of a 600 pixel editor gives
            // 150. The minimum of one pixel also applies when there is no editor.
            share.pixels = juce::jmax (1, static_cast<int> (static_cast<float> (editor_size) * frac));
        }
        else
        {
            share.weight = vertical ? l->margins.H : l->margins.W;
        }

        placed.add (child);
        shares.add (share);
    }

    const auto edges = linear_layout_edges (shares, own_size);

    for (int i = 0; i < placed.size(); ++i)
    {
        const int start = edges[i];
        // There is one edge more than there are placed children, so i + 1 is valid for the last
        // one. Subtracting rounded edges makes neighbouring cells meet exactly.
        const int length = edges[i + 1] - edges[i];

        if (vertical)
            set_bounds_with_margins (placed[i], { 0, start, self.getWidth(), length });
        else
            set_bounds_with_margins (placed[i], { start, 0, length, self.getHeight() });
    }
}

void register_linear_params (Layoutable& l, NamedColour& back)
{
    // Pointers to the members are registered, so a string set by name lands directly in the
    // layout. The fractions describe this layout as a child and are read by the linear_pass of a
    // layout around it.
    l.add_string_param ("back_clr", &back.name);
    l.add_float_param ("_frac_of_plugin_w", &l.frac_of_plugin_w);
    l.add_float_param ("_frac_of_plugin_h", &l.frac_of_plugin_h);
}
} // namespace

//==============================================================================
V_Layout::V_Layout (PluginUi* editor_ui, LayoutMargins placement)
    : VoskComp (editor_ui, placement)
{
    register_linear_params (*this, back_clr);
}

void V_Layout::paint (juce::Graphics& g)
{
    fill_and_frame (*this, *this, back_clr, g);
}

void V_Layout::resized()
{
    linear_pass (*this, editor, true, "V_Layout");
}

H_Layout::H_Layout (PluginUi* editor_ui, LayoutMargins placement)
    : VoskComp (editor_ui, placement)
{
    register_linear_params (*this, back_clr);
}

void H_Layout::paint (juce::Graphics& g)
{
    fill_and_frame (*this, *this, back_clr, g);
}

void H_Layout::resized()
{
    linear_pass (*this, editor, false, "H_Layout");
}

//==============================================================================
Layered_Layout::Layered_Layout (PluginUi* editor_ui, LayoutMargins placement)
    : VoskComp (editor_ui, placement)
{
    add_string_param ("back_clr", &back_clr.name);
}

void Layered_Layout::paint (juce::Graphics& g)
{
    fill_and_frame (*this, *this, back_clr, g);
}

void Layered_Layout::resized()
{
    // Children that are not Layoutable need no check here, because set_bounds_with_margins gives
    // them the whole cell.
    for (auto* child : getChildren())
        set_bounds_with_margins (child, getLocalBounds());
}

//==============================================================================
FixedPosLayout::FixedPosLayout (PluginUi* editor_ui, LayoutMargins placement)
    : VoskComp (editor_ui, placement)
{
    add_string_param ("back_clr", &back_clr.name);
}

void FixedPosLayout::paint (juce::Graphics& g)
{
    fill_and_frame (*this, *this, back_clr, g);
}

void FixedPosLayout::resized()
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    for (auto* child : getChildren())
    {
        auto* l = as_layoutable (child);

        if (l == nullptr)
        {
            report_not_layoutable ("FixedPosLayout", child);
            continue;
        }

        const auto& m = l->margins;
        int x = 0;
        int width = 0;

        // With a width of 400 and W of 0.5, fw is 200 and x becomes (400 - 200) * 0.5 = 100. Y has
        // no such special value.
        if (m.X == -1.0f)
        {
            const float fw = w * m.W;
            x = to_screen_pixels (static_cast<double> (w - fw) * 0.5);
            width = to_screen_pixels (fw);
        }
        else
        {
            x = to_screen_pixels (m.X * w);
            width = to_screen_pixels (w * m.W);
        }

        set_bounds_with_margins (child, { x, to_screen_pixels (h * m.Y), width, to_screen_pixels (h * m.H) });
    }
}

} // namespace tessaron
