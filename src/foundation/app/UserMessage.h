#pragma once

#include "foundation/signals/Signal.h"

namespace tessaron
{

/** The line of text the editor shows. An information text stays for 11 ticks of a 1000 ms timer,
    an error for 21; an error takes precedence and an information text posted meanwhile waits.
    Anything may post from any thread: posts from other threads are carried to the message thread,
    where the state lives and _on_msg is emitted. */
class UserMessage : private juce::Timer
{
public:
    struct Msg
    {
        juce::String text;
        bool is_error = false;
    };

    UserMessage();
    ~UserMessage() override;

    void show_message (juce::String text);
    void show_error (juce::String text);

    /** The timer's tick; public so that tests can step it. */
    void timerCallback() override;

    Signal<Msg> _on_msg { "UserMessage::_on_msg" };

    juce::String message;
    juce::String error;
    int error_countdown = -1;
    int message_countdown = -1;
    int error_hold = 20;
    int message_hold = 10;

private:
    template <typename Fn>
    bool run_on_message_thread (Fn&& fn);

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserMessage)
};

} // namespace tessaron
