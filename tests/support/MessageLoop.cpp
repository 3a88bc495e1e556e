/*
 * Runs the JUCE message loop step by step from test code until a condition holds or time runs out.
 * The public waits all end in one loop, which must run on the message thread.
 */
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

namespace
{
bool pump_for (const std::function<bool()>& condition, double milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    for (;;)
    {
        // Tested before the deadline, so a condition that already holds succeeds even with a
        // timeout of zero.
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        // Sleeps only when the queue was empty, which avoids spinning without delaying pending
        // messages.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}
} // namespace

void pump_messages (int milliseconds)
{
    pump_for ([] { return false; }, milliseconds);
}

bool pump_until (const std::function<bool()>& condition, int timeout_milliseconds)
{
    return pump_for (condition, (double) timeout_milliseconds * wait_scale);
}

bool pump_at_least_until (int minimum_milliseconds, const std::function<bool()>& condition, int timeout_milliseconds)
{
    const auto end_of_minimum = juce::Time::getMillisecondCounterHiRes() + minimum_milliseconds;
    // The condition is not called before the minimum is over, so the stretched timeout must be
    // longer than the minimum.
    return pump_until ([&] { return juce::Time::getMillisecondCounterHiRes() >= end_of_minimum && condition(); },
                       timeout_milliseconds);
}

bool pump_until_still (const std::function<long long()>& count, int quiet_milliseconds, int timeout_milliseconds,
                       const std::function<bool()>& ready)
{
    auto seen = count();
    auto seen_at = juce::Time::getMillisecondCounterHiRes();
    return pump_until (
        [&] {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Any change restarts the quiet time: with 100 ms of quiet and a last change at 60 ms, the
        // wait ends at 160 ms at the earliest.
        if (const auto c = count(); c != seen)
        {
            seen = c;
            seen_at = now;
        }
        return (! ready || ready()) && now - seen_at >= quiet_milliseconds;
        },
        timeout_milliseconds);
}

bool deliver_posted_messages (int timeout_milliseconds)
{
    // Shared with the callback, which may still run after a timeout has ended this function.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pump_until ([delivered] { return *delivered; }, timeout_milliseconds);
}

} // namespace tessaron::test
