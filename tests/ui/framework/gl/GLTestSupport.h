#pragma once

#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tessaron::test
{

/** A log file of the test's own: while it lives, every log line of the process goes there. */
struct GLLogCapture
{
    GLLogCapture();
    ~GLLogCapture();

    /** Everything written so far, queued lines from other threads included. */
    juce::String text();
    int count (const juce::String& fragment);
    /** Index of the first occurrence after `from`, -1 when absent. */
    int find (const juce::String& fragment, int from = 0);

    TempFolder folder;
    std::unique_ptr<TheLog> logger;
};

/** A small window on the (virtual) display with an OpenGL 3.2 core context attached, for running
    GL code on the context's thread. */
class GLTestContext : private juce::OpenGLRenderer
{
public:
    explicit GLTestContext (int width = 64, int height = 64);
    ~GLTestContext() override;

    /** True once the context was created. */
    bool ready() const { return created.load(); }

    /** Runs the function on the GL thread with the context current and waits for it. */
    void run (std::function<void()> function);

    juce::OpenGLContext context;

private:
    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    juce::Component window;
    std::atomic<bool> created { false };
};

/** RGBA bytes of the current read framebuffer, rows from the bottom. */
std::vector<uint8_t> read_rgba (int x, int y, int width, int height);

/** A 2D RGBA8 texture of the given bytes (rows from the bottom), nearest filtering. */
GLuint make_texture (int width, int height, const std::vector<uint8_t>& rgba);

/** The screen's pixels in the area (physical pixels), 0xffRRGGBB, rows from the top. */
std::vector<uint32_t> grab_screen (juce::Rectangle<int> area);

/** Pumps messages until the X server shows the desktop window of the component (mapped and
    viewable), so that what showing it brings (its exposures, its final place) has been sent to
    the window's connection; false when it is not shown within the time. */
bool wait_until_viewable (juce::Component& window, int timeout_ms);

/** Pumps messages until the context's thread has ended every frame asked of it before the call:
    a job queued there runs when the next frame starts, after the frame under way, and a second
    one after the frame that started with the first has painted. False when the thread did not
    get there within the time. */
bool wait_for_gl_frames (juce::OpenGLContext& context, int timeout_ms);
void save_png_argb (const juce::String& name, int width, int height, const std::vector<uint32_t>& argb);

/** The colour that most pixels of the 9 x 9 square about the centre have, in a grab of the given
    width: a probe that a thin frame or a letter does not move. */
inline juce::Colour prevailing_colour (const std::vector<uint32_t>& pixels, int width, juce::Point<int> centre)
{
    std::map<uint32_t, int> counts;
    for (int y = centre.y - 4; y <= centre.y + 4; ++y)
        for (int x = centre.x - 4; x <= centre.x + 4; ++x)
            ++counts[pixels[(size_t) (y * width + x)]];

    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;
    return juce::Colour (best->first);
}

/** Writes a read-back as a PNG artefact under the test-data root ("gl-artefacts/<name>.png"). */
void save_png (const juce::String& name, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace tessaron::test
