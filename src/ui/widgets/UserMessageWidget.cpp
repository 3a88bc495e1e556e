/*
 * Shows messages in one line and scrolls those too wide for it. A new message or a resize goes
 * through restart_scroll, which runs the timer only if the text overflows. Each tick rests,
 * advances or jumps back, and paint draws the text shifted by scroll_offset; text that fits is
 * painted by TextLabel.
 */
#include "ui/widgets/UserMessageWidget.h"

#include "ui/framework/kit/FramePainter.h"

namespace tessaron
{

UserMessageWidget::UserMessageWidget (PluginUi* editor_ui)
    : TextLabel (editor_ui, "")
{
    info_colour.resolve();
    error_colour.resolve();
}

UserMessageWidget::~UserMessageWidget()
{
    stopTimer();
    Receiver::disconnect();
}

void UserMessageWidget::listen_to (UserMessage& line)
{
    line._on_msg.connect (this, [this] (UserMessage::Msg msg) { on_message (std::move (msg)); });
}

void UserMessageWidget::on_message (UserMessage::Msg msg)
{
    text_clr = msg.is_error ? error_colour : info_colour;
    set_text (msg.text);
    // set_text returns early for an equal text, so the restart is requested here for a repeated
    // message too.
    restart_scroll();
    repaint (0, 0, getWidth(), getHeight());
}

juce::Font UserMessageWidget::line_font() const
{
    // Must match the font rule in TextLabel::paint, or the measured overflow would not fit what is
    // drawn.
    return getFont().withHeight (juce::jmax (2.0f, (float) getHeight() * text_h));
}

float UserMessageWidget::overflow() const
{
    const auto shown = getText();
    if (shown.isEmpty() || getWidth() <= 0)
        return 0.0f;
    return juce::jmax (0.0f, line_font().getStringWidthFloat (shown) - (float) getWidth());
}

void UserMessageWidget::restart_scroll()
{
    scroll_offset = 0.0f;
    // 30 ticks of 40 ms hold the text still for about 1.2 seconds.
    rest = rest_ticks;
    if (overflow() > 0.0f)
        startTimer (tick_ms);
    else
        stopTimer();
}

void UserMessageWidget::resized()
{
    TextLabel::resized();
    restart_scroll();
}

void UserMessageWidget::timerCallback()
{
    const float reach = overflow();
    if (reach <= 0.0f)
    {
        stopTimer();
        scroll_offset = 0.0f;
        repaint();
        return;
    }
    // A hidden line keeps its position and its remaining rest.
    if (! isShowing())
        return;

    if (rest > 0)
    {
        --rest;
        return;
    }

    if (scroll_offset >= reach)
    {
        // Rested at the end: back to the start, to rest there.
        scroll_offset = 0.0f;
        rest = rest_ticks;
    }
    else
    {
        // About five characters a second, whatever the line's size.
        scroll_offset = juce::jmin (reach, scroll_offset + juce::jmax (1.0f, line_font().getHeight() * 0.12f));
        // The rest begins on arrival at the end; the first tick after it takes the branch above.
        // At font height 20 a step is 2.4, so an overflow of 60 takes 25 ticks.
        if (scroll_offset >= reach)
            rest = rest_ticks;
    }
    repaint();
}

void UserMessageWidget::paint (juce::Graphics& g)
{
    if (overflow() <= 0.0f)
        return TextLabel::paint (g);

    // One line, as wide as the text, moved left by the scroll and cut by the line's edges.
    const auto font = line_font();
    const auto shown = getText();
    const float width = font.getStringWidthFloat (shown) + 1.0f;
    // The clip applies to the text alone and is undone before the frame is painted.
    g.saveState();
    g.reduceClipRegion (getLocalBounds());
    g.setColour (find_greyed_out_ancestor() ? gray_out_clr.colour() : text_clr.colour());
    g.setFont (font);
    g.drawText (shown, juce::Rectangle<float> (-scroll_offset, 0.0f, width, (float) getHeight()),
                juce::Justification::centredLeft, false);
    g.restoreState();

    paint_frame (*this, g, *this);
}

} // namespace tessaron
