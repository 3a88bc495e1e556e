/*
 * Feeds LayoutReader::read_description with cut, malformed and exploding texts and checks that it
 * either returns the expected lines or refuses the whole text with one logged error.
 * read_untrusted runs one reading under a log capture and gathers the lines, the flag and the log
 * into an Outcome, whose lines texts_of turns into comparable strings. Three chain builders make
 * short texts whose macros double their result at each step, so a depth of 10 or 12 stays inside
 * the limits and a depth of 40 breaks them.
 */
#include "ui/framework/layout/LayoutReader.h"

#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaron
{
namespace layout_reader_untrusted_test
{
namespace
{

/** A stream that does not know its length: the reader cannot refuse it before reading. */
struct UnknownLengthStream : juce::InputStream
{
    explicit UnknownLengthStream (std::string bytes)
        : data (std::move (bytes))
    {
    }

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return position >= data.size(); }
    juce::int64 getPosition() override { return (juce::int64) position; }
    bool setPosition (juce::int64 p) override
    {
        // Clamping keeps position between 0 and data.size(). read relies on this: its unsigned
        // subtraction would wrap for a position past the end.
        position = (size_t) juce::jlimit<juce::int64> (0, (juce::int64) data.size(), p);
        return true;
    }
    int read (void* dest, int max) override
    {
        // A negative max counts as 0 and a request past the end is cut to what is left: asked for
        // 10 bytes with 3 left, it returns 3, and 0 after that.
        const auto n = std::min ((size_t) std::max (max, 0), data.size() - position);
        std::memcpy (dest, data.data() + position, n);
        position += n;
        return (int) n;
    }

    std::string data;
    size_t position = 0;
};

struct Outcome
{
    juce::Array<LayoutLine> lines;
    bool clean = false;
    juce::StringArray refusals;
    // Counts the captured lines that contain ERROR, the refusal line included, so a refusal
    // without any further error gives 1.
    int error_lines = 0;
};

Outcome read_untrusted (juce::InputStream& input, LayoutTextLimits limits = {})
{
    // The capture has to exist before the reader runs, or the lines it logs would be missed.
    test::LogCapture log;
    Outcome outcome;
    outcome.lines = LayoutReader::read_description (input, outcome.clean, limits);
    outcome.refusals = log.lines_containing ("Layout text refused");
    outcome.error_lines = log.count_containing ("ERROR");
    return outcome;
}

Outcome read_untrusted (const std::string& text, LayoutTextLimits limits = {})
{
    // The stream refers to the text without copying it, which works because text outlives the
    // reading.
    juce::MemoryInputStream input (text.data(), text.size(), false);
    return read_untrusted (input, limits);
}

// Puts the source line number before each text, as in "2:_ HL", so that one comparison covers
// both.
juce::StringArray texts_of (const juce::Array<LayoutLine>& lines)
{
    juce::StringArray texts;
    for (const auto& l : lines)
        texts.add (juce::String (l.line) + ":" + l.text);
    return texts;
}

// Mixes SET values, a line joined by && and a DEF called with two arguments and with one. In the
// expected result a line gets one underscore plus one for each four spaces of indentation, and a
// macro body adds its own to that of the call: ROW stands at 8 spaces, so its HL gets three and
// its Label, 4 deeper, gets four.
const std::string sample = "// a layout\n"
                           "SET GAP  0.5\n"
                           "SET STYLE style=\"flat\" &&\n"
                           "    w=GAP\n"
                           "DEF ROW( $ID, $T )\n"
                           "HL=row_$ID\n"
                           "    Label=lbl_$ID text=$T STYLE\n"
                           "END\n"
                           "NL=page\n"
                           "    VL=rows S=GAP\n"
                           "        ROW( a, \"A # 1\" )\n"
                           "        ROW( b )\n";

TEST (LayoutReaderUntrusted, EveryCutOfATextEndsAndRefusesNothing)
{
    const auto whole = read_untrusted (sample);
    ASSERT_TRUE (whole.clean);
    // Lines made by ROW carry the number of the body line, 6 or 7, not that of the call. The #
    // cuts the first call even between quotes, leaving "A as the argument, and the missing second
    // argument of ROW( b ) becomes empty.
    EXPECT_EQ (texts_of (whole.lines),
               juce::StringArray ({ "9:_ NL=page", "10:__ VL=rows S=0.5", "6:___ HL=row_a",
                                    "7:____ Label=lbl_a text=\"A style=\"flat\"     w=0.5", "6:___ HL=row_b",
                                    "7:____ Label=lbl_b text= style=\"flat\"     w=0.5" }));

    // The bound includes sample.size(), so the last round reads the whole text. A cut may fall
    // inside a name, a quoted value or an open DEF, so the flag is not checked here, only the
    // refusals and the number of lines.
    for (size_t cut = 0; cut <= sample.size(); ++cut)
    {
        const auto outcome = read_untrusted (sample.substr (0, cut));
        EXPECT_TRUE (outcome.refusals.isEmpty()) << cut;
        EXPECT_LE (outcome.lines.size(), 8) << cut;
    }
}

TEST (LayoutReaderUntrusted, LineBreaksOfEveryKindAndOddBytes)
{
    struct Case
    {
        const char* what;
        std::string text;
        juce::StringArray lines;
    };

    const Case cases[] = {
        { "LF", "VL\nHL\n", { "1:_ VL", "2:_ HL" } },
        { "CR only", "VL\rHL\r", { "1:_ VL", "2:_ HL" } },
        { "CR LF", "VL\r\nHL\r\n", { "1:_ VL", "2:_ HL" } },
        { "mixed", "VL\r\n\rHL\n\r\nXL", { "1:_ VL", "3:_ HL", "5:_ XL" } },
        { "no break after the last line", "VL\nHL", { "1:_ VL", "2:_ HL" } },
        { "a NUL ends a line", std::string ("VL\0HL\n", 6), { "1:_ VL", "2:_ HL" } },
        { "NUL bytes only", std::string (64, '\0'), {} },
        { "invalid UTF-8 becomes U+FFFD",
          "VL t=\"\xff\xc3\"\nHL \xf0\x9f",
          { juce::String::fromUTF8 ("1:_ VL t=\"\xef\xbf\xbd\xef\xbf\xbd\""),
            juce::String::fromUTF8 ("2:_ HL \xef\xbf\xbd\xef\xbf\xbd") } },
        { "an overlong slash is no comment",
          "VL a=\xc0\xaf\xc0\xafx\n",
          { juce::String::fromUTF8 ("1:_ VL a=\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx") } },
        { "a lead byte before the end of every line",
          "VL \xe2\nHL \xf4\x8f\n\xc3",
          { juce::String::fromUTF8 ("1:_ VL \xef\xbf\xbd"), juce::String::fromUTF8 ("2:_ HL \xef\xbf\xbd\xef\xbf\xbd"),
            juce::String::fromUTF8 ("3:_ \xef\xbf\xbd") } },
        { "a lead byte in a SET name and value", "SET X\xf0 \xe2\nh=X\xf0\n", { juce::String::fromUTF8 ("2:_ h=\xef\xbf\xbd") } },
        { "a lead byte in a DEF body and call",
          "DEF M( $A )\nHL $A\xf0\nEND\nM( \xe2 )\xf4\n",
          { juce::String::fromUTF8 ("2:_ HL \xef\xbf\xbd\xef\xbf\xbd") } },
    };

    for (const auto& c : cases)
    {
        const auto outcome = read_untrusted (c.text);
        EXPECT_EQ (texts_of (outcome.lines), c.lines) << c.what;
        EXPECT_TRUE (outcome.clean) << c.what;
        EXPECT_EQ (outcome.error_lines, 0) << c.what;
    }
}

// M0 makes two lines and each later macro calls the one before it twice, so a chain of depth n
// makes 2^n lines: 1024 for depth 10.
std::string doubling_def_chain (int depth)
{
    std::string text = "DEF M0()\nVL a\nVL b\nEND\n";
    for (int i = 1; i < depth; ++i)
        text += "DEF M" + std::to_string (i) + "()\nM" + std::to_string (i - 1) + "()\nM" + std::to_string (i - 1) + "()\nEND\n";
    return text + "M" + std::to_string (depth - 1) + "()\n";
}

// Each macro passes its argument on twice, so the 8 bytes of the call grow to 8 * 2^(depth - 1) in
// a single line: 16384 for depth 12.
std::string doubling_argument_chain (int depth)
{
    std::string text = "DEF B0( $A )\nHL x=$A\nEND\n";
    for (int i = 1; i < depth; ++i)
        text += "DEF B" + std::to_string (i) + "( $A )\nB" + std::to_string (i - 1) + "( $A$A )\nEND\n";
    return text + "B" + std::to_string (depth - 1) + "( abcdefgh )\n";
}

// Each name stands for the one before it, twice, with a space between. The last one holds 2^(depth
// - 1) copies of "ab", which makes 2048 separate words for depth 12.
std::string doubling_set_chain (int depth)
{
    // Names of one length, so that none is part of another.
    const auto name = [] (int i) { return std::string (i < 10 ? "S0" : "S") + std::to_string (i); };
    std::string text = "SET S00 ab\n";
    for (int i = 1; i < depth; ++i)
        text += "SET " + name (i) + " " + name (i - 1) + " " + name (i - 1) + "\n";
    return text + "VL t=" + name (depth - 1) + "\n";
}

TEST (LayoutReaderUntrusted, TextsPastALimitAreRefusedWithOneLine)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::InputStream>()> stream;
        const char* step;
    };

    // The returned function holds its own copy of the text and makes the stream only when its case
    // runs.
    const auto memory = [] (std::string text) {
        return [text]() -> std::unique_ptr<juce::InputStream> {
            return std::make_unique<juce::MemoryInputStream> (text.data(), text.size(), true);
        };
    };
    const auto unknown_length = [] (std::string text) {
        return [text]() -> std::unique_ptr<juce::InputStream> { return std::make_unique<UnknownLengthStream> (text); };
    };

    const std::string ten_mb_line = "VL t=" + std::string (10 << 20, 'x') + "\n";
    // One line more than the limit, but only 3 bytes each: about 300 KB in all, so the line limit
    // alone can refuse it.
    std::string many_lines;
    for (int i = 0; i < 100001; ++i)
        many_lines += "VL\n";

    const Case cases[] = {
        { "a line of 10 MB", memory (ten_mb_line), "it is read" },
        { "a line of 10 MB of unknown length", unknown_length (ten_mb_line), "it is read" },
        { "100001 lines", unknown_length (many_lines), "it is read" },
        { "DEF macros doubling lines, 2^40", memory (doubling_def_chain (40)), "its DEF macros expand" },
        { "DEF macros doubling an argument, 2^40 bytes", memory (doubling_argument_chain (40)), "its DEF macros expand" },
        { "SET macros doubling a value, 2^40 bytes", memory (doubling_set_chain (40)), "its SET macros expand" },
    };

    for (const auto& c : cases)
    {
        const auto input = c.stream();
        const auto outcome = read_untrusted (*input);

        EXPECT_TRUE (outcome.lines.isEmpty()) << c.what;
        EXPECT_FALSE (outcome.clean) << c.what;
        // Must be an ASSERT, since refusals[0] is read below.
        ASSERT_EQ (outcome.refusals.size(), 1) << c.what;
        EXPECT_EQ (outcome.error_lines, 1) << c.what;
        EXPECT_TRUE (outcome.refusals[0].contains ("ERROR: Layout text refused: " + juce::String (c.step)
                                                   + " past the limit of 100000 lines or 4194304 bytes"))
            << c.what << ": " << outcome.refusals[0];
    }
}

TEST (LayoutReaderUntrusted, ChainsWithinTheLimitsAreExpanded)
{
    // 2^10 lines and a 2^14-byte argument: well inside the limits.
    const auto lines = read_untrusted (doubling_def_chain (10));
    EXPECT_TRUE (lines.clean);
    EXPECT_EQ (lines.lines.size(), 1024);

    const auto argument = read_untrusted (doubling_argument_chain (12));
    ASSERT_EQ (argument.lines.size(), 1);
    // Four tokens come before the value, here as in the SET result below, so the whole argument is
    // tokens[4].
    EXPECT_EQ (argument.lines[0].tokens[4], juce::String::repeatedString ("abcdefgh", 1 << 11));

    const auto set = read_untrusted (doubling_set_chain (12));
    ASSERT_EQ (set.lines.size(), 1);
    EXPECT_EQ (set.lines[0].tokens.size(), 4 + 2048);
}

TEST (LayoutReaderUntrusted, TheLimitsCountTheTextAndEveryLineItsMacrosMake)
{
    // Five lines as read, and two made by the calls: seven in all.
    const std::string text = "DEF M()\nVL a\nEND\nM()\nM()\n";
    // The 25 bytes of the text plus "VL a" twice, counted without a line break: 33.
    const juce::int64 bytes = (juce::int64) text.size() + 2 * 4;

    struct Case
    {
        int max_lines;
        juce::int64 max_bytes;
        bool refused;
    };

    // Reaching a limit exactly is allowed, one past it is not. With 5 lines the text itself fits
    // and the first call goes over; with 4 the text is already too long. Those two cases have
    // bytes to spare, so only the line count decides.
    const Case cases[] = {
        { 7, bytes, false }, { 6, bytes, true }, { 7, bytes - 1, true }, { 5, 1 << 20, true }, { 4, 1 << 20, true },
    };

    for (const auto& c : cases)
    {
        const auto outcome = read_untrusted (text, { c.max_lines, c.max_bytes });
        EXPECT_EQ (outcome.refusals.size(), c.refused ? 1 : 0) << c.max_lines << ", " << c.max_bytes;
        EXPECT_EQ (outcome.lines.size(), c.refused ? 0 : 2) << c.max_lines << ", " << c.max_bytes;
        EXPECT_EQ (outcome.clean, ! c.refused);
    }
}

} // namespace
} // namespace layout_reader_untrusted_test
} // namespace tessaron
