#pragma once

#include "foundation/UserMessage.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

/** The editor's message line: shows the text of the latest message it is sent, green for
    information and red for an error. Which message is current is `UserMessage`'s business. */
class UserMessageWidget : public TextLabel
{
public:
    explicit UserMessageWidget (PluginUi* editor);
    ~UserMessageWidget() override;

    /** Connected to `UserMessage::_on_msg`; repaints whole so a colour change shows with the
        same text. */
    void on_message (UserMessage::Msg msg);

    /** Shows every later message of the line; the connection ends with this widget. */
    void listen_to (UserMessage& line);

    NamedColour info_colour { "dialog_green" };
    NamedColour error_colour { "dialog_red" };
};

} // namespace tessaron
