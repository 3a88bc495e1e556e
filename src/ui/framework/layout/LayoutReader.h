#pragma once

#include "foundation/signals/Linkable.h"
#include "foundation/app/TheLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tessaron
{

class PluginUi;
struct UiKit;

/** One logical line of a layout text. */
struct LayoutLine
{
    /** After normalisation: the depth marker (depth + 1 underscores), one blank, the text without
        its leading whitespace. */
    juce::String text;
    /** Empty until normalisation; then the line's tokens, the depth marker first. */
    juce::StringArray tokens;
    /** The 1-based number of the physical line the text came from: for a joined line its last
        one, for a line made by a DEF call the body line's. */
    int line = 0;
};

/** One DEF macro, known during one read only. */
struct DefMacro
{
    juce::String name;
    /** Parameter names in order, as written ("$IDX"). */
    juce::StringArray params;
    /** The body lines, with their own indentation and line numbers. */
    juce::Array<LayoutLine> body;
};

/** How much a layout text may hold (see LayoutReader). */
struct LayoutTextLimits
{
    int max_lines = 100000;
    juce::int64 max_bytes = (juce::int64) 4 << 20;
};

/** Reads a layout text into logical lines: physical lines numbered and joined, comments cut,
    blank lines dropped, SET macros substituted, DEF macros expanded, every line rewritten as a
    depth marker followed by tokens. The reading functions keep no state between calls.

    A text is bounded: it may hold at most `LayoutTextLimits::max_lines` lines and `max_bytes`
    bytes, counted as read (line breaks included) and again as its macros expand (what SET
    substitution adds, and every line a DEF call makes, macro bodies included). A macro may call
    earlier ones several times, so the expanded text can grow exponentially; a text that passes a
    limit is refused as a whole, with one log line, and gives no lines.

    An editor owns one reader: it takes the embedded layout text's lines (read once per process)
    when it is made, and builds every kit of the editor from those lines (see
    LayoutParseContext). */
struct LayoutReader : public Receiver, public Logging
{
    using Limits = LayoutTextLimits;

    /** Makes a new component that is also a Layoutable, or null. */
    using WidgetCreator = std::function<juce::Component*()>;

    /** Takes the lines of the embedded layout text ("Layout_cpp") for the editor and registers
        the built-in widget keywords. Log lines carry the editor's instance number. */
    explicit LayoutReader (PluginUi* editor);

    /** The embedded layout text's lines, read once per process. A reader's own lines start as a
        copy; a reload changes that reader's copy only. */
    static const juce::Array<LayoutLine>& embedded_lines();
    /** How often the embedded text was read in this process (once, after the first reader). */
    static int embedded_readings;
    ~LayoutReader() override;

    LayoutReader (const LayoutReader&) = delete;
    LayoutReader& operator= (const LayoutReader&) = delete;

    /** A widget kind for the layout text. The first registration of a name is the one used. */
    void register_widget (const juce::String& name, WidgetCreator creator);

    /** Builds the kit from its definition in `lines`; the kit stays in `kits` until it dies. */
    void build_kit (UiKit& kit);

    /** Forgets every entry of that kit. */
    void remove_kit (UiKit* kit);

    /** Takes a new layout text in place of the current one: when it reads cleanly, defines at
        least one kit and every living kit that the current text defines (the editor's own among
        them), and holds no refused number (see refused_number), runs on_before_rebuild, takes its
        lines, builds every living kit again in build order and runs on_after_rebuild; true then.
        Otherwise one line names the source and the reason, the current lines and kits stay, and
        no hook runs. A text whose build refuses a line (one that would place a component inside
        itself) is given up after that build: the kits are built again from the current lines
        and on_after_rebuild runs; false. */
    bool reload (juce::InputStream& input, const juce::String& source);

    /** Why an unquoted attribute value may not be taken, or "" when it may: a value that does
        not read as a finite number, or a negative weight W or H. */
    static juce::String refused_number (const juce::String& name, const juce::String& value);

    /** The first refused number of the lines (attributes and ASPECT_RATIO), as its line number,
        line text and reason; "" when there is none. */
    static juce::String find_refused_number (const juce::Array<LayoutLine>& lines);

    /** The aspect ratio the kit of that id would be built with, without building it; the
        fallback when its definition gives none (or there is no such kit). */
    float aspect_ratio_of (const juce::String& kit_id, float fallback) const;

    /** Set by the editor once its own kit is built. */
    bool built = false;
    std::function<void()> on_before_rebuild;
    std::function<void()> on_after_rebuild;

    PluginUi* editor = nullptr;
    juce::Array<LayoutLine> lines;
    juce::Array<UiKit*> kits;
    std::vector<WidgetCreator> widget_creators;
    juce::StringArray widget_names;

    /** What is left of the limits during one read. */
    struct Budget
    {
        explicit Budget (Limits limits);

        /** Takes the lines and bytes; false, and the budget marked as passed, when they are not
            there (then `passed` says at which step). */
        bool take (juce::int64 lines, juce::int64 bytes, const char* step);
        /** Marks the budget as passed at that step; answers false. */
        bool refuse (const char* step);

        Limits limits;
        juce::int64 lines_left;
        juce::int64 bytes_left;
        bool exceeded = false;
        juce::String passed;
    };

    /** The normalised lines of the text; empty when the text is refused. */
    static juce::Array<LayoutLine> read_description (juce::InputStream& input);

    /** The same; `read_cleanly` tells whether no line had an indentation error and the text was
        not refused, so that a caller can keep lines it has when a new text is bad. */
    static juce::Array<LayoutLine> read_description (juce::InputStream& input, bool& read_cleanly, Limits limits = {});

    /** Physical lines numbered, "&&" joins made, "#" and "//" comments cut, blank lines dropped.
        Bytes that are not well-formed UTF-8 are read as U+FFFD. */
    static juce::Array<LayoutLine> read_lines (juce::InputStream& input, Budget& budget);

    /** Collects every SET line (dropping it) and substitutes the macros into the other lines. */
    static juce::Array<LayoutLine> expand_set_macros (const juce::Array<LayoutLine>& lines, Budget& budget);

    /** Collects every DEF block (dropping it) and expands the calls of the other lines. */
    static juce::Array<LayoutLine> expand_def_macros (const juce::Array<LayoutLine>& lines, Budget& budget);

    /** Replaces every line that calls a macro of the table by the macro's body. */
    static juce::Array<LayoutLine> expand_def_calls (const juce::Array<LayoutLine>& lines, const juce::Array<DefMacro>& table,
                                                     Budget& budget);

    /** Rewrites the line as depth marker and text and fills its tokens. An indentation that is not
        a whole number of steps of 4 is logged, rounded down, and answers false. */
    static bool normalize_line (LayoutLine& line);
};

/** The text with every run of blanks made one blank (how a layout line is shown in the log). */
juce::String collapse_blanks (const juce::String& text);

} // namespace tessaron
