#pragma once

#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaron
{

/** The round record button of the mouse-path recorder: an outline when idle, a blinking outline
    while armed and a blinking disc while recording. The path page drives `set_recording` and
    turns the button off. */
class RecordToggle : public juce::Button, public Layoutable, public TickedTimer
{
public:
    explicit RecordToggle (PluginUi* editor);
    ~RecordToggle() override;

    /** Steps 3 and 4 of a click alone: the state from the toggle state, without the grey-out
        test, the blink reset or `toggled`. */
    void update_from_toggle_state();
    void set_recording (bool on);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void paintButton (juce::Graphics&, bool, bool) override {}

    int state = 0;
    juce::Colour colour { 0xffff0000 };
    Signal<bool> toggled { "RecordToggle::toggled" };
    Signal<> armed { "RecordToggle::armed" };
    Signal<> disarmed { "RecordToggle::disarmed" };
    bool recording = false;
    bool blink_phase = false;
    int blink_counter = 0;
    int tick_rate = 16;
    int armed_half_period = 8;
    int recording_half_period = 4;
    NamedColour gray { "record_toggle_gray" };

protected:
    void clicked() override;

private:
    void restart_timer();
};

} // namespace tessaron
