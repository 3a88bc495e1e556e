#include "ui/framework/kit/RadialBackground.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <system_error>
#include <vector>

namespace tessaron
{

namespace
{

juce::ColourGradient gradient_for (int width, int height, juce::Colour top, juce::Colour back)
{
    return { top, (float) width * 0.5f, 0.0f, back, (float) width * 0.5f, (float) height, true };
}

/** The renderer's radial gradient for one fill: the colour of a pixel is the table's entry at
    the rounded distance from the centre, in table steps, computed here in the order and the
    precisions the renderer computes it (its pixel generators for a plain and a scaled gradient),
    so that the index comes out the same in every pixel. */
struct RadialIndex
{
    /** False where the context's transform is not a plain scale, or the gradient has no length. */
    bool prepare (const juce::ColourGradient& gradient, float scale)
    {
        auto g = gradient;
        // The renderer's fill transform: its context's, moved by half a pixel.
        auto t = (scale == 1.0f ? juce::AffineTransform() : juce::AffineTransform::scale (scale)).translated (-0.5f, -0.5f);
        scaled = ! t.isOnlyTranslation();

        if (! scaled)
        {
            g.point1.applyTransform (t);
            g.point2.applyTransform (t);
            t = {};
        }

        juce::HeapBlock<juce::PixelARGB> table;
        const int count = g.createLookupTable (t, table);
        if (count <= 0)
            return false;
        colours.assign (table.get(), table.get() + count);
        entries = count - 1;

        gx1 = g.point1.x;
        gy1 = g.point1.y;
        const auto diff = g.point1 - g.point2;
        const float max_dist = diff.x * diff.x + diff.y * diff.y;
        max_distance = max_dist;
        if (! (max_distance > 0.0))
            return false;
        inv_scale = entries / std::sqrt (max_distance);

        if (scaled)
        {
            inverse = t.inverted();
            if (inverse.mat01 != 0.0f || inverse.mat10 != 0.0f)
                return false;
        }

        find_thresholds();
        return true;
    }

    int index_of (double distance_squared) const
    {
        if (distance_squared >= max_distance)
            return entries;
        return juce::jmin (entries, juce::roundToInt (std::sqrt (distance_squared) * inv_scale));
    }

    /** The x part of every pixel's squared distance along a row (kept from the row before where
        it is the same), and the row's y part. */
    void row (int y, std::vector<double>& x_parts, double& y_part)
    {
        const int width = (int) x_parts.size();

        if (! scaled)
        {
            if (! columns_made)
                for (int px = 0; px < width; ++px)
                {
                    auto x = px - gx1;
                    x *= x;
                    x_parts[(size_t) px] = x;
                }
            columns_made = true;

            auto dy = y - gy1;
            dy *= dy;
            y_part = dy;
            return;
        }

        const auto float_y = (float) y;
        const double line_m01 = inverse.mat01 * float_y + inverse.mat02 - gx1;
        const double line_m11 = inverse.mat11 * float_y + inverse.mat12 - gy1;

        if (! columns_made || line_m01 != columns_m01)
        {
            const double m00 = inverse.mat00;
            for (int px = 0; px < width; ++px)
            {
                double x = px;
                x = m00 * x + line_m01;
                x *= x;
                x_parts[(size_t) px] = x;
            }
            columns_made = true;
            columns_m01 = line_m01;
        }

        // The renderer's y term, m10 * x + line_m11, with m10 zero: the row's own value.
        y_part = line_m11 * line_m11;
    }

    /** For each index k, the least squared distance whose index is at least k: the index only
        grows with the distance, so it is found by halving the range of doubles between 0 and
        the gradient's end. */
    void find_thresholds()
    {
        thresholds.assign ((size_t) entries + 1, 0.0);
        std::uint64_t end_bits = 0;
        std::memcpy (&end_bits, &max_distance, sizeof end_bits);

        const auto value_of = [] (std::uint64_t bits) {
            double d = 0.0;
            std::memcpy (&d, &bits, sizeof d);
            return d;
        };

        for (int k = 1; k <= entries; ++k)
        {
            std::uint64_t low = 0, high = end_bits;
            while (high - low > 1)
            {
                const auto middle = low + (high - low) / 2;
                if (index_of (value_of (middle)) >= k)
                    high = middle;
                else
                    low = middle;
            }
            thresholds[(size_t) k] = value_of (high);
        }
    }

    std::vector<juce::PixelARGB> colours;
    std::vector<double> thresholds;
    int entries = 0;
    bool scaled = false;
    double gx1 = 0.0, gy1 = 0.0, max_distance = 0.0, inv_scale = 0.0;
    juce::AffineTransform inverse;
    bool columns_made = false;
    double columns_m01 = 0.0;
};

} // namespace

void RadialBackground::fill_directly (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour back)
{
    g.setGradientFill (gradient_for (width, height, top, back));
    g.fillAll();
}

juce::Image RadialBackground::make_picture (int width, int height, float scale, juce::Colour top, juce::Colour back,
                                            const juce::Image& storage)
{
    if (width <= 0 || height <= 0 || ! (scale > 0.0f))
        return {};

    const auto device = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height)
                            .transformedBy (juce::AffineTransform::scale (scale))
                            .getSmallestIntegerContainer();
    const auto area = juce::Rectangle<int> (device.getRight(), device.getBottom());
    const bool fits = storage.isValid() && storage.getFormat() == juce::Image::RGB && storage.getBounds().contains (area);
    juce::Image image = fits ? (storage.getBounds() == area ? storage : storage.getClippedImage (area))
                             : juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    RadialIndex index;
    if (! index.prepare (gradient_for (width, height, top, back), scale))
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        fill_directly (g, width, height, top, back);
        return image;
    }

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    jassert (pixels.pixelStride == (int) sizeof (juce::PixelRGB));
    const int width_px = image.getWidth();
    std::vector<double> x_parts ((size_t) width_px);
    double y_part = 0.0;
    const auto& limits = index.thresholds;
    const int last = index.entries;

    std::vector<juce::PixelRGB> colours (index.colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i].set (index.colours[i]);

    // Walked outward from the row's nearest pixel to the centre, where the distance only grows,
    // so the index only steps up. The x part is the same in every row: the nearest is too.
    index.row (0, x_parts, y_part);
    const auto nearest = (int) (std::min_element (x_parts.begin(), x_parts.end()) - x_parts.begin());

    const auto walk = [&] (juce::PixelRGB* line, int from, int to, int step) {
        int k = index.index_of (x_parts[(size_t) from] + y_part);
        for (int px = from; px != to; px += step)
        {
            // The renderer's order: the x part squared, then the y part added.
            auto d = x_parts[(size_t) px];
            d += y_part;
            while (k < last && d >= limits[(size_t) k + 1])
                ++k;
            line[px] = colours[(size_t) k];
        }
    };

    for (int y = 0; y < image.getHeight(); ++y)
    {
        index.row (y, x_parts, y_part);
        auto* line = reinterpret_cast<juce::PixelRGB*> (pixels.getLinePointer (y));
        walk (line, nearest, width_px, 1);
        if (nearest > 0)
            walk (line, nearest - 1, -1, -1);
    }

    return image;
}

namespace
{
// Room on each side of new storage: a few steps of the corner grip at content scale 2.
constexpr int storage_room = 256;
// How long the storage of the picture before is kept once no new size came.
constexpr juce::uint32 spare_kept_ms = 2000;
} // namespace

RadialBackground::Picture RadialBackground::make_in (const Made& made, juce::Image storage)
{
    const auto device = juce::Rectangle<float> (0.0f, 0.0f, (float) made.width, (float) made.height)
                            .transformedBy (juce::AffineTransform::scale (made.scale))
                            .getSmallestIntegerContainer();
    if (! storage.isValid() || storage.getWidth() < device.getRight() || storage.getHeight() < device.getBottom())
    {
        const auto room = [] (int n) { return (n + storage_room - 1) / storage_room * storage_room; };
        storage = juce::Image (juce::Image::RGB, room (device.getRight()), room (device.getBottom()), false);
    }
    auto area = make_picture (made.width, made.height, made.scale, made.top, made.back, storage);
    return { std::move (storage), std::move (area) };
}

void RadialBackground::keep (Picture made, const Made& what)
{
    if (picture.storage.isValid() && picture.storage != made.storage)
    {
        spare = std::move (picture.storage);
        spare_since = juce::Time::getMillisecondCounter();
    }
    picture = std::move (made);
    picture_made = what;
}

RadialBackground::~RadialBackground()
{
    if (making.valid())
        making.wait();
}

void RadialBackground::prepare (int width, int height, float scale, juce::Colour top, juce::Colour back)
{
    const Made wanted { width, height, scale, top, back };
    if (width <= 0 || height <= 0 || ! (scale > 0.0f) || ! top.isOpaque() || ! back.isOpaque()
        || (picture.area.isValid() && picture_made == wanted) || (making.valid() && making_made == wanted))
        return;

    // One picture is made at a time: one for a size the paint never reached is waited for here,
    // and its storage is the next one's.
    auto storage = std::move (spare);
    if (making.valid())
    {
        auto unused = making.get();
        storage = std::move (unused.storage);
    }
    try
    {
        making = std::async (std::launch::async, [wanted, storage] { return make_in (wanted, storage); });
        making_made = wanted;
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the paint makes the picture itself.
        making = {};
        spare = std::move (storage);
    }
}

void RadialBackground::paint (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour back)
{
    auto& context = g.getInternalContext();
    const float scale = context.getPhysicalPixelScaleFactor();

    if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) == nullptr || ! top.isOpaque() || ! back.isOpaque()
        || width <= 0 || height <= 0)
    {
        fill_directly (g, width, height, top, back);
        return;
    }

    const Made wanted { width, height, scale, top, back };
    if (! picture.area.isValid() || picture_made != wanted)
    {
        if (making.valid() && making_made == wanted)
            keep (making.get(), wanted);
        else if (making.valid())
            keep (make_in (wanted, {}), wanted);
        else
            keep (make_in (wanted, std::move (spare)), wanted);
    }
    else if (spare.isValid() && ! making.valid() && juce::Time::getMillisecondCounter() - spare_since > spare_kept_ms)
    {
        spare = {};
    }

    // Drawn at its own pixels: the transform back to physical pixels leaves a plain copy.
    const juce::Graphics::ScopedSaveState state (g);
    g.setColour (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture.area, juce::AffineTransform::scale (1.0f / scale));
}

} // namespace tessaron
