#pragma once

#include "ui/framework/ColourRegistry.h"
#include "ui/framework/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tessaron
{

class LevelDisplay;
class PeakMeter;

/** How a level display draws: `paint` draws the meter's segments and stores the fraction it drew
    into the display's `shown_level`. */
class ILevelStyle
{
public:
    virtual ~ILevelStyle() = default;

    virtual void paint (juce::Graphics& g, LevelDisplay& display) = 0;
    /** Reads the style's own layout parameters from the display. */
    virtual void read_params (Layoutable& display) { juce::ignoreUnused (display); }
    /** Called after every change of the display's parameters. */
    virtual void on_params_changed() {}
    virtual juce::String name() const = 0;
    virtual std::shared_ptr<ILevelStyle> clone() const = 0;
};

using LevelStyleMaker = std::function<std::shared_ptr<ILevelStyle>()>;

/** Registers the maker of a level style under its name (a later registration replaces an
    earlier one). "default" is registered from the start. */
void register_level_style (const juce::String& name, LevelStyleMaker maker);
/** A new style of that name; empty for a name nobody registered. */
std::shared_ptr<ILevelStyle> make_level_style (const juce::String& name);

/** The segments of a vertical meter, bottom up: lit up to the level, the ones above 0 dB in the
    hot colour, all in the clipped colours while the meter holds a clip. */
class DefaultLevelStyle : public ILevelStyle
{
public:
    void paint (juce::Graphics& g, LevelDisplay& display) override;
    juce::String name() const override { return "default"; }
    std::shared_ptr<ILevelStyle> clone() const override { return std::make_shared<DefaultLevelStyle> (*this); }
};

/** An output level meter: polls its peak meter 30 times a second and repaints only when the
    fraction it would show differs from the one the last paint drew. */
class LevelDisplay : public juce::Component,
                     public Layoutable,
                     public juce::Timer
{
public:
    LevelDisplay (PluginUi* editor, std::shared_ptr<PeakMeter> meter);
    ~LevelDisplay() override;

    /** The meter's position from its floor to 12 dB above full scale, 0..1. */
    float meter_fraction() const;

    void on_params_changed() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    juce::String style { "default" };
    std::shared_ptr<PeakMeter> meter;
    NamedColour active_clr { "shade7" };
    NamedColour inactive_clr { "shade3" };
    NamedColour hot_clr { "shade4" };
    NamedColour clipped_clr { "red" };
    NamedColour hot_clipped_clr { "alarm_red" };
    float n_leds = 50.0f;
    /** The fraction the last paint drew; -1 before the first. */
    float shown_level = -1.0f;
    std::shared_ptr<ILevelStyle> level_style;
};

/** A lamp for the output: polls a state every 50 ms and paints a centred circle in the colour of
    state 0 (quiet), 1 (the limiter works) or 2 (the output clipped). */
class ClipIndicator : public juce::Component,
                      public Layoutable,
                      public juce::Timer
{
public:
    ClipIndicator (PluginUi* editor, std::function<int()> state_source);
    ~ClipIndicator() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    /** The state function's answer; 0 when there is none. */
    int current_state() const;

    int last_state = -1;
    NamedColour clip_colours[3] { NamedColour ("clip_0_clr"), NamedColour ("clip_1_clr"), NamedColour ("clip_2_clr") };
    std::function<int()> state_source;
};

} // namespace tessaron
