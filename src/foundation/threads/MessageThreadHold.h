#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace tessaron
{

/** Holds the message thread off for its lifetime when made on another thread; does nothing on the
    message thread, under a lock already held, or before a message manager exists.

    A plug-in runs a message thread of its own until a host's editor attaches, and a host may
    build an instance on a thread of its own meanwhile: the instance's timers and deferred
    releases would then run against a state that is still being built. */
class MessageThreadHold
{
public:
    MessageThreadHold()
    {
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
            mm != nullptr && ! mm->isThisTheMessageThread() && ! mm->currentThreadHasLockedMessageManager())
            lock = std::make_unique<juce::MessageManagerLock>();
    }

    bool holds() const noexcept { return lock != nullptr; }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
};

} // namespace tessaron
