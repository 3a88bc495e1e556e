// Kept apart from the framework's headers: Xlib's macros clash with their names.
#include "render/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace tessaron::render
{
namespace
{
/** The pixels of a 24- or 32-bit image read straight from its rows; XGetPixel for any other. */
void copy_pixels (XImage& image, int width, int height, std::vector<uint32_t>& pixels)
{
    pixels.resize ((size_t) width * (size_t) height);
    const bool direct = image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xff0000
                     && image.green_mask == 0xff00 && image.blue_mask == 0xff;
    for (int row = 0; row < height; ++row)
    {
        auto* out = pixels.data() + (size_t) row * (size_t) width;
        if (direct)
        {
            const auto* in = reinterpret_cast<const uint32_t*> (image.data + (size_t) row * (size_t) image.bytes_per_line);
            for (int col = 0; col < width; ++col)
                out[col] = 0xff000000u | (in[col] & 0xffffffu);
        }
        else
            for (int col = 0; col < width; ++col)
                out[col] = 0xff000000u | (uint32_t) (XGetPixel (&image, col, row) & 0xffffffu);
    }
}
/** The area's pixels through the connection's socket. */
std::vector<uint32_t> grab_through_socket (Display* display, int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    if (display == nullptr || width <= 0 || height <= 0)
        return pixels;

    XSync (display, False);
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image != nullptr)
    {
        copy_pixels (*image, width, height, pixels);
        XDestroyImage (image);
    }
    return pixels;
}
} // namespace

std::vector<uint32_t> grab_screen (int x, int y, int width, int height)
{
    auto* display = XOpenDisplay (nullptr);
    auto pixels = grab_through_socket (display, x, y, width, height);
    if (display != nullptr)
        XCloseDisplay (display);
    return pixels;
}

struct ScreenGrabber::Impl
{
    static inline bool attach_failed = false;

    int x, y, width, height;
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment {};
    bool shared = false;

    Impl (int x_, int y_, int w, int h)
        : x (x_),
          y (y_),
          width (w),
          height (h)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr || width <= 0 || height <= 0 || ! XShmQueryExtension (display))
            return;

        const int screen = DefaultScreen (display);
        image = XShmCreateImage (display, DefaultVisual (display, screen), (unsigned) DefaultDepth (display, screen), ZPixmap,
                                 nullptr, &segment, (unsigned) width, (unsigned) height);
        if (image == nullptr)
            return;

        segment.shmid = shmget (IPC_PRIVATE, (size_t) image->bytes_per_line * (size_t) height, IPC_CREAT | 0600);
        if (segment.shmid < 0)
        {
            release_image();
            return;
        }

        segment.shmaddr = image->data = static_cast<char*> (shmat (segment.shmid, nullptr, 0));
        segment.readOnly = False;
        // Marked for removal at once: the segment goes when the last attachment does, whatever ends the run.
        shmctl (segment.shmid, IPC_RMID, nullptr);
        if (segment.shmaddr == reinterpret_cast<char*> (-1))
        {
            segment.shmaddr = image->data = nullptr;
            release_image();
            return;
        }

        // A server that cannot reach the segment (one on another machine) answers with an error,
        // which Xlib's own handler would end the process for: it is caught here and the grabs
        // then go through the socket.
        attach_failed = false;
        const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) {
            attach_failed = true;
            return 0;
        });
        shared = XShmAttach (display, &segment) != 0;
        XSync (display, False);
        XSetErrorHandler (previous);
        if (attach_failed)
            shared = false;
        if (! shared)
            release_image();
    }

    void release_image()
    {
        if (image != nullptr)
        {
            image->data = nullptr;
            XDestroyImage (image);
            image = nullptr;
        }
        if (segment.shmaddr != nullptr)
            shmdt (segment.shmaddr);
        segment.shmaddr = nullptr;
        shared = false;
    }

    ~Impl()
    {
        if (shared)
            XShmDetach (display, &segment);
        if (display != nullptr)
            XSync (display, False);
        release_image();
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

ScreenGrabber::ScreenGrabber (int x, int y, int width, int height)
    : impl (std::make_unique<Impl> (x, y, width, height))
{
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::uses_shared_memory() const
{
    return impl->shared;
}

std::vector<uint32_t> ScreenGrabber::grab()
{
    if (! impl->shared)
        return grab_through_socket (impl->display, impl->x, impl->y, impl->width, impl->height);

    std::vector<uint32_t> pixels;
    if (XShmGetImage (impl->display, DefaultRootWindow (impl->display), impl->image, impl->x, impl->y, AllPlanes))
        copy_pixels (*impl->image, impl->width, impl->height, pixels);
    return pixels;
}

void prepare_display()
{
    static Display* kept = XOpenDisplay (nullptr);
    if (kept == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS" })
        XInternAtom (kept, name, False);

    // A desktop's screen has been drawn on before any plug-in opens; a new virtual server's
    // memory is not touched until something draws there, so the first window to draw would pay
    // for the server's first touch of every page it covers. Drawn black once, all over.
    const auto root = DefaultRootWindow (kept);
    XSetWindowBackground (kept, root, BlackPixel (kept, DefaultScreen (kept)));
    XClearWindow (kept, root);
    XSync (kept, False);
}

} // namespace tessaron::render
