// Frame times of the editor's drawing paths: the GL path (a full-size GL child running a blur
// chain), the software paint of the same view, each at content scales 1 and 2, and the frames the
// GL path renders while the editor sits idle. Run on a display with OpenGL (xvfb-run with Mesa's
// software renderer here); prints one line per figure.

#include "ui/framework/gl/OGL_Layout.h"

#include "foundation/app/TheLog.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/gl/GLShaders.h"
#include "ui/framework/gl/OGL_Layout.h"
#include "ui/framework/gl/OffScreenRenderer.h"
#include "ui/framework/gl/QuadRenderer.h"

#include "support/MessageLoop.h"
#include "SettingsProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tessaron
{
namespace
{

using namespace juce::gl;

constexpr int editor_w = 700, editor_h = 519;
constexpr int blur_passes = 4; // two horizontal, two vertical

/** A child covering the layout: a picture blurred in off-screen passes, shown through the quad.
    Its software form paints the same picture through the framework's Gaussian kernel. */
struct BlurChainChild : OGL_Child
{
    explicit BlurChainChild (PluginUi* editor)
        : OGL_Child (editor)
    {
    }
    // Called here and not left to the base destructor, because by the time that runs this type's
    // members and overrides are already gone.
    ~BlurChainChild() override { leave_layout(); }

    // The GL objects are made here because they need a live context, which the constructor does
    // not have. The targets and the source texture wait for the first frame, since their size
    // depends on the viewport.
    void init_gl (juce::OpenGLContext& c) override
    {
        context = &c;
        quad = std::make_unique<QuadRenderer>();
        blur = std::make_unique<BlurShader> (c);
        show = std::make_unique<DebugShader> (c);
    }

    // Undoes init_gl and whatever the frames created. Clearing the targets and zeroing source
    // makes the next render_gl build both again after a new init_gl. Deleting texture 0 is ignored
    // by GL, so this also holds when no frame was drawn.
    void release_gl() override
    {
        targets[0].reset();
        targets[1].reset();
        quad.reset();
        blur.reset();
        show.reset();
        glDeleteTextures (1, &source);
        source = 0;
    }

    // Draws one frame and records how long it took: the source picture goes through four
    // off-screen passes, and the last result is drawn to the screen.
    void render_gl() override
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        compute_viewport (*this);

        // True on the first frame and after a change of size. Such a frame also pays for the
        // allocation and the upload, which is one reason gl_path discards its first frames.
        if (targets[0] == nullptr || targets[0]->width != viewport_w || targets[0]->height != viewport_h)
        {
            for (auto& t : targets)
                t = std::make_unique<OffScreenRenderer> (viewport_w, viewport_h);
            make_source (viewport_w, viewport_h);
        }

        // Each pass must replace what its target holds; with blending on, it could mix with the
        // result of an earlier pass.
        glDisable (GL_BLEND);
        auto input = source;
        for (int pass = 0; pass < blur_passes; ++pass)
        {
            // The two targets take turns: pass 0 reads source and writes target 0, pass 1 reads 0
            // and writes 1, pass 2 reads 1 and writes 0, pass 3 reads 0 and writes 1. No pass
            // reads the texture it writes, which GL leaves undefined, and input ends up as target
            // 1's texture.
            auto& target = *targets[(size_t) (pass % 2)];
            target.bind();
            target.begin();
            glActiveTexture (GL_TEXTURE0);
            glBindTexture (GL_TEXTURE_2D, input);
            blur->set_horizontal (pass < 2);
            quad->draw();
            input = target.texture;
        }

        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        apply_viewport (*this);
        glBindTexture (GL_TEXTURE_2D, input);
        show->use();
        quad->draw();
        // Waits until the GPU has finished. Without it the time would cover little more than
        // issuing the commands.
        glFinish();

        const std::lock_guard<std::mutex> lock (times_lock);
        frame_ms.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }

    // Fills the source texture with a red ramp across, a green ramp down and a blue checkerboard,
    // whose hard edges give the blur something to work on.
    void make_source (int w, int h)
    {
        std::vector<uint8_t> pixels ((size_t) (w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto* p = &pixels[(size_t) ((y * w + x) * 4)];
                p[0] = (uint8_t) ((x * 255) / std::max (1, w));
                p[1] = (uint8_t) ((y * 255) / std::max (1, h));
                // Squares of 16 pixels: at x 20, y 5 the sum is 1 + 0, which is odd, so blue is
                // 255; at x 20, y 20 it is 2 and blue is 0.
                p[2] = (uint8_t) (((x / 16 + y / 16) % 2) * 255);
                p[3] = 255;
            }

        // A change of size keeps the texture name and only replaces its storage, so no texture is
        // leaked.
        if (source == 0)
            glGenTextures (1, &source);
        glBindTexture (GL_TEXTURE_2D, source);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and with it the
        // texture would be incomplete and could not be sampled.
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    void paint (juce::Graphics& g) override
    {
        // The software form, drawn only while OpenGL is off.
        if (layout != nullptr && layout->is_gl_active())
            return;

        // Works in physical pixels, as the GL path does: at a factor of 2, a 700 by 519 child gets
        // a 1400 by 1038 picture. The final drawImage fits it back into the logical bounds.
        const auto scale = (float) g.getInternalContext().getPhysicalPixelScaleFactor();
        const int w = juce::roundToInt (getWidth() * scale), h = juce::roundToInt (getHeight() * scale);
        juce::Image picture (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics pg (picture);
            pg.setGradientFill (
                juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, (float) w, (float) h, false));
            pg.fillAll();
            pg.setColour (juce::Colours::white);
            for (int x = 0; x < w; x += 32)
                pg.fillRect (x, 0, 16, h);
        }

        // A two-dimensional kernel blurs both ways at once, so blur_passes / 2 = 2 applications
        // stand against two horizontal and two vertical GL passes.
        juce::ImageConvolutionKernel kernel (17);
        kernel.createGaussianBlur (4.0f);
        for (int pass = 0; pass < blur_passes / 2; ++pass)
            kernel.applyToImage (picture, picture, picture.getBounds());

        g.drawImage (picture, getLocalBounds().toFloat());
    }

    juce::OpenGLContext* context = nullptr;
    std::unique_ptr<OffScreenRenderer> targets[2];
    std::unique_ptr<QuadRenderer> quad;
    std::unique_ptr<BlurShader> blur;
    std::unique_ptr<DebugShader> show;
    GLuint source = 0;

    // Guards frame_ms, which the GL render thread appends to while the message thread reads and
    // clears it.
    std::mutex times_lock;
    std::vector<double> frame_ms;
};

struct Window
{
    Window (bool opengl, float scale)
        : processor (! opengl)
    {
        editor->setSize (editor_w, editor_h);
        layout = std::make_unique<OGL_Layout> (editor.get(), LayoutMargins {});
        layout->id = "ogl_master";
        child = std::make_unique<BlurChainChild> (editor.get());
        layout->addAndMakeVisible (*child);
        editor->addAndMakeVisible (*layout);
        layout->setBounds (editor->getLocalBounds());

        // As a host shows an editor: inside its own window, scaled by its content scale.
        editor->setScaleFactor (scale);
        host_window.addAndMakeVisible (*editor);
        host_window.setBounds (juce::Rectangle<int> (0, 0, editor_w, editor_h) * scale);
        host_window.addToDesktop (0);
        host_window.setVisible (true);
    }

    // Takes things down from the inside out: the child while its layout still exists, then the
    // layout while the editor and the native window still exist. host_window is declared first and
    // so is destroyed last, after the editor it shows.
    ~Window()
    {
        child.reset();
        layout.reset();
        host_window.removeFromDesktop();
    }

    juce::Component host_window;
    test::SettingsProcessor processor;
    std::unique_ptr<PluginUi> editor = std::make_unique<PluginUi> (processor);
    std::unique_ptr<OGL_Layout> layout;
    std::unique_ptr<BlurChainChild> child;
};

struct Figures
{
    double mean = 0, p95 = 0;
    size_t n = 0;
};

// Takes its own copy because it sorts. An empty list returns zeros, which avoids dividing by zero.
Figures summarise (std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;

    std::sort (ms.begin(), ms.end());
    for (auto m : ms)
        f.mean += m;
    f.mean /= (double) ms.size();
    // Picks an element without interpolating: for 20 values, 0.95 * 19 = 18.05 is cut to index 18,
    // the second largest.
    f.p95 = ms[(size_t) (0.95 * (double) (ms.size() - 1))];
    f.n = ms.size();
    return f;
}

// Runs three phases on one window: a warm-up whose frames are thrown away, four seconds of
// continuous repainting, and ten idle seconds in which frames are only counted.
void gl_path (float scale)
{
    Window window (true, scale);
    auto& child = *window.child;

    test::pump_until (
        [&] {
        // Asks for a frame at each poll, since continuous repainting is not switched on yet. The
        // wait ends at five frames or after 20 seconds.
        window.layout->context.triggerRepaint();
        const std::lock_guard<std::mutex> lock (child.times_lock);
        return child.frame_ms.size() >= 5;
        },
        20000);

    {
        const std::lock_guard<std::mutex> lock (child.times_lock);
        child.frame_ms.clear();
    }

    window.layout->context.setContinuousRepainting (true);
    test::pump_messages (4000);
    window.layout->context.setContinuousRepainting (false);

    // Copies the list under the lock and works on the copy, so the render thread is not held up by
    // the sorting and printing.
    std::vector<double> times;
    {
        const std::lock_guard<std::mutex> lock (child.times_lock);
        times = child.frame_ms;
    }

    const auto f = summarise (times);
    std::printf ("GL path, scale %.0f%%, %dx%d physical: mean %.2f ms, p95 %.2f ms per frame over %zu frames\n", scale * 100.0,
                 child.viewport_w, child.viewport_h, f.mean, f.p95, f.n);

    // Idle: nothing asks for a frame but the layout's own timer.
    {
        const std::lock_guard<std::mutex> lock (child.times_lock);
        child.frame_ms.clear();
    }
    test::pump_messages (10000);
    // Declared after window, so it is released first; the child that owns the mutex is never
    // destroyed while it is locked.
    const std::lock_guard<std::mutex> lock (child.times_lock);
    std::printf ("GL path, scale %.0f%%: %zu frames rendered in 10 s idle\n", scale * 100.0, child.frame_ms.size());
}

void software_paint (float scale)
{
    Window window (false, scale);
    test::pump_messages (300);

    const int w = juce::roundToInt (editor_w * scale), h = juce::roundToInt (editor_h * scale);
    juce::Image image (juce::Image::ARGB, w, h, true);

    std::vector<double> times;
    for (int i = 0; i < 20; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::Graphics g (image);
        // Paints from the host window down, so the editor's scale factor takes effect as it does
        // on screen. Painting the editor directly would leave its own transform out.
        window.host_window.paintEntireComponent (g, true);
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }

    const auto f = summarise (times);
    std::printf ("Software paint, scale %.0f%%, %dx%d: mean %.2f ms, p95 %.2f ms per paint over %zu paints\n", scale * 100.0, w,
                 h, f.mean, f.p95, f.n);
}

} // namespace
} // namespace tessaron

// The order matters: JUCE must be running before any component exists, and the log and colours are
// set up before the first editor is built. Returns 1, before opening a window, when the display
// has no OpenGL.
int main()
{
    juce::ScopedJuceInitialiser_GUI juce_running;
    // Log lines go to a file of the run, not to the user's data folder.
    const auto log_file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessaron_ui_bench_log.txt");
    tessaron::TheLog log (log_file, "tessaron_ui_bench");

    const juce::String colours ("panel_back_clr = 0xff202428\ninvisible = 0x00000000\n");
    juce::MemoryInputStream in (colours.toRawUTF8(), colours.getNumBytesAsUTF8(), true);
    tessaron::ColourRegistry::parse_colours (in);

    if (! tessaron::display_offers_opengl())
    {
        std::printf ("the display offers no OpenGL\n");
        return 1;
    }

    for (const float scale : { 1.0f, 2.0f })
    {
        tessaron::gl_path (scale);
        tessaron::software_paint (scale);
    }

    return 0;
}
