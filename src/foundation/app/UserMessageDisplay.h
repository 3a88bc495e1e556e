#pragma once

#include "foundation/app/UserMessage.h"

#include <functional>

namespace tessaron
{

/** What the editor's message line shows of the processor's `UserMessage`: the text of the last
    message and the name of the colour it is drawn in, "dialog_red" for an error and
    "dialog_green" otherwise. The line widget draws from it and is repainted whole on every
    message. The subscription ends with this object. Runs where the message line emits (the
    message thread). */
class UserMessageDisplay : public Receiver
{
public:
    static constexpr const char* information_colour = "dialog_green";
    static constexpr const char* error_colour = "dialog_red";

    UserMessageDisplay() = default;
    ~UserMessageDisplay() override { Receiver::disconnect(); }

    /** Shows every later message of the line. */
    void listen_to (UserMessage& line)
    {
        line._on_msg.connect (this, [this] (UserMessage::Msg msg) { on_message (std::move (msg)); });
    }

    void on_message (UserMessage::Msg msg)
    {
        colour_name = msg.is_error ? error_colour : information_colour;
        text = msg.text;
        if (repaint)
            repaint();
    }

    juce::String text;
    juce::String colour_name = information_colour;
    /** The widget's whole-area repaint. */
    std::function<void()> repaint;
};

} // namespace tessaron
