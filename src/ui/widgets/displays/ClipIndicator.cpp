/*
 * Polls a state and shows it as a coloured circle. The timer asks for a repaint only when the
 * answer differs from last_state. That field is written in paint, so ticks compare against the
 * picture, not against the previous poll.
 */
#include "ui/widgets/displays/ClipIndicator.h"

#include "ui/framework/kit/FramePainter.h"

namespace tessaron
{

//==============================================================================
ClipIndicator::ClipIndicator (PluginUi* editor_ui, std::function<int()> source)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      state_source (std::move (source))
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
    last_state = s;

    // The smaller side is the diameter: 30 by 20 gives d = 20 at x = 5, y = 0.
    const int d = juce::jmin (getWidth(), getHeight());
    const int x = (getWidth() - d) / 2;
    const int y = (getHeight() - d) / 2;

    if (s >= 0 && s <= 2)
        g.setColour (clip_colours[s].colour());

    g.fillEllipse ((float) x, (float) y, (float) d, (float) d);
}

} // namespace tessaron
