/*
 * Posting stores a text and loads its countdown. timerCallback steps the countdowns once a tick
 * and emits again when one runs out. -1 marks an idle countdown, so a hold of 10 ends on the
 * eleventh tick, when 0 becomes -1.
 */
#include "foundation/app/UserMessage.h"

namespace tessaron
{

UserMessage::UserMessage()
{
    startTimer (1000);
}

UserMessage::~UserMessage()
{
    stopTimer();
    masterReference.clear();
}

// True means fn was queued and the caller must return; false lets it go on in place. The weak
// reference drops a queued call whose object has gone.
template <typename Fn>
bool UserMessage::run_on_message_thread (Fn&& fn)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return false;

    juce::WeakReference<UserMessage> weak (this);
    juce::MessageManager::callAsync ([weak, fn = std::forward<Fn> (fn)] {
        if (auto* self = weak.get())
            fn (*self);
    });
    return true;
}

void UserMessage::show_message (juce::String text)
{
    if (run_on_message_thread ([text] (UserMessage& self) { self.show_message (text); }))
        return;

    message = text;

    if (error.isEmpty())
        _on_msg.emit ({ text, false });

    message_countdown = message_hold;
}

void UserMessage::show_error (juce::String text)
{
    if (run_on_message_thread ([text] (UserMessage& self) { self.show_error (text); }))
        return;

    error = text;
    _on_msg.emit ({ text, true });
    error_countdown = error_hold;
}

void UserMessage::timerCallback()
{
    if (error_countdown >= 0)
    {
        --error_countdown;

        if (error_countdown == -1)
        {
            error = {};
            // This tick leaves the information countdown alone; at 0 it expires next tick, so an
            // empty text goes out already.
            _on_msg.emit ({ message_countdown > 0 ? message : juce::String(), false });
            return;
        }
    }

    // An information text waiting behind an error counts down meanwhile.

    if (message_countdown >= 0)
    {
        --message_countdown;

        if (message_countdown == -1)
        {
            message = {};

            if (error_countdown == -1)
                _on_msg.emit ({ {}, false });
        }
    }
}

} // namespace tessaron
