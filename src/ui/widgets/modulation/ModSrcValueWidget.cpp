/*
 * Draws the latest published value of a modulation source as a bar or a round lamp. The shared
 * ticker calls poll, which copies value and polarity into the widget and asks for a repaint when
 * they differ from the last painted pair. paint hands over to the style object that
 * on_params_changed builds from style_name, and mark_painted at the end of the drawing closes the
 * loop with poll. A style takes its bounds and colours from the widget before it draws.
 */
#include "ui/widgets/modulation/ModSrcValueWidget.h"

#include <cmath>

namespace tessaron
{

namespace
{
// jlimit only compares, so NaN would pass straight through it; it is caught first and replaced by
// if_nan. Infinities end at lo or hi.
float held (float v, float lo, float hi, float if_nan)
{
    return std::isnan (v) ? if_nan : juce::jlimit (lo, hi, v);
}
} // namespace

ModSrcValueWidget::ModSrcValueWidget (PluginUi* editor_ui, std::shared_ptr<IModSrc> source)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      mod_src (std::move (source))
{
    value_clr.resolve();
    // The callback captures this, so the destructor must take it off the ticker.
    SharedTicker::instance().add (this, [this] { poll(); });
    add_float_param ("bipolar_fact", &bipolar_fact);
    add_string_param ("style", &style_name);
}

ModSrcValueWidget::~ModSrcValueWidget()
{
    SharedTicker::instance().remove (this);
}

void ModSrcValueWidget::poll()
{
    if (mod_src == nullptr)
        return;

    // The source's own readings belong to the audio thread: the display reads what it published.
    value = mod_src->get_shown_value();
    bipolar = mod_src->is_shown_bipolar();

    // Compared as stored bits, so a source stuck at NaN is not repainted on every tick.
    const bool same_value = value == painted_value || (std::isnan (value) && std::isnan (painted_value));

    // Until a requested paint has run mark_painted, later ticks find the same difference and ask
    // again.
    if (same_value && bipolar == painted_bipolar)
        return;

    ++timer_repaints;
    repaint();
}

void ModSrcValueWidget::paint (juce::Graphics& g)
{
    if (mod_src == nullptr)
        return;

    if (style != nullptr)
    {
        style->paint (g, *this);
        return;
    }

    // Solid red shows that there is no style, as after an unknown style name. Without mark_painted
    // here, poll would go on asking for repaints of an unchanged value.
    g.fillAll (juce::Colour (0xffff0000));
    mark_painted();
}

void ModSrcValueWidget::resized()
{
    if (style != nullptr)
        style->set_bounds (*this, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()));
}

void ModSrcValueWidget::on_params_changed()
{
    // An empty name keeps the current style. An unknown one leaves style null, so the next call
    // tries again.
    if (style_name.isNotEmpty() && (style == nullptr || style->name() != style_name))
    {
        // A style registers pointers to its own fields, so they are forgotten before the
        // assignment lets go of the old object.
        style_params.forget (*this);
        style = make_mod_src_value_style (style_name);

        if (style != nullptr)
        {
            style_params.record (*this, [this] { style->register_params (*this); });
            // The new style has had no set_bounds call yet, and the widget's size need not change
            // again.
            resized();
        }
    }

    if (style != nullptr)
        style->resolve_colours (*this);
}

// ------------------------------------------------------------------------------------------------

void DefaultModSrcValueStyle::paint (juce::Graphics& g, ModSrcValueWidget& widget)
{
    const int w = widget.getWidth();
    const int h = widget.getHeight();
    const float v = std::isnan (widget.value) ? 0.0f : widget.value;
    juce::Rectangle<int> bar;

    if (! widget.bipolar)
    {
        // f is the unfilled share. At w = 100, v = 0.25 gives f = 0.75 and a bar 25 wide; v = 1.5
        // clamps f to 0 and fills the width.
        const float f = juce::jlimit (0.0f, 1.0f, 1.0f - v);
        bar = { 0, 0, juce::jmax (w - (int) ((float) w * f), 0), h };
    }
    else
    {
        const float fact = std::isfinite (widget.bipolar_fact) ? widget.bipolar_fact : 1.0f;
        // Maps -1..1 to 0..1. With w = 100 and fact = 1, v = -0.5 gives p = 0.25 and a bar from 25
        // to 50. Infinity times a zero factor is NaN, which becomes 0.5 and so an empty bar.
        const float p = held ((v * fact + 1.0f) / 2.0f, 0.0f, 1.0f, 0.5f);
        const int x = (int) (juce::jmin (p, 0.5f) * (float) w);
        bar = { x, 0, (int) (juce::jmax (p, 0.5f) * (float) w) - x, h };
    }

    g.setColour (widget.value_clr.colour());
    g.fillRect (bar);
    widget.mark_painted();
}

// ------------------------------------------------------------------------------------------------

void DiodeModSrcValueStyle::register_params (Layoutable& widget)
{
    widget.add_float_param ("proportion_along_gradient", &proportion_along_gradient);
    widget.add_string_param ("center_clr", &center_clr.name);
    widget.add_string_param ("center_clr_minus", &center_clr_minus.name);
    widget.add_string_param ("center_clr_plus", &center_clr_plus.name);
    widget.add_string_param ("edge_clr", &edge_clr.name);
}

void DiodeModSrcValueStyle::resolve_colours (ModSrcValueWidget& widget)
{
    // center_clr comes first because both signed colours fall back on it.
    if (center_clr.name == NamedColour::not_set)
        center_clr = widget.value_clr;

    if (center_clr_minus.name == NamedColour::not_set)
        center_clr_minus = center_clr;

    if (center_clr_plus.name == NamedColour::not_set)
        center_clr_plus = center_clr;
}

void DiodeModSrcValueStyle::set_bounds (ModSrcValueWidget&, juce::Rectangle<float> area)
{
    auto square = area.toNearestInt();
    const int side = juce::jmin (square.getWidth(), square.getHeight());
    square = juce::Rectangle<int> (side, side).withCentre (square.getCentre());
    diode_area = square.reduced (1).toFloat();
}

void DiodeModSrcValueStyle::paint (juce::Graphics& g, ModSrcValueWidget& widget)
{
    const float v = std::isnan (widget.value) ? 0.0f : widget.value;
    const float reach = held (proportion_along_gradient, 0.0f, 1.0f, 0.0f);
    const auto centre = diode_area.getCentre();
    const juce::Point<float> rim (diode_area.getRight(), centre.y);
    const auto edge = edge_clr.colour();

    juce::Colour middle;
    float stop = -1.0f;

    if (! widget.bipolar)
    {
        const auto glow = center_clr.colour();

        // Up to 0.5 only the centre brightens: v = 0.25 mixes edge and glow equally. Above that
        // the glow spreads: v = 0.75 with reach 0.8 puts the stop at 2 * 0.25 * 0.8 = 0.4 of the
        // radius.
        if (v <= 0.5f)
        {
            middle = edge.interpolatedWith (glow, juce::jlimit (0.0f, 1.0f, 2.0f * v));
        }
        else
        {
            middle = glow;
            stop = juce::jmin (2.0f * (v - 0.5f) * reach, 1.0f);
        }
    }
    else
    {
        const float a = std::abs (v);
        const auto glow = v > 0.0f ? center_clr_plus.colour() : center_clr_minus.colour();
        middle = edge.interpolatedWith (glow, juce::jmin (2.0f * a, 1.0f));

        // Brightening and spreading overlap here: a = 0.25 with reach 0.8 gives a half-mixed
        // centre and a stop at 0.4.
        if (a >= 0.25f)
            stop = juce::jmin (2.0f * a * reach, 1.0f);
    }

    juce::ColourGradient gradient (middle, centre, edge, rim, true);

    // Repeating the centre colour at stop keeps the lamp evenly coloured up to there; the fade to
    // the edge colour starts beyond it.
    if (stop >= 0.0f)
        gradient.addColour (juce::jlimit (0.0, 1.0, (double) stop), middle);

    g.setGradientFill (gradient);
    g.fillEllipse (diode_area);
    widget.mark_painted();
}

std::unique_ptr<IModSrcValueStyle> make_mod_src_value_style (const juce::String& name)
{
    if (name == "default")
        return std::make_unique<DefaultModSrcValueStyle>();

    if (name == "diode")
        return std::make_unique<DiodeModSrcValueStyle>();

    return nullptr;
}

} // namespace tessaron
