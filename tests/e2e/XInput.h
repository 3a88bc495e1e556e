#pragma once

#include <cstdint>
#include <vector>

namespace tessaron::test
{

/** Input sent through the X server as a user's devices send it (the XTEST extension), and the
    screen read back from it. Kept apart from the framework's headers: Xlib's macros clash. */
class XInput
{
public:
    XInput();
    ~XInput();

    bool ok() const { return display != nullptr; }

    void move (int x, int y);
    /** Button 1 left, 2 middle, 3 right. */
    void button (int number, bool down);
    /** A key by its X name ("Up", "Down", "Tab"), pressed and released. */
    void key (const char* name);
    void flush();

    /** 0xffRRGGBB, rows from the top. */
    std::vector<uint32_t> grab (int x, int y, int width, int height);

    /** A digest of the whole screen's picture: equal digests, the same picture. Cheap enough to
        take every few milliseconds while waiting for a repaint to land. */
    uint64_t screen_digest();

    struct Box
    {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator== (const Box& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    };

    /** The windows shown directly on the screen (a pop-up menu is one), bottom to top. */
    std::vector<Box> shown_windows();

private:
    void* display = nullptr;
};

} // namespace tessaron::test
