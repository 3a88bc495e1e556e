/*
 * Polls a parameter on a timer and draws the power curve that its value sets. Each tick stores the
 * modulated value in shown_value, and painting builds the line from that stored value instead of
 * reading the parameter again.
 */
#include "ui/widgets/modulation/CurveMapWidget.h"

#include "params/PluginParam.h"

#include <cmath>

namespace tessaron
{

CurveMapWidget::CurveMapWidget (PluginUi* editor_ui, std::shared_ptr<PluginParam> bound)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      param (std::move (bound))
{
    setInterceptsMouseClicks (false, false);
    startTimer (50);

    add_string_param ("line_clr", &line_clr.name);
    add_float_param ("thick", &thick);
    add_float_param ("curvature", &curvature);
}

CurveMapWidget::~CurveMapWidget()
{
    stopTimer();
}

int CurveMapWidget::point_count (int width)
{
    // A width of 50 gives 20 points and 300 gives 60. The minimum also keeps the divisor n - 1 in
    // make_line above zero.
    return juce::jmax (20, width / 5);
}

void CurveMapWidget::timerCallback()
{
    if (param == nullptr)
        return;

    const float v = param->get_modulated_value();

    // NaN differs even from itself, so without the second test a NaN value would repaint on every
    // tick.
    if (v != shown_value && ! (std::isnan (v) && std::isnan (shown_value)))
    {
        shown_value = v;
        repaint();
    }
}

juce::Path CurveMapWidget::make_line() const
{
    juce::Path path;
    const int w = getWidth(), h = getHeight();
    const int n = point_count (w);
    // With curvature 2, a value of 0 gives exponent 1, a straight line; a value of 1 gives 0.5,
    // which lifts t = 0.25 to y = 0.5.
    const float e = std::pow (curvature, -shown_value);

    for (int i = 0; i < n; ++i)
    {
        const float t = (float) i / (float) (n - 1);
        const float y = std::pow (t, e);
        const juce::Point<float> p { (float) w * t, (1.0f - y) * (float) h };

        if (! std::isfinite (p.x) || ! std::isfinite (p.y))
            return {};

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

void CurveMapWidget::paint (juce::Graphics& g)
{
    if (param == nullptr)
        return;

    const auto path = make_line();

    if (path.isEmpty() || ! std::isfinite (thick) || thick <= 0.0f || thick > 1.0e5f)
        return;

    g.setColour (line_clr.colour());
    g.strokePath (path, juce::PathStrokeType (thick, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace tessaron
