#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessaron::render
{

/** The X server's pixels of the screen area (0xffRRGGBB, rows from the top); empty when the
    display cannot be opened or the area is empty. */
std::vector<uint32_t> grab_screen (int x, int y, int width, int height);

/** Grabs one screen area again and again over a connection of its own, through shared memory
    where the server offers it: a grab then costs the server a copy, not the transfer of the whole
    area through its socket, so grabbing while a window opens slows that window as little as
    it can. Falls back to the socket, on the same connection. Used from one thread. */
class ScreenGrabber
{
public:
    ScreenGrabber (int x, int y, int width, int height);
    ~ScreenGrabber();
    ScreenGrabber (const ScreenGrabber&) = delete;
    ScreenGrabber& operator= (const ScreenGrabber&) = delete;

    /** The area's pixels as grab_screen gives them. */
    std::vector<uint32_t> grab();
    /** False when the server offers no shared memory (or could not attach it): grabs then go
        through the socket. */
    bool uses_shared_memory() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** A bare X server runs no window manager, so the atoms one makes ("WM_STATE", ...) do not exist;
    the framework looks them up without creating them and its windows then fail with BadAtom.
    Makes them, before the framework opens the display; the connection stays open so that a
    server that resets when its last client leaves keeps them. */
void prepare_display();

} // namespace tessaron::render
