#pragma once

// The X server's own pointer, moved for the tests (RealPointer.cpp): kept apart from the X
// headers, which the callers' framework code must not see.

namespace tessaron::test
{

/** Moves the pointer into the screen's bottom right corner, away from the tests' windows. */
void park_real_pointer();

/** Moves the pointer onto the given point of the screen. */
void place_real_pointer (int screen_x, int screen_y);

} // namespace tessaron::test
