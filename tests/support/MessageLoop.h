#pragma once

#include <functional>

namespace tessaron::test
{

/** Runs the message loop of the calling (message) thread for the given time. */
void pump_messages (int milliseconds);

/** Runs the message loop until the condition holds or the time runs out; returns the condition. */
bool pump_until (const std::function<bool()>& condition, int timeout_milliseconds = 5000);

/** Runs the message loop until every message posted before the call has been delivered (the
    queue is first in, first out), or the time runs out; returns whether they were. */
bool deliver_posted_messages (int timeout_milliseconds = 10000);

/** How long a test waits for a patch load to end: the load itself takes a few hundred
    milliseconds, but a machine running many suites at once can stretch it by seconds. */
constexpr int load_wait_ms = 10000;

} // namespace tessaron::test
