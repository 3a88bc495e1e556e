/*
 * Feeds short layout descriptions to the reader and compares the logical lines it returns, what it
 * writes to the log and whether it calls the text clean. A helper captures all three as plain
 * values, and one parameterised test compares them with the expected ones. The cases are grouped
 * by what the reader does to a text: joining lines, cutting comments, replacing SET macros,
 * expanding DEF macros, and normalising depth and tokens. The last test reads several texts in
 * turn to show that macros do not carry over.
 */
#include "ui/framework/layout/LayoutReader.h"

#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

/** One expected logical line: its number, its normalised text and its tokens joined by '|'. */
struct Line
{
    // The number is that of the line in the source text. Lines that come from a DEF body keep the
    // number they have in the body, not that of the call.
    int line;
    // Starts with the depth marker, one underscore more than the depth, in place of the
    // indentation. Blanks inside the line stay as written.
    std::string text;
    std::string tokens;
};

// gtest prints lines through this when a comparison fails. The brackets make a trailing blank
// visible, which some cases expect.
std::ostream& operator<< (std::ostream& out, const Line& l)
{
    return out << l.line << ": [" << l.text << "] {" << l.tokens << "}";
}

// EXPECT_EQ on two vectors of lines needs this operator. It compares the three fields, so a new
// field has to be added here to be tested.
bool operator== (const Line& a, const Line& b)
{
    return a.line == b.line && a.text == b.text && a.tokens == b.tokens;
}

struct Reading
{
    std::vector<Line> lines;
    bool clean = false;
    juce::StringArray log;
};

// The log capture is created before the reader runs, otherwise its messages would be missed. The
// stream is told not to copy the data; that holds because the caller's text outlives this call.
Reading read (const std::string& text)
{
    test::LogCapture log;
    juce::MemoryInputStream input (text.data(), text.size(), false);
    Reading result;

    for (const auto& l : LayoutReader::read_description (input, result.clean))
        result.lines.push_back ({ l.line, l.text.toStdString(), l.tokens.joinIntoString ("|").toStdString() });

    // Only what the reader wrote: the text after each line's time stamp and marker.
    for (const auto& line : log.lines())
        if (line.contains ("[ STATIC ] (-) "))
            result.log.add (line.fromFirstOccurrenceOf ("[ STATIC ] (-) ", false, false));

    return result;
}

std::string blanks (int n)
{
    return std::string ((size_t) n, ' ');
}

// Depth 0 already has one underscore, so depth 12, which is 48 blanks, has 13.
std::string marker (int depth)
{
    return std::string ((size_t) depth + 1, '_');
}

// Log lines are left out in most rows; the empty default then demands that the reader writes none
// and calls the text clean.
struct Case
{
    const char* what;
    std::string text;
    std::vector<Line> lines;
    std::vector<std::string> log = {};
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.what;
}

class LayoutReading : public ::testing::TestWithParam<Case>
{
};

// Ties the clean flag to the log: it must be true exactly when the row expects no log lines, so a
// row cannot expect an error and a clean text together.
TEST_P (LayoutReading, GivesTheLinesTokensNumbersAndLogLines)
{
    const auto& c = GetParam();
    const auto reading = read (c.text);

    EXPECT_EQ (reading.lines, c.lines);

    // The captured lines become std::string so that the whole list can be compared at once,
    // including its length and order.
    std::vector<std::string> log;
    for (const auto& line : reading.log)
        log.push_back (line.toStdString());
    EXPECT_EQ (log, c.log);

    EXPECT_EQ (reading.clean, c.log.empty());
}

// Makes the row's title part of the test name. gtest takes letters, digits and underscores there
// and wants names to differ within a suite, so titles are written as one word.
std::string case_name (const ::testing::TestParamInfo<Case>& info)
{
    return info.param.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Joins, LayoutReading, ::testing::Values (
    Case { "NumberedAsTheLastLine", "HL a&&\nb=1\nVL\n",
           { { 2, "_ HL ab=1", "_|HL|ab|=|1" }, { 3, "_ VL", "_|VL" } } },
    Case { "OverSeveralLines", "HL a=1 &&\n   b=2 &&\n   c=3\n",
           { { 3, "_ HL a=1    b=2    c=3", "_|HL|a|=|1|b|=|2|c|=|3" } } },
    Case { "ALoneAmpersandStays", "HL text=\"a & b\"\n",
           { { 1, "_ HL text=\"a & b\"", "_|HL|text|=|\"a & b\"" } } },
    Case { "AJoinedLineLosesAmpersandsInQuotes", "HL text=\"a & b\" &&\n x=1\n",
           { { 2, "_ HL text=\"a  b\"  x=1", "_|HL|text|=|\"a  b\"|x|=|1" } } },
    Case { "AJoinAtTheEndReadsAnEmptyLine", "VL\nHL a=1 &&",
           { { 1, "_ VL", "_|VL" }, { 3, "_ HL a=1 ", "_|HL|a|=|1" } } }),
    case_name);

INSTANTIATE_TEST_SUITE_P (Comments, LayoutReading, ::testing::Values (
    Case { "CommentAndBlankLinesKeepTheNumbering", "// a comment\n\n    \t\n# another\nVL\n  // indented\nHL\n",
           { { 5, "_ VL", "_|VL" }, { 7, "_ HL", "_|HL" } } },
    Case { "AHashCutsInsideQuotes", "HL text=\"a # b\"\n",
           { { 1, "_ HL text=\"a ", "_|HL|text|=|\"a " } } },
    Case { "SlashesCutInsideQuotes", "VL link=\"http://x\" w=1\n",
           { { 1, "_ VL link=\"http:", "_|VL|link|=|\"http:" } } }),
    case_name);

// SET lines vanish from the result but keep their place in the numbering. The values are collected
// from the whole text before they are used, so a SET at the end reaches the first line, and of two
// SETs for one name the second also holds above itself. The six tests decide whether a line is
// touched at all; once one holds, plain replacement follows, and "a ROW bROWc" becomes "a 9 b9c".
INSTANTIATE_TEST_SUITE_P (SetMacros, LayoutReading, ::testing::Values (
    Case { "TheSixTests",
           "SET ROW  9\n"
           "a ROW b\n"      // between blanks
           "h=ROW\n"        // after "="
           "ROW=1\n"        // before "="
           "a ROW\n"        // at the end after a blank
           "ROW\n"          // alone
           "ROW a\n"        // at the start before a blank
           "t=\"ROW\"\n"    // after a quote: none of the six
           "aROWb\n"        // inside a word only: none
           "a ROW bROWc\n", // one test holds: every occurrence goes
           { { 2, "_ a 9 b", "_|a|9|b" }, { 3, "_ h=9", "_|h|=|9" }, { 4, "_ 9=1", "_|9|=|1" },
             { 5, "_ a 9", "_|a|9" }, { 6, "_ 9", "_|9" }, { 7, "_ 9 a", "_|9|a" },
             { 8, "_ t=\"ROW\"", "_|t|=|\"ROW\"" }, { 9, "_ aROWb", "_|aROWb" },
             { 10, "_ a 9 b9c", "_|a|9|b9c" } } },
    Case { "ARowHeight", "SET TOP_ROW_H  1.2\nHL=top_row H=TOP_ROW_H\n",
           { { 2, "_ HL=top_row H=1.2", "_|HL|=|top_row|H|=|1.2" } } },
    Case { "ALateSetStillApplies", "h=LATE\n    SET LATE 3\n",
           { { 1, "_ h=3", "_|h|=|3" } } },
    Case { "TheSecondOfTwoSetsHoldsEverywhere", "SET V 1\nh=V\nSET V 2\nw=V\n",
           { { 2, "_ h=2", "_|h|=|2" }, { 4, "_ w=2", "_|w|=|2" } } },
    Case { "TwoBlanksAfterSetNameNothing", "SET  X 5\nh=X\n",
           { { 2, "_ h=X", "_|h|=|X" } } },
    Case { "ATabAfterSetIsNoSet", "SET\tX 5\n",
           { { 1, "_ SET\tX 5", "_|SET|X|5" } } },
    // "P" comes before "Q" in the map. A value naming an earlier macro is stored substituted.
    Case { "AValueNamingAnEarlierMacro", "SET P  1\nSET Q  P\nh=Q\n",
           { { 3, "_ h=1", "_|h|=|1" } } },
    // A value naming a later macro is stored as written; the later macro reaches the inserted
    // text only when it comes after in the map's order.
    Case { "AValueNamingALaterMacroThatComesAfter", "SET P  Q\nSET Q  2\nh=P\n",
           { { 3, "_ h=2", "_|h|=|2" } } },
    Case { "AValueNamingALaterMacroThatComesBefore", "SET Q  P\nSET P  2\nh=Q\n",
           { { 3, "_ h=P", "_|h|=|P" } } }),
    case_name);

// A body is placed at the depth of its call plus its own indentation: called at 48 blanks, VL
// lands at depth 12 and the Slider line, four blanks further in, at 13. The definition itself
// leaves no lines. Parameters are replaced inside words too, so seq_step_$IDX_lo with 2 becomes
// seq_step_2_lo; arguments beyond the parameters are dropped.
INSTANTIATE_TEST_SUITE_P (DefMacros, LayoutReading, ::testing::Values (
    Case { "AQuotedArgumentAtFortyEightBlanks",
           "DEF SCAN_SLIDER( $PARAM_ID )\nVL\n    Slider=scan_x sync_to=$PARAM_ID\nEND\n"
               + blanks (48) + "SCAN_SLIDER( \"scan_size\" )\n",
           { { 2, marker (12) + " VL", marker (12) + "|VL" },
             { 3, marker (13) + " Slider=scan_x sync_to=\"scan_size\"", marker (13) + "|Slider|=|scan_x|sync_to|=|\"scan_size\"" } } },
    Case { "ALongerNameIsNoCallOfTheShorter",
           "DEF SEQ_STEP( $IDX )\nVL=seq_step_$IDX_lo\nEND\nDEF SEQ_STEP_PROB( $IDX )\nVL=seq_prob_$IDX\nEND\n"
           "SEQ_STEP_PROB( 1 )\nSEQ_STEP( 2 )\n",
           { { 5, "_ VL=seq_prob_1", "_|VL|=|seq_prob_1" }, { 2, "_ VL=seq_step_2_lo", "_|VL|=|seq_step_2_lo" } } },
    Case { "EndingClosesABody", "DEF M()\nVL a\nENDING\nM()\n",
           { { 2, "_ VL a", "_|VL|a" } } },
    Case { "WithoutEndTheBodyRunsToTheEnd", "VL top\nDEF M()\nHL in\nM()\n",
           { { 1, "_ VL top", "_|VL|top" } } },
    Case { "AnEndOutsideADefStays", "VL\nEND\n",
           { { 1, "_ VL", "_|VL" }, { 2, "_ END", "_|END" } } },
    Case { "MissingArgumentsBecomeEmpty", "DEF P2( $A, $B )\nHL a=$A b=$B\nEND\nP2( x )\n",
           { { 2, "_ HL a=x b=", "_|HL|a|=|x|b|=" } } },
    Case { "ArgumentsKeepQuotedCommas", "DEF P2( $A, $B )\nHL a=$A b=$B\nEND\nP2( 'x,y' , \"u,v\", surplus )\n",
           { { 2, "_ HL a='x,y' b=\"u,v\"", "_|HL|a|=|'x,y'|b|=|\"u,v\"" } } },
    Case { "ABodyCallsMacrosDefinedAboveIt", "DEF A()\nVL a\nEND\nDEF B()\nA()\nHL b\nEND\n    B()\n",
           { { 2, "__ VL a", "__|VL|a" }, { 6, "__ HL b", "__|HL|b" } } },
    Case { "ABodyCannotCallAMacroDefinedBelow", "DEF B()\nA()\nEND\nDEF A()\nVL a\nEND\nB()\n",
           { { 2, "_ A()", "_|A()" } } }),
    case_name);

// Depth is the number of blanks divided by four, rounded down, so six blanks count as depth 1 and
// are logged as an error, yet the line is kept. The logged text has its runs of blanks reduced to
// one, while the returned text keeps them. At "a==b" the first "=" splits the token and the second
// stays with the value.
INSTANTIATE_TEST_SUITE_P (Normalisation, LayoutReading, ::testing::Values (
    Case { "SixBlanksLogTwoLinesAndCountAsDepthOne", "VL\n      HL   x=1  y=2\n",
           { { 1, "_ VL", "_|VL" }, { 2, "__ HL   x=1  y=2", "__|HL|x|=|1|y|=|2" } },
           { "ERROR: while parsing dynamic layout <line 2>:", ">>> 'HL x=1 y=2'" } },
    Case { "EightBlanksAreDepthTwo", blanks (8) + "HL\n",
           { { 1, "___ HL", "___|HL" } } },
    Case { "FiftyTwoBlanks", blanks (52) + "Slider=scan_x  H=0.9\n",
           { { 1, marker (13) + " Slider=scan_x  H=0.9", marker (13) + "|Slider|=|scan_x|H|=|0.9" } } },
    Case { "TheTokenForms", "HL key=value\nHL key = value\nHL key= value\nHL key =value\nHL a==b\nHL =\n",
           { { 1, "_ HL key=value", "_|HL|key|=|value" }, { 2, "_ HL key = value", "_|HL|key|=|value" },
             { 3, "_ HL key= value", "_|HL|key|=|value" }, { 4, "_ HL key =value", "_|HL|key|=|value" },
             { 5, "_ HL a==b", "_|HL|a|=|=b" }, { 6, "_ HL =", "_|HL|=" } } },
    Case { "AQuotedValueIsOneToken", "Label text=\"DROP TO LOAD PRESET\"\n",
           { { 1, "_ Label text=\"DROP TO LOAD PRESET\"", "_|Label|text|=|\"DROP TO LOAD PRESET\"" } } }),
    case_name);
// clang-format on

TEST (LayoutReader, KeepsNoStateBetweenReads)
{
    // The first text defines the macros W and M; the second uses both names without defining them,
    // so anything left over from the first would change its lines.
    const std::string first = "SET W 1\nDEF M()\nVL m\nEND\nh=W\n";
    const std::string second = "h=W\nM()\n";

    const auto before = read (second);
    // The result is dropped on purpose: this read is here just for what it might leave behind.
    read (first);
    const auto after = read (second);

    EXPECT_EQ (after.lines, before.lines);
    // Equal results before and after would also come from a reader that fails the same way twice,
    // so the lines are compared with fixed ones: h=W and M() must come out as written.
    EXPECT_EQ (after.lines, (std::vector<Line> { { 1, "_ h=W", "_|h|=|W" }, { 2, "_ M()", "_|M()" } }));
}

} // namespace
} // namespace tessaron
