#pragma once

#include <functional>

namespace tessaron::test
{

/** Runs the message loop of the calling (message) thread for the given time. */
void pump_messages (int milliseconds);

/** How much longer a wait may take in a sanitizer build, which runs many times slower: the bound
    of a wait is there to end a test that would hang, not to time anything. */
constexpr int wait_scale =
#if defined(__SANITIZE_THREAD__)
    8;
#elif defined(__SANITIZE_ADDRESS__)
    3;
#else
    1;
#endif

/** Runs the message loop until the condition holds or the time runs out (stretched by
    `wait_scale`); returns the condition. */
bool pump_until (const std::function<bool()>& condition, int timeout_milliseconds = 5000);

/** Runs the message loop for at least the minimum time, and on until the condition holds or the
    time runs out (stretched by `wait_scale`); returns the condition. For a case that counts what
    happens over a period and needs something to have happened in it as well. */
bool pump_at_least_until (int minimum_milliseconds, const std::function<bool()>& condition, int timeout_milliseconds = 5000);

/** Runs the message loop until the count has stayed the same for the quiet time, after `ready` (if
    given) holds, or the time runs out (stretched by `wait_scale`); returns whether it settled. For
    a case that counts what does not happen over a period: work asked for before it (a repaint, a
    shown window, a timer's first ticks) lands late on a busy machine, and would be counted. */
bool pump_until_still (const std::function<long long()>& count, int quiet_milliseconds, int timeout_milliseconds = 10000,
                       const std::function<bool()>& ready = {});

/** Runs the message loop until every message posted before the call has been delivered (the
    queue is first in, first out), or the time runs out; returns whether they were. */
bool deliver_posted_messages (int timeout_milliseconds = 10000);

/** How long a test waits for a patch load to end: the load itself takes a few hundred
    milliseconds, but a machine running many suites at once can stretch it by seconds. */
constexpr int load_wait_ms = 10000;

} // namespace tessaron::test
