#pragma once

#include "foundation/app/UserMessage.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

/** The editor's message line: shows the text of the latest message it is sent, green for
    information and red for an error. Which message is current is `UserMessage`'s business.

    A message is read whole: one wider than the line scrolls through it on one line, at the
    line's own font, resting a moment at its start and at its end, for as long as it is shown. */
class UserMessageWidget : public TextLabel, private juce::Timer
{
public:
    explicit UserMessageWidget (PluginUi* editor);
    ~UserMessageWidget() override;

    /** Connected to `UserMessage::_on_msg`; repaints whole so a colour change shows with the
        same text. */
    void on_message (UserMessage::Msg msg);

    /** Shows every later message of the line; the connection ends with this widget. */
    void listen_to (UserMessage& line);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The font the line draws its text in. */
    juce::Font line_font() const;
    /** How far the text reaches past the line's width (0 when it fits). */
    float overflow() const;
    bool is_scrolling() const { return isTimerRunning(); }
    /** One step of the scroll, as the line's timer gives it. */
    void scroll_tick() { timerCallback(); }

    static constexpr int tick_ms = 40;
    /** Ticks the text rests at its start and at its end. */
    static constexpr int rest_ticks = 30;

    NamedColour info_colour { "dialog_green" };
    NamedColour error_colour { "dialog_red" };
    float scroll_offset = 0.0f;

private:
    void timerCallback() override;
    /** Starts the scroll from the start of the text when it overflows, else stops it. */
    void restart_scroll();

    int rest = 0;
};

} // namespace tessaron
