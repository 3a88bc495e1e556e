/*
 * Checks how embedded pictures are decoded, refused, shared and rescaled. Small PNG, JPEG and SVG
 * fixtures are made in memory; intact ones must decode silently, while cut, garbled or oversized
 * ones must give nothing and one log line each, counted through a LogCapture. Named resources then
 * go through ResourceImage and the image cache, where identical pixel data shows that a picture
 * was decoded once. The last tests cover ResizableImage, which keeps a source and a scaled copy
 * and rescales either in steps or in high quality.
 */
#include "ui/framework/kit/ResizableImage.h"
#include "ui/framework/kit/ResourceImage.h"

#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace resource_image_test
{
namespace
{

// A SingleChannel image stores alpha only, so for that format just the alpha of the colour
// survives.
juce::Image filled (juce::Image::PixelFormat format, int width, int height, juce::Colour colour)
{
    juce::Image image (format, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::MemoryBlock encoded (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    // A failed write is reported but does not stop the helper, which then returns whatever was
    // written.
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

juce::MemoryBlock test_png()
{
    // Half opaque, half transparent: an image with an alpha channel.
    auto image = filled (juce::Image::ARGB, 24, 16, juce::Colour (0xff2080c0));
    // Clears x from 12 to 23, so pixel (3, 3) reads back as the colour and (20, 3) as fully
    // transparent.
    image.clear ({ 12, 0, 12, 16 }, juce::Colours::transparentBlack);
    juce::PNGImageFormat png;
    return encoded (png, image);
}

juce::MemoryBlock test_jpeg()
{
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    // A single flat grey survives lossy compression almost unchanged, which lets the decoding test
    // allow only 3 levels around 128.
    return encoded (jpeg, filled (juce::Image::RGB, 32, 24, juce::Colour (0xff808080)));
}

juce::MemoryBlock test_svg()
{
    const char* text = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
                       R"(<rect x="0" y="0" width="20" height="10" fill="#ff0000"/></svg>)";
    // The length leaves out the terminating zero, so parsers get the bare text with its explicit
    // size.
    return juce::MemoryBlock (text, std::strlen (text));
}

// Copies at most the given number of bytes. A size beyond the data returns all of it, and 0 gives
// an empty block.
juce::MemoryBlock head (const juce::MemoryBlock& data, size_t size)
{
    return juce::MemoryBlock (data.getData(), std::min (size, data.getSize()));
}

/** The start of the data followed by bytes from a fixed pseudo-random sequence. */
juce::MemoryBlock garbage_after (const juce::MemoryBlock& data, size_t kept, size_t size)
{
    auto result = head (data, kept);
    // The fixed seed restarts the sequence in each call, so a failing case can be repeated with
    // the same bytes.
    juce::Random random (41);

    // Only ever lengthens the block: when the kept part already reaches size, it comes back
    // without garbage.
    while (result.getSize() < size)
    {
        const auto byte = (char) random.nextInt (256);
        result.append (&byte, 1);
    }

    return result;
}

TEST (ResourceImages, TestMadeBitmapsDecodeWithTheirFormatAndSize)
{
    test::LogCapture log;

    const auto png = test_png();
    const auto image = decode_binary_image (png.getData(), png.getSize(), "fixture");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 24, 16));
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff2080c0));
    EXPECT_EQ (image.getPixelAt (20, 3).getAlpha(), 0);

    const auto jpeg = test_jpeg();
    const auto photo = decode_binary_image (jpeg.getData(), jpeg.getSize(), "fixture");
    ASSERT_TRUE (photo.isValid());
    EXPECT_EQ (photo.getFormat(), juce::Image::RGB);
    EXPECT_EQ (photo.getBounds(), juce::Rectangle<int> (0, 0, 32, 24));
    EXPECT_NEAR (photo.getPixelAt (10, 10).getRed(), 128, 3);

    const auto svg = test_svg();
    const auto drawable = parse_binary_drawable (svg.getData(), svg.getSize(), "fixture");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getDrawableBounds().toNearestInt(), juce::Rectangle<int> (0, 0, 20, 10));

    // The drawable reader also takes bitmaps.
    EXPECT_NE (parse_binary_drawable (png.getData(), png.getSize(), "fixture"), nullptr);

    // Success must be silent. All the decodes above use the name "fixture", so one search covers
    // them.
    EXPECT_EQ (log.count_containing ("fixture"), 0);
}

// Even a picture that lacks only its last byte must be refused whole and not returned half
// decoded. Bitmaps and SVG go through different readers with different messages, which is what
// as_svg selects.
TEST (ResourceImages, DamagedBytesGiveNothingAndOneLogLineNeverACrash)
{
    const auto png = test_png();
    const auto jpeg = test_jpeg();
    const auto svg = test_svg();

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool as_svg;
    };

    // The kept lengths follow the formats: a PNG signature is 8 bytes and its header chunk another
    // 25, which makes 33, and a JPEG opens with a 2-byte marker. The half-JPEG case keeps the
    // original length, so only the content is wrong. The last literal has 9 bytes, and the count
    // of 10 takes in its closing zero.
    std::vector<Case> cases {
        { "empty", {}, false },
        { "empty svg", {}, true },
        { "random bytes", garbage_after ({}, 0, 300), false },
        { "random bytes as svg", garbage_after ({}, 0, 300), true },
        { "png signature, then garbage", garbage_after (png, 8, 400), false },
        { "png header, then garbage", garbage_after (png, 33, 400), false },
        { "jpeg start, then garbage", garbage_after (jpeg, 2, 600), false },
        { "jpeg header, then garbage", garbage_after (jpeg, jpeg.getSize() / 2, jpeg.getSize()), false },
        { "svg text, then invalid UTF-8", garbage_after (svg, 40, 300), true },
        { "svg as invalid UTF-8 only", juce::MemoryBlock ("\xff\xfe\xf0\x80<svg\xc3", 10), true },
    };

    // A PNG ends with a 12-byte end chunk, so cutting 13 bytes removes it and one byte before it,
    // while cutting 1 only damages its checksum.
    for (size_t cut : { (size_t) 1, (size_t) 8, (size_t) 20, png.getSize() / 2, png.getSize() - 13, png.getSize() - 1 })
        cases.push_back ({ "png cut", head (png, cut), false });

    // A JPEG closes with a 2-byte end marker, so the last cut removes exactly that.
    for (size_t cut : { (size_t) 2, (size_t) 100, jpeg.getSize() / 2, jpeg.getSize() - 2 })
        cases.push_back ({ "jpeg cut", head (jpeg, cut), false });

    // The closing tag is 6 characters long, so cutting 7 also leaves the rectangle element
    // unfinished.
    for (size_t cut : { (size_t) 4, (size_t) 30, svg.getSize() / 2, svg.getSize() - 7 })
        cases.push_back ({ "svg cut", head (svg, cut), true });

    for (const auto& c : cases)
    {
        // One capture per case, so that each must produce its own single line.
        test::LogCapture log;
        // Several cuts share a label; the byte count tells them apart in a failure message.
        SCOPED_TRACE (juce::String (c.what) + ", " + juce::String ((int) c.bytes.getSize()) + " bytes");

        if (c.as_svg)
        {
            EXPECT_EQ (parse_binary_drawable (c.bytes.getData(), c.bytes.getSize(), "damaged"), nullptr);
            EXPECT_EQ (log.count_containing ("ERROR: Can't parse binary svg 'damaged'"), 1);
        }
        else
        {
            EXPECT_FALSE (decode_binary_image (c.bytes.getData(), c.bytes.getSize(), "damaged").isValid());
            EXPECT_EQ (log.count_containing ("ERROR: Can't decode binary image 'damaged'"), 1);
        }
    }
}

TEST (ResourceImages, PicturesPastTheSizeLimitsAreRefusedBeforeDecoding)
{
    juce::PNGImageFormat png;

    // A header that claims 20000 x 20000 pixels over a few bytes of data.
    auto forged = test_png();
    auto* bytes = static_cast<unsigned char*> (forged.getData());
    // 20000 as a big-endian 32-bit number, the byte order PNG uses: 0x4e20 = 19968 + 32.
    const unsigned char huge[] = { 0x00, 0x00, 0x4e, 0x20 };
    // Width starts at byte 16, after the 8-byte signature and the header chunk's 4-byte length and
    // 4-byte type; height follows at 20. The patch is made in place, so the block keeps its small
    // size.
    std::memcpy (bytes + 16, huge, 4);
    std::memcpy (bytes + 20, huge, 4);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool decoded;
    };

    // Brackets the limit: a width of 16384 is the last one accepted, and 16385 is refused in
    // either direction. The other side is 1 px, so these pictures stay small and only the side
    // length can decide.
    const Case cases[] = {
        { "the widest side allowed", encoded (png, filled (juce::Image::RGB, 16384, 1, juce::Colours::red)), true },
        { "one pixel wider", encoded (png, filled (juce::Image::RGB, 16385, 1, juce::Colours::red)), false },
        { "one pixel taller", encoded (png, filled (juce::Image::RGB, 1, 16385, juce::Colours::red)), false },
        { "a forged header", forged, false },
    };

    for (const auto& c : cases)
    {
        test::LogCapture log;
        EXPECT_EQ (decode_binary_image (c.bytes.getData(), c.bytes.getSize(), "large").isValid(), c.decoded) << c.what;
        EXPECT_EQ (log.count_containing ("Can't decode binary image 'large'"), c.decoded ? 0 : 1) << c.what;
    }
}

TEST (ResourceImages, CarriedResourcesLoadByName)
{
    test::LogCapture log;

    ResourceImage holder;
    holder.set_name ("trash_png");
    EXPECT_TRUE (holder.image.isValid());
    EXPECT_EQ (holder.name, "trash_png");

    // A miss keeps what the holder had.
    const auto before = holder.image;
    holder.set_name ("trash.png");
    EXPECT_EQ (holder.name, "trash_png");
    // For juce::Image, == asks whether both share the same pixel data, not whether they look
    // alike. It therefore proves that the picture was neither replaced nor decoded again.
    EXPECT_TRUE (holder.image == before);
    EXPECT_EQ (log.count_containing ("Can't access binary image 'trash.png'"), 1);

    // The same name again decodes nothing anew.
    holder.set_name ("trash_png");
    EXPECT_TRUE (holder.image == before);

    EXPECT_TRUE (load_binary_image ("gear_png").isValid());
    EXPECT_NE (load_binary_svg ("burger_menu_svg"), nullptr);
    // The miss above is the only error, so the gear picture and the SVG also loaded without
    // complaint.
    EXPECT_EQ (log.count_containing ("ERROR"), 1);
}

// Every button of a kind shows the same embedded picture: one decode, shared, while any holds it.
TEST (ResourceImages, APictureInUseIsSharedAndOneNoLongerHeldIsLetGo)
{
    // Drops pictures that earlier tests left in the cache unused, so the first load starts afresh.
    juce::ImageCache::releaseUnusedImages();
    auto first = load_binary_image ("trash_png");
    ASSERT_TRUE (first.isValid());
    // A bare pointer that does not keep the picture alive. It is used only while first still holds
    // the pixels.
    const auto* pixels = first.getPixelData();

    ResourceImage holder;
    holder.set_name ("trash_png");
    EXPECT_EQ (holder.image.getPixelData(), pixels) << "decoded again while in use";
    EXPECT_EQ (load_binary_image ("trash_png").getPixelData(), pixels);
    EXPECT_NE (load_binary_image ("gear_png").getPixelData(), pixels);

    // Once nobody holds it, the cache lets it go; the next user decodes it anew.
    const auto bounds = first.getBounds();
    first = {};
    holder = {};
    // The cache frees only pictures that nobody else holds, so both first and holder have to be
    // emptied beforehand. The new picture is not compared with the old pointer, because freed
    // memory may be handed out again at the same address.
    juce::ImageCache::releaseUnusedImages();
    const auto again = load_binary_image ("trash_png");
    EXPECT_TRUE (again.isValid());
    EXPECT_EQ (again.getBounds(), bounds);
    // The loader must build its cache key from exactly this text. Under any other key the lookup
    // returns a null image, whose pixel data cannot match.
    EXPECT_EQ (juce::ImageCache::getFromHashCode ((juce::int64) juce::String ("embedded picture trash_png").hashCode64())
                   .getPixelData(),
               again.getPixelData());
}

TEST (ResizableImages, RescalesOncePerSize)
{
    for (bool high_quality : { false, true })
    {
        SCOPED_TRACE (high_quality ? "high quality" : "stepwise");
        ResizableImage image;
        image.source = filled (juce::Image::ARGB, 300, 200, juce::Colours::orange);
        // Starts like a freshly loaded image, with scaled sharing the source's pixels.
        image.scaled = image.source;
        image.high_quality = high_quality;

        image.get_scaled (100, 50);
        // Holding this handle keeps the old pixels alive, so a newly scaled image cannot reuse
        // their address and pass for the same one.
        const auto first = image.scaled;
        ASSERT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));

        image.get_scaled (100, 50);
        EXPECT_TRUE (image.scaled == first) << "the same size again rescales nothing";

        image.get_scaled (200, 50);
        EXPECT_FALSE (image.scaled == first);
        EXPECT_EQ (image.scaled.getBounds(), juce::Rectangle<int> (0, 0, 200, 50));
        // Each size is made from the untouched source, not from the previous result, so quality is
        // not lost from one resize to the next.
        EXPECT_TRUE (image.source.getBounds() == juce::Rectangle<int> (0, 0, 300, 200));
    }
}

TEST (ResizableImages, AMissingResourceGivesNothingToScale)
{
    test::LogCapture log;
    ResizableImage image ("no_such_png");
    EXPECT_TRUE (image.high_quality);
    EXPECT_FALSE (image.source.isValid());

    // With no source there is nothing to scale: the call leaves scaled null and adds no second log
    // line.
    image.get_scaled (100, 50);
    EXPECT_FALSE (image.scaled.isValid());
    EXPECT_EQ (log.count_containing ("Can't access binary image 'no_such_png'"), 1);

    ResizableImage carried ("trash_png");
    EXPECT_TRUE (carried.scaled == carried.source);
}

// Each axis halves or doubles on its own until the target is at most a factor of two away on both,
// and then one last step lands on it. From 1000 to 100 this gives 500, 250, 125 and 100. An axis
// growing from 10 meanwhile takes 20, 40, 80 and 100. Equal sizes still give one step, so the list
// is not empty.
TEST (ResizableImages, StepwiseNeverJumpsMoreThanAFactorOfTwoBeforeTheLastStep)
{
    using P = juce::Point<int>;

    struct Case
    {
        P from, to;
        std::vector<P> steps;
    };

    const Case cases[] = {
        { { 1000, 1000 }, { 100, 100 }, { { 500, 500 }, { 250, 250 }, { 125, 125 }, { 100, 100 } } },
        { { 10, 10 }, { 100, 100 }, { { 20, 20 }, { 40, 40 }, { 80, 80 }, { 100, 100 } } },
        { { 1000, 10 }, { 100, 100 }, { { 500, 20 }, { 250, 40 }, { 125, 80 }, { 100, 100 } } },
        // Exactly a factor of two away: the last step takes it.
        { { 400, 400 }, { 100, 100 }, { { 200, 200 }, { 100, 100 } } },
        { { 50, 50 }, { 100, 100 }, { { 100, 100 } } },
        { { 120, 90 }, { 100, 100 }, { { 100, 100 } } },
        { { 100, 100 }, { 100, 100 }, { { 100, 100 } } },
    };

    for (const auto& c : cases)
    {
        const auto steps = ResizableImage::stepwise_sizes (c.from, c.to);
        // Copied into a vector so that the whole sequence, its length included, is compared at
        // once.
        EXPECT_EQ (std::vector<P> (steps.begin(), steps.end()), c.steps) << c.from.toString() << " to " << c.to.toString();
    }

    const auto source = filled (juce::Image::RGB, 1000, 1000, juce::Colours::green);
    const auto result = ResizableImage::stepwise_rescale (source, 100, 100);
    EXPECT_EQ (result.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    // A flat colour must pass through all the intermediate sizes unchanged.
    EXPECT_EQ (result.getPixelAt (50, 50), juce::Colours::green);
    EXPECT_TRUE (ResizableImage::stepwise_rescale (source, 1000, 1000) == source) << "the source itself, not a copy";
}

// Runs each pixel format through shrinking, enlarging and a single pixel. With a uniform source,
// any change at the probes comes from the rescaling itself.
TEST (ResizableImages, HighQualityKeepsFormatColourAndAskedSize)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        juce::Colour colour;
    };

    const Case cases[] = {
        { juce::Image::ARGB, juce::Colour (0xffc86432) },
        { juce::Image::ARGB, juce::Colour (0x80c86432) },
        { juce::Image::RGB, juce::Colour (0xff3264c8) },
        { juce::Image::SingleChannel, juce::Colour (0x4d000000) },
    };

    for (const auto& c : cases)
        for (auto size : { juce::Point<int> (37, 23), juce::Point<int> (400, 333), juce::Point<int> (1, 1) })
        {
            SCOPED_TRACE (juce::String ((int) c.format) + " " + c.colour.toString() + " to " + size.toString());
            const auto source = filled (c.format, 120, 80, c.colour);
            const auto result = ResizableImage::high_quality_rescale (source, size.x, size.y);

            ASSERT_TRUE (result.isValid());
            EXPECT_EQ (result.getFormat(), c.format);
            EXPECT_EQ (result.getBounds(), juce::Rectangle<int> (0, 0, size.x, size.y));

            // Two opposite corners and the middle: at the corners a filter reaches past the edge
            // and must not mix in black or transparency. At 37 x 23 the points are (0, 0), (18,
            // 11) and (36, 22); at 1 x 1 all three are the same pixel.
            for (auto at : { juce::Point<int> (0, 0), juce::Point<int> (size.x / 2, size.y / 2),
                             juce::Point<int> (size.x - 1, size.y - 1) })
            {
                const auto got = result.getPixelAt (at.x, at.y);
                // Read back from the source rather than taken from the case. ARGB pixels are
                // stored multiplied by alpha, so a half-transparent colour may already have been
                // rounded there. At alpha 128 one stored level equals about two colour levels,
                // hence the wider tolerance for colours.
                const auto want = source.getPixelAt (0, 0);
                EXPECT_NEAR (got.getAlpha(), want.getAlpha(), 1) << at.toString();
                EXPECT_NEAR (got.getRed(), want.getRed(), 2) << at.toString();
                EXPECT_NEAR (got.getGreen(), want.getGreen(), 2) << at.toString();
                EXPECT_NEAR (got.getBlue(), want.getBlue(), 2) << at.toString();
            }
        }
}

TEST (ResizableImages, HighQualityReadsASubImageThroughItsParentsRowStride)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        SCOPED_TRACE ((int) format);
        // A uniform window inside a larger image of another colour: reading the window's rows with
        // its own width as the stride would pull the surrounding colour in.
        const auto outside = format == juce::Image::SingleChannel ? juce::Colour (0x20000000) : juce::Colours::blue;
        // The single-channel pair differs in alpha, the only thing that format stores.
        const auto inside = format == juce::Image::SingleChannel ? juce::Colour (0xe0000000) : juce::Colours::red;
        auto parent = filled (format, 200, 100, outside);
        const juce::Rectangle<int> window (30, 20, 64, 40);
        parent.clear (window, inside);
        // Shares the parent's pixels instead of copying them, which is what gives it the longer
        // row stride.
        const auto sub = parent.getClippedImage (window);

        {
            const juce::Image::BitmapData data (sub, juce::Image::BitmapData::readOnly);
            // In ARGB a row of the window takes 64 * 4 = 256 bytes, while a parent row takes at
            // least 200 * 4 = 800. If the two were equal, the test would pass without checking
            // anything.
            ASSERT_GT (data.lineStride, data.width * data.pixelStride) << "the fixture must be a real sub-image";
        }

        const auto result = ResizableImage::high_quality_rescale (sub, 50, 30);
        ASSERT_EQ (result.getBounds(), juce::Rectangle<int> (0, 0, 50, 30));

        // Compared without tolerance, since rescaling a uniform area must give the same value
        // back. ASSERT stops at the first wrong pixel instead of reporting up to 1500 of them.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ (result.getPixelAt (x, y), sub.getPixelAt (0, 0)) << x << ", " << y;
    }
}

} // namespace
} // namespace resource_image_test
} // namespace tessaron
