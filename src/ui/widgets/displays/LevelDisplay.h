#pragma once

#include "dsp/dynamics/PeakMeter.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/framework/SharedTicker.h"
#include "ui/widgets/sliders/StyleParamNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class LevelDisplay;

/** How a level display draws its meter; chosen by the display's layout key "style". */
class ILevelStyle
{
public:
    virtual ~ILevelStyle() = default;

    /** Draws the display's meter; stores the fraction it drew in the display's last_fraction. */
    virtual void paint (juce::Graphics& g, LevelDisplay& display) = 0;
    /** Adds the style's own layout keys to the display; run once, right after it is made. */
    virtual void register_params (Layoutable& display) = 0;
    /** Run after every parameter application. */
    virtual void load_resources() = 0;
    virtual juce::String name() const = 0;
    virtual ILevelStyle* clone() const = 0;
};

/** A level meter: polls one peak meter on the shared ticker (33 ms) and repaints through its style only when the
    fraction it shows (or the clip flag) changed. The audio thread writes the meter's level and
    clip flag as atomics; the display only reads them. */
class LevelDisplay : public juce::Component, public Layoutable
{
public:
    static constexpr int refresh_period_ms = SharedTicker::period_ms;

    LevelDisplay (PluginUi* editor, std::shared_ptr<PeakMeter> meter);
    ~LevelDisplay() override;

    void paint (juce::Graphics& g) override;
    void on_params_changed() override;

    /** The meter's position 0..1 now (0 without a meter, or for a level that is not a number). */
    float current_fraction() const;
    /** The meter's clip flag now (false without a meter). */
    bool current_clipped() const;

    /** Reads the meter once, as each tick does, and repaints on change. */
    void poll();

    juce::String style { "default" };
    std::shared_ptr<PeakMeter> meter;
    NamedColour active_clr { "shade7" };
    NamedColour inactive_clr { "shade3" };
    NamedColour hot_clr { "shade4" };
    NamedColour clipped_clr { "red" };
    NamedColour hot_clipped_clr { "alarm_red" };
    float n_leds = 50.0f;
    /** The fraction the style drew last, -1 before the first paint. */
    float last_fraction = -1.0f;
    /** The clip flag of the last paint. */
    bool last_clipped = false;
    std::shared_ptr<ILevelStyle> level_style;

    /** How often the timer asked for a repaint. */
    int timer_repaints = 0;

private:
    StyleParamNames style_params;
};

} // namespace tessaron
