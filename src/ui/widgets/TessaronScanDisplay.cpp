#include "ui/widgets/TessaronScanDisplay.h"

#include "modulation/ScanVisuData.h"
#include "ui/widgets/VisualizerSupport.h"

#include <cmath>

namespace tessaron
{

TessaronScanDisplay::DoubleBuffer::DoubleBuffer (int w, int h, float scale, int count, juce::Colour centre,
                                                 juce::Colour outside, juce::Colour silent, float pixels)
    : pixel_scale (pixels)
{
    for (auto& image : images)
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);

    int s = juce::roundToInt ((float) h * scale);
    if (s < 2)
        s = 1;

    for (int k = 0; k < count; ++k)
    {
        const float t = std::pow ((float) k / (float) count, 1.5f);
        const auto c = silent.interpolatedWith (centre, t);
        juce::ColourGradient gradient (c, (float) s / 2.0f, (float) s / 2.0f, outside, 0.0f, (float) s / 2.0f, true);
        gradient.multiplyOpacity (t);

        juce::Image dot (juce::Image::ARGB, s, s, true);
        juce::Graphics g (dot);
        g.setGradientFill (gradient);
        g.fillEllipse (0.0f, 0.0f, (float) s, (float) s);
        dots.add (dot);
    }
}

//==============================================================================
TessaronScanDisplay::TessaronScanDisplay (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {}), juce::Thread ("NonOGLScanlineRenderer")
{
    centre_colour.resolve();
    outside_colour.resolve();
    silent_colour.resolve();
    gl_active = [this] { return opengl_active_above (*this); };
    setInterceptsMouseClicks (false, false);
    rebuild_buffer();
    startTimer (100);
}

TessaronScanDisplay::~TessaronScanDisplay()
{
    running = false;
    stop_drawing_thread();
    Receiver::disconnect();
    std::atomic_store (&buffer, std::shared_ptr<DoubleBuffer>());
    set_source ({});
    stopTimer();
    cancelPendingUpdate();
}

void TessaronScanDisplay::set_source (std::shared_ptr<ScanVisuData> data)
{
    // The voices write their trails only while a display holds them.
    if (data != nullptr)
        data->watch();
    if (auto old = std::atomic_exchange (&source, std::move (data)))
        old->unwatch();
}

namespace
{
/** The device pixels per unit the component is shown at (the host's content scale and the
    desktop's), kept between 1 and 8. */
float device_scale_of (const juce::Component& c)
{
    return juce::jlimit (1.0f, 8.0f, juce::Component::getApproximateScaleFactorForComponent (&c)
                                         * juce::Desktop::getInstance().getGlobalScaleFactor());
}
} // namespace

void TessaronScanDisplay::rebuild_buffer()
{
    // The images hold device pixels, so a scaled editor does not enlarge them.
    const float pixels = device_scale_of (*this);
    auto made = std::make_shared<DoubleBuffer> (juce::jmax (1, juce::roundToInt ((float) getWidth() * pixels)),
                                                juce::jmax (1, juce::roundToInt ((float) getHeight() * pixels)), dot_scale,
                                                dot_count, centre_colour.colour(), outside_colour.colour(),
                                                silent_colour.colour(), pixels);
    std::atomic_store (&buffer, std::move (made));
}

void TessaronScanDisplay::draw_lines (juce::Graphics& g, const ScanVisuData& data, int w, int h,
                                      const juce::Array<juce::Image>& dots, int count)
{
    const int s = dots.isEmpty() ? 0 : dots.getReference (0).getHeight();
    const int active = juce::jmin (data.stack_size(), ScanVisuData::voice_count);

    for (int i = 0; i < active; ++i)
    {
        // A voice that ended meanwhile leaves -1 behind.
        const int n = data.stack_entry (i);
        if (! ScanVisuData::is_voice (n))
            continue;

        const int d = juce::roundToInt ((float) (count - 1) * juce::jlimit (0.0f, 1.0f, data.get_level (n)));
        const int k = juce::jmin (data.point_count (n), ScanVisuData::length);
        if (k < 1 || d < 0 || d >= dots.size())
            continue;

        const auto& dot = dots.getReference (d);
        for (int j = 0; j < k; ++j)
        {
            const auto m = data.get_point (n, j);
            const int x = (int) ((float) (m & 0xffffu) / 65535.0f * (float) w - (float) s / 2.0f);
            const int y = (int) ((1.0f - (float) (m >> 16) / 65535.0f) * (float) h - (float) s / 2.0f);
            if (! g.isClipEmpty())
                g.drawImageAt (dot, x, y);
        }
    }
}

void TessaronScanDisplay::run()
{
    while (! threadShouldExit())
    {
        for (int waited = 0; shown_index.load() != front_index.load();)
        {
            if (threadShouldExit() || ! running.load())
                return;
            sleep (1);
            ++waited;
            if (waited == 40)
                triggerAsyncUpdate();
            // Past 100 ms the newest image is drawn over without being shown, unless a paint
            // is still reading the image that would be drawn into.
            if (waited >= 100 && painting_index.load() != 1 - front_index.load())
                break;
        }

        auto current = get_buffer();
        if (current == nullptr)
        {
            sleep (1);
            continue;
        }

        const int f = front_index.load();
        const int b = f != 1 ? 1 : 0;
        auto& back = current->images[b];
        const auto data = get_source();

        if (data != nullptr && data->stack_size() > 0)
        {
            back.clear (back.getBounds());
            {
                juce::Graphics g (back);
                draw_lines (g, *data, back.getWidth(), back.getHeight(), current->dots, current->dots.size());
            }
            current->blank[b] = false;
            front_index = 1 - f;
            ++frames_drawn;
            triggerAsyncUpdate();
        }
        else if (! current->blank[b])
        {
            back.clear (back.getBounds());
            front_index = 1 - f;
            current->blank[b] = true;
            ++frames_drawn;
            triggerAsyncUpdate();
        }

        wait (frame_interval_ms);
    }
}

void TessaronScanDisplay::handleAsyncUpdate()
{
    if (running.load())
        repaint();
}

void TessaronScanDisplay::paint (juce::Graphics& g)
{
    auto current = get_buffer();
    if (current != nullptr && std::abs (current->pixel_scale - device_scale_of (*this)) > 0.01f)
    {
        // Shown at another scale now: the next frames are drawn for it.
        rebuild_buffer();
        current = get_buffer();
    }

    if (! running.load() || current == nullptr)
        return;

    // Claim the front image, then check that it is still the front: the drawing thread flips
    // before it looks at the claim, so either it sees the claim or this sees the flip.
    int i = front_index.load();
    painting_index = i;
    for (int now = front_index.load(); now != i; now = front_index.load())
    {
        i = now;
        painting_index = i;
    }

    if (! g.isClipEmpty())
    {
        g.drawImageTransformed (current->images[i], juce::AffineTransform::scale (1.0f / current->pixel_scale));
        ++images_painted;
    }

    painting_index = -1;
    shown_index = i;
}

void TessaronScanDisplay::resized()
{
    rebuild_buffer();
}

void TessaronScanDisplay::on_colours_changed()
{
    centre_colour.resolve();
    outside_colour.resolve();
    silent_colour.resolve();
    rebuild_buffer();
}

void TessaronScanDisplay::stop_drawing_thread()
{
    // Never by force: a thread killed inside a drawing call can leave the allocator's or the
    // graphics code's locks held. The longest wait is the frame in progress.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void TessaronScanDisplay::timerCallback()
{
    const bool should_run = isShowing() && ! (gl_active && gl_active());

    if (running.load() && ! should_run && isThreadRunning())
    {
        running = false;
        stop_drawing_thread();
    }

    if (! running.load() && should_run && ! isThreadRunning())
    {
        shown_index = 0;
        front_index = 0;
        if (auto current = get_buffer())
        {
            for (int i = 0; i < 2; ++i)
            {
                current->images[i].clear (current->images[i].getBounds());
                current->blank[i] = true;
            }
        }
        running = true;
        startThread();
    }
}

} // namespace tessaron
