/*
 * Turns clicks and timer ticks into one of three pictures, held in state: 0 idle, 1 armed, 2
 * recording. A click resets the blink and derives the state from the toggle state; from then on
 * timerCallback flips blink_phase, and paint reads that to choose between the colour and gray.
 * State 2 comes only from set_recording, and going back to idle takes a toggle-off followed by
 * update_from_toggle_state.
 */
#include "ui/widgets/buttons/RecordToggle.h"

namespace tessaron
{

RecordToggle::RecordToggle (PluginUi* editor_ui)
    : juce::Button ("RecordToggle"),
      Layoutable (editor_ui, this, LayoutMargins {})
{
    gray.resolve();
    setClickingTogglesState (true);
    restart_timer();
}

RecordToggle::~RecordToggle()
{
    stopTimer();
}

void RecordToggle::restart_timer()
{
    // A rate of zero or less stops the timer and so never reaches the division; 16 gives 1000 / 16
    // = 62 ms.
    if (tick_rate <= 0)
        stopTimer();
    else
        startTimer (1000 / tick_rate);
}

void RecordToggle::clicked()
{
    // The framework flips the state of a click-toggled button before this runs: a greyed-out
    // toggle puts it back, so the click changes nothing.
    if (find_greyed_out_ancestor())
    {
        setToggleState (! getToggleState(), juce::dontSendNotification);
        return;
    }

    blink_counter = 0;
    blink_phase = ! getToggleState();
    update_from_toggle_state();
    toggled.emit (getToggleState());
}

void RecordToggle::update_from_toggle_state()
{
    if (getToggleState())
    {
        state = 1;
        restart_timer();
        armed.emit();
    }
    else
    {
        state = 0;
        disarmed.emit();
        stopTimer();
        repaint();
    }
}

void RecordToggle::set_recording (bool on)
{
    recording = on;
    if (on)
        state = 2;
}

void RecordToggle::timerCallback()
{
    if (state == 0)
        return;

    const auto period = recording ? recording_half_period : armed_half_period;
    ++blink_counter;

    // Only a change of phase changes the picture.
    if (blink_counter > period)
    {
        // With a period of 8 the first flip comes on tick 9 and leaves the counter at 1, so the
        // later flips come 8 ticks apart.
        blink_phase = ! blink_phase;
        blink_counter -= period;
        repaint();
    }
}

void RecordToggle::paint (juce::Graphics& g)
{
    const auto side = juce::jmin (juce::jmax (0, getWidth() - 6), juce::jmax (0, getHeight() - 6));
    const juce::Rectangle<float> circle ((float) (getWidth() / 2 - side / 2), (float) (getHeight() / 2 - side / 2), (float) side,
                                         (float) side);
    const auto base = find_greyed_out_ancestor() ? gray.colour() : colour;
    const auto blinking = blink_phase ? base : gray.colour();

    if (state == 0)
    {
        g.setColour (base);
        g.drawEllipse (circle, 3.0f);
    }
    else if (state == 1)
    {
        g.setColour (blinking);
        g.drawEllipse (circle, 2.0f);
    }
    else
    {
        g.setColour (blinking);
        g.fillEllipse (circle);
    }
}

} // namespace tessaron
