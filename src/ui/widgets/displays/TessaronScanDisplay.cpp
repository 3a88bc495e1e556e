#include "ui/widgets/displays/TessaronScanDisplay.h"

#include "modulation/ScanVisuData.h"
#include "ui/widgets/displays/VisualizerSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tessaron
{

TessaronScanDisplay::DotLook TessaronScanDisplay::look_for_width (float device_width, DotColours colours, float thickness,
                                                                  float shape, float bloom)
{
    const float scale = juce::jmax (1.0f, device_width) / gl_target_width;
    DotLook look;
    look.colours = colours;
    look.diameter = juce::jmax (1.0f, thickness * scale);
    look.shape = juce::jmax (0.001f, shape);
    look.bloom = juce::jmax (0.0f, bloom);
    look.glow_sigma = juce::jmax (0.5f, gl_glow_sigma * scale);
    return look;
}

TessaronScanDisplay::DoubleBuffer::DoubleBuffer (int w, int h, const DotLook& dot_look, int count, float pixels)
    : pixel_scale (pixels),
      look (dot_look),
      dot_count (juce::jmax (1, count))
{
    for (auto& image : images)
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
}

const juce::Array<juce::Image>& TessaronScanDisplay::DoubleBuffer::dot_images() const
{
    std::call_once (dots_made, [this] { make_dots(); });
    return dots;
}

const TessaronScanDisplay::PlacedDots& TessaronScanDisplay::DoubleBuffer::placed_dots() const
{
    std::call_once (dots_made, [this] { make_dots(); });
    return placed;
}

void TessaronScanDisplay::DoubleBuffer::make_dots() const
{
    // Dot k of the intensity steps: its centre colour runs from the silent colour to the centre
    // colour by t = (k / count)^1.5, and it goes over to the outside colour towards its rim along
    // the point shader's fall-off d^shape (d = 0 at the centre, 1 at the rim); the whole dot is
    // drawn at opacity t.
    const float radius = look.diameter / 2.0f;
    const int half = (int) std::ceil (radius);
    const int s = 2 * half + 1;
    const int steps = dot_count;

    for (int k = 0; k < steps; ++k)
    {
        const float t = scan_dot_opacity (k, steps);
        const auto centre = scan_dot_colour (look.colours.centre, look.colours.silent, k, steps);
        juce::Image dot (juce::Image::ARGB, s, s, true);

        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
            {
                const float d = std::hypot ((float) (x - half), (float) (y - half)) / radius;
                if (d < 1.0f && t > 0.0f)
                {
                    const auto c = centre.interpolatedWith (look.colours.outside, std::pow (d, look.shape));
                    dot.setPixelAt (x, y, c.withMultipliedAlpha (t));
                }
            }

        dots.add (dot);
    }

    placed = PlacedDots (dots);
}

TessaronScanDisplay::PlacedDots::PlacedDots (const juce::Array<juce::Image>& dots)
    : size (dots.isEmpty() ? 0 : dots.getReference (0).getHeight()),
      count (dots.size())
{
    // Each offset is the dot resampled bilinearly at that sub-pixel shift, as the framework
    // draws a translated image, but straight from the pixels: the framework's general
    // transformed fill took most of a resize's time at a high content scale, for 64 shifts of
    // every dot.
    const int n = size + 1;
    std::vector<float> source ((size_t) (n * n * 4));

    for (const auto& dot : dots)
    {
        // The dot's premultiplied channels in a frame one pixel wider and taller (a clear edge).
        std::fill (source.begin(), source.end(), 0.0f);
        {
            const juce::Image::BitmapData in (dot, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < juce::jmin (size, dot.getHeight()); ++y)
                for (int x = 0; x < juce::jmin (size, dot.getWidth()); ++x)
                {
                    const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (x, y));
                    float* q = &source[(size_t) ((y * n + x) * 4)];
                    q[0] = p->getAlpha(), q[1] = p->getRed(), q[2] = p->getGreen(), q[3] = p->getBlue();
                }
        }

        const auto at = [&] (int x, int y, int c) { return x < 0 || y < 0 ? 0.0f : source[(size_t) ((y * n + x) * 4 + c)]; };

        for (int fy = 0; fy < phases; ++fy)
            for (int fx = 0; fx < phases; ++fx)
            {
                const float dx = (float) fx / (float) phases, dy = (float) fy / (float) phases;
                const float w00 = (1.0f - dx) * (1.0f - dy), w10 = dx * (1.0f - dy), w01 = (1.0f - dx) * dy, w11 = dx * dy;
                juce::Image shifted (juce::Image::ARGB, n, n, true);
                {
                    juce::Image::BitmapData out (shifted, juce::Image::BitmapData::writeOnly);
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < n; ++x)
                        {
                            float v[4];
                            for (int c = 0; c < 4; ++c)
                                v[c] = w00 * at (x, y, c) + w10 * at (x - 1, y, c) + w01 * at (x, y - 1, c)
                                     + w11 * at (x - 1, y - 1, c);
                            const auto byte = [] (float f) { return (juce::uint8) juce::jlimit (0, 255, (int) (f + 0.5f)); };
                            const auto a = byte (v[0]);
                            // Premultiplied: no channel above the alpha.
                            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))
                                ->setARGB (a, juce::jmin (a, byte (v[1])), juce::jmin (a, byte (v[2])),
                                           juce::jmin (a, byte (v[3])));
                        }
                }
                images.add (shifted);
            }
    }
}

void TessaronScanDisplay::add_glow (juce::Image& image, const DotLook& look)
{
    const int full_w = image.getWidth(), full_h = image.getHeight();
    if (full_w < 1 || full_h < 1)
        return;

    const float sigma = juce::jmax (0.5f, look.glow_sigma);
    const int reach = juce::jmax (1, (int) std::ceil (3.0f * sigma));

    // Only the trails and the glow's reach around them change: the work is bounded by what
    // the trails cover, not by the display's size. Outside that box everything stays clear.
    juce::Rectangle<int> lit;
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int x0 = full_w, x1 = -1, y0 = full_h, y1 = -1;
        for (int y = 0; y < full_h; ++y)
            for (int x = 0; x < full_w; ++x)
                if (data.getPixelPointer (x, y)[3] != 0)
                {
                    x0 = juce::jmin (x0, x);
                    x1 = juce::jmax (x1, x);
                    y0 = juce::jmin (y0, y);
                    y1 = y;
                }
        if (x1 < 0)
            return;
        lit =
            juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1).expanded (reach).getIntersection (image.getBounds());
    }

    const int left = lit.getX(), top = lit.getY(), w = lit.getWidth(), h = lit.getHeight();

    // The stamped coverage, and the alpha the OpenGL target sums from the same sprites (taken
    // back from the coverage that drawing them over each other left: -ln (1 - coverage)); each
    // is blurred by a Gaussian as the OpenGL passes blur the target's colour and alpha.
    const size_t n = (size_t) (w * h);
    // The colour is the stamped pixels' premultiplied red, green and blue.
    std::vector<float> cover (n), summed (n), across (n), glow_alpha (n);
    std::vector<float> colour[3] { std::vector<float> (n), std::vector<float> (n), std::vector<float> (n) };
    std::vector<float> glow_colour[3] { std::vector<float> (n), std::vector<float> (n), std::vector<float> (n) };
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto i = (size_t) (y * w + x);
                const auto* p = data.getPixelPointer (left + x, top + y); // premultiplied, in the order of PixelARGB
                const auto argb = reinterpret_cast<const juce::PixelARGB*> (p);
                const float c = juce::jmin ((float) argb->getAlpha() / 255.0f, 0.999f);
                cover[i] = c;
                summed[i] = c > 0.0f ? juce::jmin (1.0f, -std::log (1.0f - c)) : 0.0f;
                colour[0][i] = (float) argb->getRed() / 255.0f;
                colour[1][i] = (float) argb->getGreen() / 255.0f;
                colour[2][i] = (float) argb->getBlue() / 255.0f;
            }
    }

    std::vector<float> kernel ((size_t) (2 * reach + 1));
    float sum = 0.0f;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[(size_t) (i + reach)] = std::exp (-(float) (i * i) / (2.0f * sigma * sigma));
    for (auto& k : kernel)
        k /= sum;

    // Past the box's edges lie only zeros (or the image's end), so the sums stop there.
    const auto blur = [&] (const std::vector<float>& from, std::vector<float>& to) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float v = 0.0f;
                for (int i = juce::jmax (-reach, -x); i <= juce::jmin (reach, w - 1 - x); ++i)
                    v += kernel[(size_t) (i + reach)] * from[(size_t) (y * w + x + i)];
                across[(size_t) (y * w + x)] = v;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float v = 0.0f;
                for (int i = juce::jmax (-reach, -y); i <= juce::jmin (reach, h - 1 - y); ++i)
                    v += kernel[(size_t) (i + reach)] * across[(size_t) ((y + i) * w + x)];
                to[(size_t) (y * w + x)] = v;
            }
    };
    for (int ch = 0; ch < 3; ++ch)
        blur (colour[ch], glow_colour[ch]);
    blur (summed, glow_alpha);

    // As the OpenGL picture composes: alpha the summed alpha plus the glow's by the bloom weight,
    // colour the sharp trail's plus the glow's by the same weight, its hue kept where the sum
    // passes full brightness; the colour is blended over the wavetable by that alpha.
    juce::Image::BitmapData data (image, left, top, w, h, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) (y * w + x);
            const float a = juce::jmin (1.0f, summed[i] + look.bloom * glow_alpha[i]);
            float rgb[3];
            for (int ch = 0; ch < 3; ++ch)
                rgb[ch] = colour[ch][i] + look.bloom * glow_colour[ch][i];
            const float brightest = juce::jmax (rgb[0], rgb[1], rgb[2]);
            const float limit = brightest > 1.0f ? 1.0f / brightest : 1.0f;
            data.setPixelColour (x, y,
                                 a > 0.0f ? juce::Colour::fromFloatRGBA (rgb[0] * limit, rgb[1] * limit, rgb[2] * limit, a)
                                          : juce::Colours::transparentBlack);
        }
}

//==============================================================================
TessaronScanDisplay::TessaronScanDisplay (PluginUi* editor_ui)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      juce::Thread ("NonOGLScanlineRenderer")
{
    centre_colour.resolve();
    outside_colour.resolve();
    silent_colour.resolve();
    gl_active = [this] { return opengl_active_above (*this); };
    setInterceptsMouseClicks (false, false);
    rebuild_buffer();
    // Also how soon a sleeping drawing thread hears of a voice.
    startTimer (SharedTicker::period_ms);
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
    return juce::jlimit (1.0f, 8.0f,
                         juce::Component::getApproximateScaleFactorForComponent (&c)
                             * juce::Desktop::getInstance().getGlobalScaleFactor());
}
} // namespace

void TessaronScanDisplay::rebuild_buffer()
{
    // The images hold device pixels, so a scaled editor does not enlarge them.
    const float pixels = device_scale_of (*this);
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * pixels));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * pixels));
    auto made = std::make_shared<DoubleBuffer> (w, h, look_for_width ((float) w, dot_colours(), thickness, shape, bloom),
                                                dot_count, pixels);
    std::atomic_store (&buffer, std::move (made));
}

void TessaronScanDisplay::draw_lines (juce::Image& image, const ScanVisuData& data, const PlacedDots& dots)
{
    const int w = image.getWidth(), h = image.getHeight();
    if (dots.count < 1 || w < 1 || h < 1 || image.getFormat() != juce::Image::ARGB)
        return;

    const int s = dots.size;
    const int active = juce::jmin (data.stack_size(), ScanVisuData::voice_count);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    if (pixels.pixelStride != (int) sizeof (juce::PixelARGB))
        return;

    for (int i = 0; i < active; ++i)
    {
        // A voice that ended meanwhile leaves -1 behind.
        const int n = data.stack_entry (i);
        if (! ScanVisuData::is_voice (n))
            continue;

        const int d = scan_dot_step (data.get_level (n), dots.count);
        const int k = juce::jmin (data.point_count (n), ScanVisuData::length);
        if (k < 1 || d < 0 || d >= dots.count)
            continue;

        for (int j = 0; j < k; ++j)
        {
            const auto m = data.get_point (n, j);
            // Placed to the eighth of a pixel, as the OpenGL target's points are placed to the
            // sub-pixel before it is scaled to the display: a trail between two pixel columns
            // covers both.
            const float x = (float) (m & 0xffffu) / 65535.0f * (float) w - (float) s / 2.0f;
            const float y = (1.0f - (float) (m >> 16) / 65535.0f) * (float) h - (float) s / 2.0f;
            const int qx = (int) std::lround (x * (float) PlacedDots::phases);
            const int qy = (int) std::lround (y * (float) PlacedDots::phases);
            const int left = qx >= 0 ? qx / PlacedDots::phases : -((-qx + PlacedDots::phases - 1) / PlacedDots::phases);
            const int top = qy >= 0 ? qy / PlacedDots::phases : -((-qy + PlacedDots::phases - 1) / PlacedDots::phases);
            const auto& sprite = dots.at (d, qx - left * PlacedDots::phases, qy - top * PlacedDots::phases);

            const juce::Image::BitmapData from (sprite, juce::Image::BitmapData::readOnly);
            const int x0 = juce::jmax (0, -left), x1 = juce::jmin (sprite.getWidth(), w - left);
            for (int sy = juce::jmax (0, -top); sy < juce::jmin (sprite.getHeight(), h - top); ++sy)
            {
                const auto* src = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (sy));
                auto* dst = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (top + sy));
                for (int sx = x0; sx < x1; ++sx)
                    if (src[sx].getAlpha() != 0)
                        dst[left + sx].blend (src[sx]);
            }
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
        // A paint that claimed this image before the last flip may still be reading it, even
        // when the shown index says the front was shown: after two flips without a paint it is
        // the front's again from an older frame. The claim is looked at after the flip.
        if (painting_index.load() == b)
        {
            sleep (1);
            continue;
        }
        auto& back = current->images[b];
        const auto data = get_source();

        if (data != nullptr && data->stack_size() > 0)
        {
            back.clear (back.getBounds());
            draw_lines (back, *data, current->placed_dots());
            if (current->look.bloom > 0.0f)
                add_glow (back, current->look);
            current->blank[b] = false;
            front_index = 1 - f;
            ++frames_drawn;
            triggerAsyncUpdate();
        }
        else if (! current->blank[b] || ! current->blank[f])
        {
            // The shown image may hold the last voice's trail while the other is already blank
            // (a voice gone after one frame): it is swapped out too.
            back.clear (back.getBounds());
            front_index = 1 - f;
            current->blank[b] = true;
            ++frames_drawn;
            triggerAsyncUpdate();
        }

        // Both images blank and no voice sounding: nothing changes until one sounds, which the
        // message thread's tick sees (the audio thread may not signal). Sleep until it says so.
        if ((data == nullptr || data->stack_size() == 0) && current->blank[0] && current->blank[1])
        {
            sleeping = true;
            wait (-1);
            sleeping = false;
        }
        else
        {
            wait (frame_interval_ms);
        }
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

    if (g.isClipEmpty())
    {
        painting_index = -1;
        shown_index = i;
        return;
    }

    {
        const auto& front = current->images[i];
        if (shown.getWidth() != front.getWidth() || shown.getHeight() != front.getHeight())
            shown = juce::Image (juce::Image::ARGB, front.getWidth(), front.getHeight(), false);
        // Read without telling the image's listeners: the drawing thread writes it.
        const juce::Image::BitmapData from (front, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (shown, juce::Image::BitmapData::writeOnly);
        const auto row = (size_t) juce::jmin (from.lineStride, to.lineStride);
        for (int y = 0; y < juce::jmin (from.height, to.height); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), row);
    }

    painting_index = -1;
    shown_index = i;
    g.drawImageTransformed (shown, juce::AffineTransform::scale (1.0f / current->pixel_scale));
    ++images_painted;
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

void TessaronScanDisplay::set_look (float new_thickness, float new_shape, float new_bloom)
{
    if (new_thickness == thickness && new_shape == shape && new_bloom == bloom)
        return;

    thickness = new_thickness;
    shape = new_shape;
    bloom = new_bloom;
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
    const bool should_run = SharedTicker::is_showing (*this) && ! (gl_active && gl_active());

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

    // A notify before the thread waits is kept, so a voice is never missed.
    if (sleeping.load())
        if (const auto data = get_source(); data != nullptr && data->stack_size() > 0)
            if (sleeping.exchange (false))
                notify();
}

} // namespace tessaron
