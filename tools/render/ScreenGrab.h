#pragma once

#include <cstdint>
#include <vector>

namespace tessaron::render
{

/** The X server's pixels of the screen area (0xffRRGGBB, rows from the top); empty when the
    display cannot be opened or the area is empty. */
std::vector<uint32_t> grab_screen (int x, int y, int width, int height);

/** A bare X server runs no window manager, so the atoms one makes ("WM_STATE", ...) do not exist;
    the framework looks them up without creating them and its windows then fail with BadAtom.
    Makes them, before the framework opens the display; the connection stays open so that a
    server that resets when its last client leaves keeps them. */
void prepare_display();

} // namespace tessaron::render
