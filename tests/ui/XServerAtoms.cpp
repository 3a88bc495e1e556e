// A bare virtual X server runs no window manager, so the atoms a window manager makes ("WM_STATE",
// "_NET_WM_WINDOW_TYPE", ...) do not exist on it. The framework looks them up once, without
// creating them, and later sets and reads window properties of atom 0 whenever a window goes on
// the desktop (an alert window does so as it is built): the server answers BadAtom and Xlib's
// default handler ends the process. Creating the atoms before the framework starts keeps
// windows usable in this suite.
//
// The suite's cases run as parallel processes on one server, each putting windows up and taking
// them down. A window of another process can vanish between the moment a window list is read and
// a question about one of its windows; the server answers BadWindow, and Xlib's default handler
// ends this process for a window that was never its own. Those errors are let pass; every other
// error goes to the handler that was there before.

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <initializer_list>

namespace
{

using ErrorHandler = int (*) (Display*, XErrorEvent*);
ErrorHandler previous_error_handler = nullptr;

int let_vanished_windows_pass (Display* display, XErrorEvent* event)
{
    if (event != nullptr && event->error_code == BadWindow)
        return 0;
    return previous_error_handler != nullptr ? previous_error_handler (display, event) : 0;
}

struct CreateWindowManagerAtoms
{
    CreateWindowManagerAtoms()
    {
        xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (xlib == nullptr)
            return;

        using OpenDisplay = Display* (*) (const char*);
        using InternAtom = unsigned long (*) (Display*, const char*, int);

        auto open_display = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto intern_atom = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
        close_display = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));

        if (open_display == nullptr || intern_atom == nullptr)
            return;

        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        if (auto set_error_handler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            previous_error_handler = set_error_handler (let_vanished_windows_pass);

        // The connection stays open for the life of the process: a server that resets when its
        // last client leaves would forget the atom again.
        display = open_display (nullptr);

        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS" })
            intern_atom (display, name, 0);
    }

    ~CreateWindowManagerAtoms()
    {
        if (display != nullptr && close_display != nullptr)
            close_display (display);

        // The library stays loaded: the error handler above is still installed in it.
    }

    CreateWindowManagerAtoms (const CreateWindowManagerAtoms&) = delete;
    CreateWindowManagerAtoms& operator= (const CreateWindowManagerAtoms&) = delete;

    using CloseDisplay = int (*) (Display*);

    void* xlib = nullptr;
    CloseDisplay close_display = nullptr;
    Display* display = nullptr;
};

const CreateWindowManagerAtoms create_window_manager_atoms;

} // namespace
