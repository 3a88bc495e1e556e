// The interface face drawn a few device pixels high: its strokes made heavy enough to show their
// colour, its look at ordinary sizes and its metrics left as they were.

#include "ui/framework/kit/LegibleTypeface.h"
#include "ui/framework/kit/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tessaron
{
namespace
{

/** How much of each device pixel an edge table covers (0 to 1), read through its own iteration
    as a renderer fills it. */
struct Coverage
{
    void setEdgeTableYPos (int y) { row = y; }
    void handleEdgeTablePixel (int x, int alpha) { cells[{ x, row }] = (float) alpha / 255.0f; }
    void handleEdgeTablePixelFull (int x) { cells[{ x, row }] = 1.0f; }
    void handleEdgeTableLine (int x, int width, int alpha)
    {
        for (int i = 0; i < width; ++i)
            handleEdgeTablePixel (x + i, alpha);
    }
    void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, 255); }

    /** The coverage nine tenths of the way up the pixels the glyph touches: the core of its
        strokes, which the smoothed edges fall short of. */
    float core() const
    {
        std::vector<float> touched;
        for (const auto& [at, c] : cells)
            if (c > 0.02f)
                touched.push_back (c);
        if (touched.empty())
            return 0.0f;
        const auto at = touched.begin() + (long) (touched.size() * 9 / 10);
        std::nth_element (touched.begin(), at, touched.end());
        return *at;
    }

    int row = 0;
    std::map<std::pair<int, int>, float> cells;
};

class LegibleTypefaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int size = 0;
        const char* data = get_named_resource (UI_FONT_REGULAR, size);
        ASSERT_NE (data, nullptr);
        inner = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (inner, nullptr);
        legible = new vosk::LegibleTypeface (inner);
    }

    /** The glyph of the character as the glyph cache asks a face for it at that device height,
        placed a third of a pixel off the grid, as text usually lands. */
    static Coverage drawn (juce::Typeface& face, juce::juce_wchar character, float height)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
        Coverage coverage;
        if (glyphs.isEmpty())
            return coverage;
        const std::unique_ptr<juce::EdgeTable> table (
            face.getEdgeTableForGlyph (glyphs[0], juce::AffineTransform::scale (height).translated (0.33f, 0.33f + height),
                                       height));
        if (table != nullptr)
            table->iterate (coverage);
        return coverage;
    }

    juce::Typeface::Ptr inner, legible;
    const juce::String characters = "MAINEVXSYC1";
};

// Captions 3 to 7 px high: the core of the strokes of every capital and figure reaches half a
// pixel's coverage (their colour at half strength or more against the ground), where the face
// itself leaves most of them at a third or less; they spread at most a pixel past the face's own.
TEST_F (LegibleTypefaceTest, SmallCapitalsCoverTheCoreOfTheirStrokes)
{
    for (const float height : { 3.5f, 4.0f, 5.0f, 6.0f, 7.0f })
    {
        int faint_in_the_face = 0;
        for (const auto c : characters)
        {
            SCOPED_TRACE (juce::String::charToString (c) + " at " + juce::String (height) + " px");
            const auto own = drawn (*inner, c, height), heavier = drawn (*legible, c, height);
            EXPECT_GE (heavier.core(), 0.5f) << "the face alone: " << own.core();
            faint_in_the_face += own.core() < 0.5f ? 1 : 0;
            int min_x = 1000, max_x = -1000, own_min = 1000, own_max = -1000;
            for (const auto& [at, cover] : heavier.cells)
                min_x = std::min (min_x, at.first), max_x = std::max (max_x, at.first);
            for (const auto& [at, cover] : own.cells)
                own_min = std::min (own_min, at.first), own_max = std::max (own_max, at.first);
            EXPECT_GE (min_x, own_min - 1);
            EXPECT_LE (max_x, own_max + 1);
        }
        if (height <= 5.0f)
        {
            EXPECT_GT (faint_in_the_face, characters.length() / 2) << height << " px: the case reads what the face does not give";
        }
    }
}

// From 10 px up (the design's smallest type at the editor's first size) the face draws as the
// embedded face does, pixel for pixel, and it measures and places text as that face does at
// every size, so that no layout moves.
TEST_F (LegibleTypefaceTest, OrdinaryTypeIsDrawnAndMeasuredAsTheEmbeddedFace)
{
    for (const float height : { 10.0f, 14.0f, 24.0f })
        for (const auto c : characters)
            EXPECT_EQ (drawn (*legible, c, height).cells, drawn (*inner, c, height).cells)
                << juce::String::charToString (c) << " at " << height << " px";

    const juce::String text = "MAIN ENV X1 SYNC";
    EXPECT_EQ (legible->getStringWidth (text), inner->getStringWidth (text));
    juce::Array<int> glyphs, own_glyphs;
    juce::Array<float> offsets, own_offsets;
    legible->getGlyphPositions (text, glyphs, offsets);
    inner->getGlyphPositions (text, own_glyphs, own_offsets);
    EXPECT_EQ (glyphs, own_glyphs);
    EXPECT_EQ (offsets, own_offsets);
    EXPECT_EQ (legible->getAscent(), inner->getAscent());
    EXPECT_EQ (legible->getDescent(), inner->getDescent());
}

} // namespace
} // namespace tessaron
