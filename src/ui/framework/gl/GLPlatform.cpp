// Kept apart from the framework's headers: Xlib's macros clash with their names.
#include <X11/Xlib.h>

#include <atomic>

namespace tessaron
{

bool display_offers_opengl();

bool display_offers_opengl()
{
    // Without GLX the framework's context set-up dereferences a frame-buffer configuration it
    // never got; ask the server first, once per process.
    static const bool offers = [] {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        int opcode = 0, first_event = 0, first_error = 0;
        const auto has_glx = XQueryExtension (display, "GLX", &opcode, &first_event, &first_error) != 0;
        XCloseDisplay (display);
        return has_glx;
    }();

    return offers;
}

} // namespace tessaron
