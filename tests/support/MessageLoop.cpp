#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <memory>

// The framework's own single step of the Linux message loop. Reached directly so that the library
// (shared with the plug-in) does not have to be compiled with modal loops enabled.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tessaron::test
{

void pump_messages (int milliseconds)
{
    pump_until ([] { return false; }, milliseconds);
}

bool pump_until (const std::function<bool()>& condition, int timeout_milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    const auto end = juce::Time::getMillisecondCounterHiRes() + timeout_milliseconds;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

bool deliver_posted_messages (int timeout_milliseconds)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pump_until ([delivered] { return *delivered; }, timeout_milliseconds);
}

} // namespace tessaron::test
