#include "ui/framework/layout/LayoutReader.h"

#include "foundation/app/TheLog.h"
#include "foundation/text/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tessaron
{

namespace
{
const char* const token_breaks = " \n\r\t";

juce::int64 byte_size (const juce::String& text)
{
    return (juce::int64) std::strlen (text.toRawUTF8());
}

/** Every occurrence of `what` replaced by `with`, left to right, without rescanning what was
        inserted. Texts are well-formed UTF-8 here, so matching bytes is matching characters.
        False, and the text unchanged, when the result would be longer than max_bytes. */
bool replace_all (juce::String& text, const juce::String& what, const juce::String& with, juce::int64 max_bytes)
{
    if (what.isEmpty())
        return true;

    const std::string_view hay (text.toRawUTF8());
    const std::string_view needle (what.toRawUTF8());
    const std::string_view insert (with.toRawUTF8());

    juce::int64 count = 0;
    for (auto at = hay.find (needle); at != std::string_view::npos; at = hay.find (needle, at + needle.size()))
        ++count;

    if (count == 0)
        return true;

    const auto result_size = (juce::int64) hay.size() + count * ((juce::int64) insert.size() - (juce::int64) needle.size());

    if (result_size > max_bytes)
        return false;

    std::string result;
    result.reserve ((size_t) result_size);
    size_t from = 0;

    for (auto at = hay.find (needle); at != std::string_view::npos; at = hay.find (needle, from))
    {
        result.append (hay.substr (from, at - from));
        result.append (insert);
        from = at + needle.size();
    }

    result.append (hay.substr (from));
    text = juce::String::fromUTF8 (result.data(), (int) result.size());
    return true;
}

/** Whether SET macro `name` is substituted in the text: it stands between blanks, next to
        "=", at the end after a blank, alone, or at the start before a blank. */
bool substitutes (const juce::String& text, const juce::String& name)
{
    if (name.isEmpty() || ! text.contains (name))
        return false;

    const auto trimmed = text.trim();

    return text.contains (" " + name + " ") || text.contains ("=" + name) || text.contains (name + "=")
        || trimmed.endsWith (" " + name) || trimmed == name || trimmed.startsWith (name + " ");
}

/** Applies every macro of the table once, in the table's order. False when the text would grow
        past the budget. */
bool apply_set_macros (juce::String& text, const juce::HashMap<juce::String, juce::String>& table, LayoutReader::Budget& budget)
{
    for (juce::HashMap<juce::String, juce::String>::Iterator it (table); it.next();)
    {
        if (! substitutes (text, it.getKey()))
            continue;

        const auto before = byte_size (text);

        if (! replace_all (text, it.getKey(), it.getValue(), before + budget.bytes_left))
            return budget.refuse ("its SET macros expand");

        if (! budget.take (0, std::max<juce::int64> (0, byte_size (text) - before), "its SET macros expand"))
            return false;
    }

    return true;
}

/** The first macro of the table that the line calls: its name occurs in the line, and the
        first occurrence is followed by "(" (whitespace between allowed). Every line is tested
        against every macro, so the common cases are cut short: a line without "(" calls nothing,
        and names are found with a plain byte search (the texts are well-formed UTF-8). */
const DefMacro* find_called_macro (const juce::String& stripped, const juce::Array<DefMacro>& table)
{
    const std::string_view text (stripped.toRawUTF8());

    if (text.find ('(') == std::string_view::npos)
        return nullptr;

    for (const auto& macro : table)
    {
        const std::string_view name (macro.name.toRawUTF8());
        const auto at = text.find (name);

        if (at == std::string_view::npos)
            continue;

        if (*juce::CharPointer_UTF8 (text.data() + at + name.size()).findEndOfWhitespace() == '(')
            return &macro;
    }

    return nullptr;
}
} // namespace

juce::String collapse_blanks (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8());
    std::string result;
    result.reserve (bytes.size());

    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != ' ' || i == 0 || bytes[i - 1] != ' ')
            result.push_back (bytes[i]);

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

LayoutReader::Budget::Budget (Limits l)
    : limits (l),
      lines_left (l.max_lines),
      bytes_left (l.max_bytes)
{
}

bool LayoutReader::Budget::refuse (const char* step)
{
    if (! exceeded)
    {
        exceeded = true;
        passed = step;
    }

    return false;
}

bool LayoutReader::Budget::take (juce::int64 lines, juce::int64 bytes, const char* step)
{
    if (exceeded)
        return false;

    if (lines > lines_left || bytes > bytes_left)
        return refuse (step);

    lines_left -= lines;
    bytes_left -= bytes;
    return true;
}

juce::Array<LayoutLine> LayoutReader::read_description (juce::InputStream& input)
{
    bool read_cleanly = false;
    return read_description (input, read_cleanly);
}

juce::Array<LayoutLine> LayoutReader::read_description (juce::InputStream& input, bool& read_cleanly, Limits limits)
{
    read_cleanly = false;
    Budget budget (limits);

    auto lines = read_lines (input, budget);

    if (! budget.exceeded)
        lines = expand_set_macros (lines, budget);

    if (! budget.exceeded)
        lines = expand_def_macros (lines, budget);

    if (budget.exceeded)
    {
        log_static_error ("Layout text refused: " + budget.passed + " past the limit of " + juce::String (limits.max_lines)
                          + " lines or " + juce::String (limits.max_bytes) + " bytes");
        return {};
    }

    read_cleanly = true;

    for (auto& line : lines)
        if (! normalize_line (line))
            read_cleanly = false;

    return lines;
}

juce::Array<LayoutLine> LayoutReader::read_lines (juce::InputStream& input, Budget& budget)
{
    const char* const step = "it is read";

    // A stream that says it is longer than the limit is not read at all.
    if (input.getNumBytesRemaining() > budget.bytes_left)
    {
        budget.refuse (step);
        return {};
    }

    // Every physical line costs at least one byte, so a stream that never ends still stops.
    const auto read_physical = [&input, &budget, step] {
        const auto start = input.getPosition();
        const auto raw = input.readNextLine();
        const auto raw_bytes = byte_size (raw);
        const auto consumed = std::max (raw_bytes + 1, input.getPosition() - start);

        if (! budget.take (0, consumed, step))
            return juce::String();

        return utf8_text_from_bytes (raw.toRawUTF8(), (size_t) raw_bytes);
    };

    juce::Array<LayoutLine> lines;
    int number = 0;

    while (! input.isExhausted() && ! budget.exceeded)
    {
        auto physical = read_physical();
        ++number;
        auto logical = physical;

        if (physical.contains ("&&"))
        {
            // Each join removes every '&' of the whole line joined so far, so the result is the
            // parts joined with every '&' removed (cleaned part by part: one pass over the text).
            juce::StringArray parts (physical.removeCharacters ("&"));

            while (physical.contains ("&&") && ! budget.exceeded)
            {
                physical = input.isExhausted() ? juce::String() : read_physical();
                ++number;
                parts.add (physical.removeCharacters ("&"));
            }

            logical = parts.joinIntoString ({});
        }

        logical = logical.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("//", false, false);

        if (logical.containsNonWhitespaceChars() && budget.take (1, 0, step))
            lines.add ({ logical, {}, number });
    }

    return budget.exceeded ? juce::Array<LayoutLine>() : lines;
}

juce::Array<LayoutLine> LayoutReader::expand_set_macros (const juce::Array<LayoutLine>& lines, Budget& budget)
{
    // The framework's map fixes the order in which macros are applied (slot by slot, newest first
    // within a slot); texts whose macro names overlap depend on it.
    juce::HashMap<juce::String, juce::String> table;
    juce::Array<LayoutLine> kept;

    for (const auto& line : lines)
    {
        const auto stripped = line.text.trimStart();

        if (! stripped.startsWith ("SET "))
        {
            kept.add (line);
            continue;
        }

        const auto rest = stripped.substring (4);
        juce::StringArray tokens;
        tokens.addTokens (rest, token_breaks, "\"");
        const auto name = tokens.isEmpty() ? juce::String() : tokens[0];
        auto value = rest.fromFirstOccurrenceOf (name, false, false).trim();

        if (! apply_set_macros (value, table, budget))
            return {};

        table.set (name, value);
    }

    for (auto& line : kept)
        if (! apply_set_macros (line.text, table, budget))
            return {};

    return kept;
}

juce::Array<LayoutLine> LayoutReader::expand_def_macros (const juce::Array<LayoutLine>& lines, Budget& budget)
{
    juce::Array<DefMacro> table;
    juce::Array<LayoutLine> rest;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines.getReference (i);

        if (! line.text.trimStart().startsWith ("DEF "))
        {
            rest.add (line);
            continue;
        }

        const auto after = line.text.fromFirstOccurrenceOf ("DEF ", false, false).trimStart();
        DefMacro macro;
        macro.name = after.upToFirstOccurrenceOf ("(", false, false).trim();

        const auto params = after.fromFirstOccurrenceOf (macro.name, false, false)
                                .trim()
                                .replace (",", " ")
                                .fromFirstOccurrenceOf ("(", false, false)
                                .upToFirstOccurrenceOf (")", false, false)
                                .trim();
        juce::StringArray tokens;
        tokens.addTokens (params, token_breaks, "\"");

        for (const auto& token : tokens)
            if (const auto param = token.trim(); param.isNotEmpty())
                macro.params.add (param);

        // The body runs to the first line that starts with "END" ("ENDING" too), else to the end.
        juce::Array<LayoutLine> body;
        int end = i + 1;

        while (end < lines.size() && ! lines.getReference (end).text.trimStart().startsWith ("END"))
            body.add (lines.getReference (end++));

        // A body can call only the macros defined above it.
        macro.body = expand_def_calls (body, table, budget);

        if (budget.exceeded)
            return {};

        table.add (std::move (macro));
        i = end;
    }

    return expand_def_calls (rest, table, budget);
}

juce::Array<LayoutLine> LayoutReader::expand_def_calls (const juce::Array<LayoutLine>& lines, const juce::Array<DefMacro>& table,
                                                        Budget& budget)
{
    const char* const step = "its DEF macros expand";
    juce::Array<LayoutLine> result;

    for (const auto& line : lines)
    {
        const auto stripped = line.text.trimStart();
        const auto* called = find_called_macro (stripped, table);

        if (called == nullptr)
        {
            result.add (line);
            continue;
        }

        const auto indent = juce::String::repeatedString (" ", line.text.length() - stripped.length());
        const auto inside = stripped.fromFirstOccurrenceOf (called->name, false, false)
                                .trim()
                                .fromFirstOccurrenceOf ("(", false, false)
                                .upToLastOccurrenceOf (")", false, false);
        juce::StringArray args;
        args.addTokens (inside, ",", "\"'");
        args.trim();

        for (const auto& body_line : called->body)
        {
            auto text = body_line.text;

            for (int p = 0; p < called->params.size(); ++p)
                if (! replace_all (text, called->params[p], p < args.size() ? args[p] : juce::String(), budget.bytes_left))
                {
                    budget.refuse (step);
                    return {};
                }

            text = indent + text;

            if (! budget.take (1, byte_size (text), step))
                return {};

            result.add ({ text, {}, body_line.line });
        }
    }

    return result;
}

bool LayoutReader::normalize_line (LayoutLine& line)
{
    const auto stripped = line.text.trimStart();
    const auto lead = line.text.length() - stripped.length();
    const bool whole_steps = lead % 4 == 0;

    if (! whole_steps)
    {
        log_static ("ERROR: while parsing dynamic layout <line " + juce::String (line.line) + ">:");
        log_static (">>> '" + collapse_blanks (stripped) + "'");
    }

    line.text = juce::String::repeatedString ("_", lead / 4 + 1) + " " + stripped;

    juce::StringArray raw;
    raw.addTokens (line.text, token_breaks, "\"");
    juce::StringArray tokens;

    for (const auto& token : raw)
    {
        if (! token.containsChar ('='))
        {
            if (token.isNotEmpty())
                tokens.add (token);
            continue;
        }

        const auto key = token.upToFirstOccurrenceOf ("=", false, false);
        const auto value = token.fromFirstOccurrenceOf ("=", false, false);

        if (key.isNotEmpty())
            tokens.add (key);
        tokens.add ("=");
        if (value.isNotEmpty())
            tokens.add (value);
    }

    line.tokens = std::move (tokens);
    return whole_steps;
}

} // namespace tessaron
