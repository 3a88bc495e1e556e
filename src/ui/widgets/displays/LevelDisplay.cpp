/*
 * Shows one peak meter through an exchangeable style. Each tick of the shared ticker compares the
 * meter's fraction and clip flag with the pair drawn last; a difference leads to a repaint, in
 * which the style draws and stores the new pair. The style is made or replaced when parameters are
 * applied, so there is none before that.
 */
#include "ui/widgets/displays/LevelDisplay.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/widgets/displays/LevelStyles.h"

#include <cmath>

namespace tessaron
{

LevelDisplay::LevelDisplay (PluginUi* editor_ui, std::shared_ptr<PeakMeter> peak_meter)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      meter (std::move (peak_meter))
{
    add_string_param ("style", &style);
    add_float_param ("n_leds", &n_leds);
    add_string_param ("active_clr", &active_clr.name);
    add_string_param ("inactive_clr", &inactive_clr.name);
    add_string_param ("hot_clr", &hot_clr.name);
    add_string_param ("clipped_clr", &clipped_clr.name);
    add_string_param ("hot_clipped_clr", &hot_clipped_clr.name);

    SharedTicker::instance().add (this, [this] { poll(); });
}

LevelDisplay::~LevelDisplay()
{
    // The ticker's callback captures this, so it has to be gone before the object is.
    SharedTicker::instance().remove (this);
}

float LevelDisplay::current_fraction() const
{
    if (meter == nullptr)
        return 0.0f;

    const float f = level_to_meter_fraction (*meter);
    // NaN is unequal to itself, so letting it through would make poll repaint on each tick.
    return std::isnan (f) ? 0.0f : f;
}

bool LevelDisplay::current_clipped() const
{
    return meter != nullptr && meter->is_clipped();
}

void LevelDisplay::poll()
{
    if (meter == nullptr)
        return;

    if (current_fraction() == last_fraction && current_clipped() == last_clipped)
        return;

    ++timer_repaints;
    repaint();
}

void LevelDisplay::on_params_changed()
{
    if (style.isNotEmpty() && (level_style == nullptr || level_style->name() != style))
    {
        if (auto made = make_level_style (style))
        {
            // A style's keys point to its own fields, as with hot_space, so they are dropped
            // before the object is replaced.
            style_params.forget (*this);
            level_style = std::move (made);
            style_params.record (*this, [this] { level_style->register_params (*this); });
        }
        else
        {
            style_params.forget (*this);
            level_style.reset();
        }
    }

    if (level_style != nullptr)
        level_style->load_resources();
}

void LevelDisplay::paint (juce::Graphics& g)
{
    if (level_style != nullptr)
        level_style->paint (g, *this);
    else
        g.fillAll (juce::Colour (0xffff0000));

    paint_frame (*this, g, *this);
}

} // namespace tessaron
