// A bare virtual X server runs no window manager, so the atoms a window manager makes ("WM_STATE",
// "_NET_WM_WINDOW_TYPE", ...) do not exist on it. The framework looks them up once, without
// creating them, and later sets and reads window properties of atom 0 whenever a window goes on
// the desktop (an alert window does so as it is built): the server answers BadAtom and Xlib's
// default handler ends the process. Creating the atoms before the framework starts keeps
// windows usable in this suite.

#include <dlfcn.h>

#include <initializer_list>

namespace
{

struct CreateWindowManagerAtoms
{
    CreateWindowManagerAtoms()
    {
        void* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (xlib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto open_display = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto intern_atom = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));

        if (open_display == nullptr || intern_atom == nullptr)
            return;

        // The connection stays open for the life of the process: a server that resets when its
        // last client leaves would forget the atom again.
        void* display = open_display (nullptr);

        if (display == nullptr)
            return;

        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_FRAME_EXTENTS" })
            intern_atom (display, name, 0);
    }
};

const CreateWindowManagerAtoms create_window_manager_atoms;

} // namespace
