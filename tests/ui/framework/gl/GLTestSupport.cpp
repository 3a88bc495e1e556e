/*
 * Helpers that let the GL tests create a real context, run code on its thread and check the
 * outcome as log text, framebuffer bytes or screen pixels. The waiting functions pump messages on
 * the calling thread until a condition holds or the time is up. The screen is read over a separate
 * X connection, opened on first use and shared by wait_until_viewable and grab_screen. Framebuffer
 * read-backs run bottom row first and screen grabs top row first; save_png and save_png_argb bring
 * both upright into a PNG.
 */
#include "ui/framework/gl/GLTestSupport.h"

#include "support/MessageLoop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// The window-manager atoms a bare server lacks are made for the whole suite by XServerAtoms.cpp;
// this connection only reads the screen back.
Display* screen_display()
{
    // Opened once per process. If that fails, the null is kept as well, and both users then return
    // their failure value at once.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

namespace tessaron::test
{

using namespace juce::gl;

GLLogCapture::GLLogCapture()
    : logger (std::make_unique<TheLog> (folder / "log.txt", "GL Test Host"))
{
}

GLLogCapture::~GLLogCapture()
{
    logger.reset();
}

juce::String GLLogCapture::text()
{
    // Pumping comes first, then the logger's pending update is run directly, so the file is read
    // only after the queued lines were handed over.
    pump_messages (20);
    logger->handleAsyncUpdate();
    return (folder / "log.txt").loadFileAsString();
}

int GLLogCapture::count (const juce::String& fragment)
{
    const auto all = text();
    int n = 0;

    // The search resumes behind the whole match, so overlapping matches count once: "aa" is found
    // twice in "aaaa", at 0 and 2.
    for (int i = all.indexOf (fragment); i >= 0; i = all.indexOf (i + fragment.length(), fragment))
        ++n;

    return n;
}

int GLLogCapture::find (const juce::String& fragment, int from)
{
    // A match that starts exactly at `from` counts too, so a search for the next occurrence must
    // pass the last index plus one.
    return text().indexOf (from, fragment);
}

//==============================================================================
GLTestContext::GLTestContext (int width, int height)
{
    window.setOpaque (true);
    window.setBounds (20, 20, width, height);
    window.addToDesktop (0);
    window.setVisible (true);

    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);
    context.setRenderer (this);
    context.attachTo (window);

    // Continuous repainting is off, so each poll asks for a frame itself. On a timeout the
    // constructor still returns, and ready() stays false.
    pump_until (
        [this] {
        context.triggerRepaint();
        return created.load();
        },
        10000);
}

GLTestContext::~GLTestContext()
{
    // Detaching comes first, while the window and this renderer still exist. The window is
    // declared after the context, so by member order alone it would be destroyed before it.
    context.detach();
    window.removeFromDesktop();
}

void GLTestContext::run (std::function<void()> function)
{
    // Without a context the function is dropped silently, so a test has to assert ready() before
    // it relies on results from here.
    if (! ready())
        return;

    context.executeOnGLThread ([&function] (juce::OpenGLContext&) { function(); }, true);
}

std::vector<uint8_t> read_rgba (int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels ((size_t) (width * height * 4));
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

GLuint make_texture (int width, int height, const std::vector<uint8_t>& rgba)
{
    GLuint name = 0;
    glGenTextures (1, &name);
    glBindTexture (GL_TEXTURE_2D, name);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

bool wait_until_viewable (juce::Component& window, int timeout_ms)
{
    auto* own_display = screen_display();
    auto* peer = window.getPeer();
    if (own_display == nullptr || peer == nullptr)
        return false;

    // X window ids hold for the whole server, so the id from the component's connection can be
    // queried over this one.
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    return pump_until (
        [&] {
        XSync (own_display, False);
        XWindowAttributes attributes {};
        return XGetWindowAttributes (own_display, handle, &attributes) != 0 && attributes.map_state == IsViewable;
        },
        timeout_ms);
}

bool wait_for_gl_frames (juce::OpenGLContext& context, int timeout_ms)
{
    for (int job = 0; job < 2; ++job)
    {
        // The flag is shared with the job because a timeout returns from here while the job may
        // still be queued; it could then write to a local that is gone. The time limit applies to
        // each of the two jobs, so the call can take twice timeout_ms.
        auto ran = std::make_shared<std::atomic<bool>> (false);
        context.executeOnGLThread ([ran] (juce::OpenGLContext&) { ran->store (true); }, false);
        if (! pump_until ([&] { return ran->load(); }, timeout_ms))
            return false;
    }
    return true;
}

std::vector<uint32_t> grab_screen (juce::Rectangle<int> area)
{
    auto* own_display = screen_display();

    if (own_display == nullptr || area.isEmpty())
        return {};

    XSync (own_display, False);
    auto* image = XGetImage (own_display, DefaultRootWindow (own_display), area.getX(), area.getY(),
                             (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<uint32_t> pixels;
    pixels.reserve ((size_t) area.getWidth() * (size_t) area.getHeight());

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            pixels.push_back (0xff000000u | ((uint32_t) XGetPixel (image, x, y) & 0x00ffffffu));

    XDestroyImage (image);
    return pixels;
}

void save_png_argb (const juce::String& name, int width, int height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> rgba;
    rgba.reserve (argb.size() * 4);

    // Rows of the screen run from the top; the RGBA writer expects them from the bottom.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
        {
            // 0xff123456 becomes the bytes 12, 34, 56, ff: each cast keeps only the lowest eight
            // bits of the shifted value.
            const auto p = argb[(size_t) (y * width + x)];
            rgba.insert (rgba.end(), { (uint8_t) (p >> 16), (uint8_t) (p >> 8), (uint8_t) p, (uint8_t) (p >> 24) });
        }

    save_png (name, width, height, rgba);
}

void save_png (const juce::String& name, int width, int height, const std::vector<uint8_t>& rgba)
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("TESSARON_TEST_DATA_ROOT", {});
    if (root.isEmpty() || rgba.size() < (size_t) (width * height * 4))
        return;

    juce::Image image (juce::Image::ARGB, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Image rows run from the top, so the row is mirrored: with a height of 3, y = 0 reads
            // row 2 of the data.
            const auto* p = &rgba[(size_t) (((height - 1 - y) * width + x) * 4)];
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }

    const auto folder = juce::File (root).getChildFile ("gl-artefacts");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace tessaron::test
