#pragma once

namespace tessaron::test
{

/** How many requests this process's window system connection has sent the X server so far
    (XRequests.cpp); 0 without a connection. */
unsigned long x_requests_so_far();

/** Whether requests wait in this process's connection to be sent to the X server (put into its
    buffer and not yet written to the server). */
bool x_requests_waiting();

} // namespace tessaron::test
