#pragma once

namespace tessaron::test
{

/** How many requests this process's window system connection has sent the X server so far
    (XRequests.cpp); 0 without a connection. */
unsigned long x_requests_so_far();

} // namespace tessaron::test
