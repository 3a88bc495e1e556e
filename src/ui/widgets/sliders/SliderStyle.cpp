/*
 * Maps style names to makers and gives the styles their shared set-up and bounds helpers. The
 * table is one list held in a function's static; the functions that add, find or list names first
 * have the built-in styles registered, so a lookup sees them without a separate start-up call.
 * Names are compared one by one in registration order.
 */
#include "ui/widgets/sliders/SliderStyle.h"

#include "ui/widgets/sliders/SliderStyles.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <utility>
#include <vector>

namespace tessaron
{

namespace
{
std::vector<std::pair<juce::String, SliderStyleMaker>>& style_table()
{
    static std::vector<std::pair<juce::String, SliderStyleMaker>> table;
    return table;
}

/** The built-in styles come first in the table, before any name added by hand. */
void ensure_builtin_styles()
{
    static bool started = false;
    if (started)
        return;
    // Raised before the call, because the registration comes back here through
    // register_slider_style; the nested call must return at once and let the name be added.
    started = true;
    register_builtin_slider_styles();
}
} // namespace

void ISliderStyle::prepare_rotary (SliderWidget& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void ISliderStyle::set_bounds_plain (const juce::Rectangle<float>& area)
{
    bounds = area;
    vertical = area.getHeight() > area.getWidth();
}

void ISliderStyle::set_bounds_centred_square (const juce::Rectangle<float>& area)
{
    // An area 200 wide and 100 high gives a square of side 100 in its middle, then bounds of side
    // 95.
    const float side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    bounds = square.withSizeKeepingCentre (side * 0.95f, side * 0.95f);
}

void ISliderStyle::set_bounds_scaled (const juce::Rectangle<float>& area)
{
    bounds = area.withSizeKeepingCentre (area.getWidth() * 0.95f, area.getHeight() * 0.95f);
}

bool register_slider_style (const juce::String& name, SliderStyleMaker maker)
{
    ensure_builtin_styles();
    for (const auto& entry : style_table())
        if (entry.first == name)
            return false;

    style_table().emplace_back (name, std::move (maker));
    return true;
}

ISliderStyle* make_slider_style (const juce::String& name)
{
    ensure_builtin_styles();
    if (name.isEmpty())
        return nullptr;

    for (const auto& [entry_name, maker] : style_table())
        if (entry_name == name)
            return maker();

    return nullptr;
}

juce::StringArray slider_style_names()
{
    ensure_builtin_styles();
    juce::StringArray names;
    for (const auto& entry : style_table())
        names.add (entry.first);
    return names;
}

} // namespace tessaron
