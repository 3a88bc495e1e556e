#include "ui/widgets/UserMessageWidget.h"

namespace tessaron
{

UserMessageWidget::UserMessageWidget (PluginUi* editor_ui) : TextLabel (editor_ui, "")
{
    info_colour.resolve();
    error_colour.resolve();
}

UserMessageWidget::~UserMessageWidget()
{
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
    repaint (0, 0, getWidth(), getHeight());
}

} // namespace tessaron
