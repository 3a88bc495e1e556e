/*
 * Draws a level meter and a clip lamp, each polling its source on a timer and repainting only when
 * the result differs from what was last painted. The meter leaves its drawing to a style object,
 * made by name from a registry when the display's parameters change; until then it has none. A
 * style's paint has to store the fraction it drew in shown_level, because the tick compares
 * against it and would otherwise keep asking for repaints.
 */
#include "ui/widgets/LevelDisplay.h"

#include "dsp/PeakMeter.h"
#include "ui/framework/FramePainter.h"

#include <map>

namespace tessaron
{

namespace
{
    // A function-local static is built on first use, so a registration made during static
    // initialisation already finds the map ready. The map has no lock, so registering and looking
    // up must not run concurrently.
    std::map<juce::String, LevelStyleMaker>& level_style_makers()
    {
        static std::map<juce::String, LevelStyleMaker> makers {
            { "default", [] { return std::make_shared<DefaultLevelStyle>(); } }
        };
        return makers;
    }
} // namespace

void register_level_style (const juce::String& name, LevelStyleMaker maker)
{
    level_style_makers()[name] = std::move (maker);
}

std::shared_ptr<ILevelStyle> make_level_style (const juce::String& name)
{
    const auto& makers = level_style_makers();
    const auto found = makers.find (name);
    // A name registered with an empty function gives null, just like an unknown name.
    return found != makers.end() && found->second ? found->second() : nullptr;
}

//==============================================================================
void DefaultLevelStyle::paint (juce::Graphics& g, LevelDisplay& display)
{
    const float fraction = display.meter_fraction();
    display.shown_level = fraction;

    // The lower limit keeps the divisions by n valid. The cast drops fractions, so 50.9 gives 50
    // segments.
    const int n = juce::jlimit (1, 1000, (int) display.n_leds);
    const bool clipped = display.meter != nullptr && display.meter->is_clipped();
    // Without a meter the threshold is 1, which no segment's middle reaches, so none is hot.
    const float zero_db = display.meter != nullptr ? display.meter->get_zero_fraction() : 1.0f;
    const auto area = display.getLocalBounds().toFloat();
    const float step = area.getHeight() / (float) n;
    const int lit = juce::roundToInt (fraction * (float) n);

    for (int i = 0; i < n; ++i)
    {
        // The segment's middle decides. With 50 segments and a zero point of 0.8, index 39 lies at
        // 0.79 and stays normal, while index 40 lies at 0.81 and is hot.
        const bool hot = ((float) i + 0.5f) / (float) n > zero_db;
        juce::Colour c;
        if (i >= lit)
            c = display.inactive_clr.colour();
        else if (clipped)
            c = hot ? display.hot_clipped_clr.colour() : display.clipped_clr.colour();
        else
            c = hot ? display.hot_clr.colour() : display.active_clr.colour();

        g.setColour (c);
        // Index 0 sits at the bottom. At a height of 200 with 50 segments the step is 4, so each
        // bar is 2.8 high with a gap of 0.6 above and below.
        const float y = area.getBottom() - step * (float) (i + 1);
        g.fillRect (area.getX(), y + step * 0.15f, area.getWidth(), step * 0.7f);
    }
}

//==============================================================================
LevelDisplay::LevelDisplay (PluginUi* editor_ui, std::shared_ptr<PeakMeter> peak_meter)
    : Layoutable (editor_ui, this, LayoutMargins {}), meter (std::move (peak_meter))
{
    for (auto* c : { &active_clr, &inactive_clr, &hot_clr, &clipped_clr, &hot_clipped_clr })
        c->resolve();

    add_string_param ("style", &style);
    add_float_param ("n_leds", &n_leds);
    add_string_param ("active_clr", &active_clr.name);
    add_string_param ("inactive_clr", &inactive_clr.name);
    add_string_param ("hot_clr", &hot_clr.name);
    add_string_param ("clipped_clr", &clipped_clr.name);
    add_string_param ("hot_clipped_clr", &hot_clipped_clr.name);

    startTimer (33);
}

LevelDisplay::~LevelDisplay()
{
    stopTimer();
}

float LevelDisplay::meter_fraction() const
{
    return meter != nullptr ? level_to_meter_fraction (*meter) : 0.0f;
}

// Makes a new style only when the name changes, and read_params runs only then. A style whose
// name() differs from its registered name would be made anew on every call. An empty name keeps
// the present style.
void LevelDisplay::on_params_changed()
{
    if (style.isNotEmpty() && (level_style == nullptr || level_style->name() != style))
    {
        if (auto made = make_level_style (style))
        {
            made->read_params (*this);
            level_style = std::move (made);
        }
        else
        {
            level_style = nullptr;
        }
    }

    if (level_style != nullptr)
        level_style->on_params_changed();
}

void LevelDisplay::paint (juce::Graphics& g)
{
    // A missing style shows as a solid red area, which makes an unregistered name visible.
    if (level_style != nullptr)
        level_style->paint (g, *this);
    else
        g.fillAll (juce::Colour (0xffff0000));

    paint_frame (*this, g, *this);
}

void LevelDisplay::timerCallback()
{
    // Exact comparison works because shown_level is a copy of an earlier result of the same
    // function. The initial -1 lies outside 0..1, so the first tick asks for a repaint.
    if (meter_fraction() != shown_level)
        repaint();
}

//==============================================================================
ClipIndicator::ClipIndicator (PluginUi* editor_ui, std::function<int()> source)
    : Layoutable (editor_ui, this, LayoutMargins {}), state_source (std::move (source))
{
    for (auto& c : clip_colours)
        c.resolve();

    add_string_param ("clr0", &clip_colours[0].name);
    add_string_param ("clr1", &clip_colours[1].name);
    add_string_param ("clr2", &clip_colours[2].name);

    startTimer (50);
}

ClipIndicator::~ClipIndicator()
{
    stopTimer();
}

int ClipIndicator::current_state() const
{
    return state_source ? state_source() : 0;
}

void ClipIndicator::timerCallback()
{
    if (current_state() != last_state)
        repaint();
}

void ClipIndicator::paint (juce::Graphics& g)
{
    const int s = current_state();
    // Stored when painting, not in the tick, so the tick keeps asking until a paint has really
    // shown the new state.
    last_state = s;

    // The shorter side gives the diameter: a 30 by 20 area gets a circle of 20 at x 5, y 0.
    const int d = juce::jmin (getWidth(), getHeight());
    const int x = (getWidth() - d) / 2;
    const int y = (getHeight() - d) / 2;

    // Keeps the index inside the three colours, since the state comes from a caller's function and
    // can be any int.
    if (s >= 0 && s <= 2)
        g.setColour (clip_colours[s].colour());

    g.fillEllipse ((float) x, (float) y, (float) d, (float) d);
}

} // namespace tessaron
