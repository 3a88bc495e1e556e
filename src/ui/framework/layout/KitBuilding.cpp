/*
 * Builds the component trees of kits from a line-based layout text and rebuilds them when a new
 * text is loaded. LayoutReader keeps the lines, the widget creators and the living kits; for each
 * build it makes a LayoutParseContext, which walks the kit's lines from its first definition to
 * the next kit's. Each line is tried as a directive, container, named component, widget and known
 * id, in that order, while a stack of ids tracks the containers it is nested in. Reloading checks
 * the new text before touching anything and goes back to the old lines if the build refuses some.
 */
#include "ui/framework/layout/LayoutParseContext.h"

#include "ui/framework/layout/ArcLayout.h"
#include "ui/framework/kit/BuiltinWidgets.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/kit/Resources.h"
#include "ui/framework/layout/SelectableLayout.h"
#include "ui/framework/layout/TabbedLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessaron
{

namespace
{
const char* const LAYOUT_RESOURCE = "Layout_cpp";

// A kit begins at an NL line of depth zero, whose marker is a single underscore; an NL line with a
// longer marker places a named component inside the kit. Short lines need no length check here,
// because StringArray returns an empty string for an index past its end.
bool is_definition (const LayoutLine& line)
{
    return line.tokens[0] == "_" && line.tokens[1] == "NL";
}

// Only the token is put in upper case, so the name passed in must be upper case already.
bool is_directive (const juce::StringArray& tokens, const char* name)
{
    return tokens[0] == "_" && tokens[1].toUpperCase() == name;
}

bool is_plain_id (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
}

// Returns a new component that the caller must hand on to an owner. The keywords must match those
// in is_container_keyword: one that is only in that list would give null here, which attach takes
// as a request to look up an existing component.
juce::Component* make_container (const juce::String& keyword, PluginUi* editor)
{
    const LayoutMargins placement {};

    if (keyword == "VL")
        return new V_Layout (editor, placement);
    if (keyword == "HL")
        return new H_Layout (editor, placement);
    if (keyword == "TL")
        return new TabbedLayout (editor);
    if (keyword == "SVL")
        return new SelectableLayout<V_Layout> (editor, placement);
    if (keyword == "SHL")
        return new SelectableLayout<H_Layout> (editor, placement);
    if (keyword == "LL")
        return new Layered_Layout (editor, placement);
    if (keyword == "FPL")
        return new FixedPosLayout (editor, placement);
    if (keyword == "ArcLayout")
        return new ArcLayout (editor);
    if (keyword == "VFDL")
        return new FileDropLayout<V_Layout> (editor, placement);
    if (keyword == "HFDL")
        return new FileDropLayout<H_Layout> (editor, placement);

    return nullptr;
}

bool is_container_keyword (const juce::String& keyword)
{
    static const juce::StringArray keywords { "VL", "HL", "TL", "SVL", "SHL", "LL", "FPL", "ArcLayout", "VFDL", "HFDL" };
    return keywords.contains (keyword);
}
} // namespace

// One count for the whole process, so automatic widget ids go on rising across kits, readers and
// rebuilds.
int& layout_widget_counter()
{
    static int counter = 0;
    return counter;
}

//==================================================================================================
LayoutReader::LayoutReader (PluginUi* editor_ui)
    : editor (editor_ui)
{
    // The reader logs for the editor: it carries the processor's number and never closes it.
    if (editor != nullptr)
        if (auto* processor_logging = dynamic_cast<Logging*> (&editor->processor))
            instance = processor_logging->instance;

    // The init capture copies the maker out of the structured binding, which a C++17 lambda cannot
    // capture by its plain name.
    for (const auto& [keyword, maker] : builtin_widget_kinds())
        register_widget (keyword, [maker = maker, editor_ui] { return maker (editor_ui); });

    // A copy for this reader: a reload replaces these lines and leaves the shared reading as it
    // was for other editors.
    lines = embedded_lines();

    log ("Read dynamic layout from binary description.");
}

const juce::Array<LayoutLine>& LayoutReader::embedded_lines()
{
    // The embedded text never changes while the process runs: every editor, the throw-away ones
    // a host makes to learn whether there is an editor among them, starts from one reading.
    static const juce::Array<LayoutLine> read = [] {
        ++embedded_readings;
        int size = 0;
        const char* text = get_named_resource (LAYOUT_RESOURCE, size);
        // The false makes the stream read the resource in place without copying it, and jmax turns
        // a negative size into an empty input.
        juce::MemoryInputStream input (text, (size_t) juce::jmax (0, size), false);
        return read_description (input);
    }();
    return read;
}

int LayoutReader::embedded_readings = 0;

LayoutReader::~LayoutReader()
{
    // Kits that outlive the reader must not reach it through their destructor signals.
    Receiver::disconnect();
}

// Names and creators share an index, so both lists must grow together. When a name is registered
// twice, try_widget finds the first entry and the later creator is not used.
void LayoutReader::register_widget (const juce::String& name, WidgetCreator creator)
{
    widget_names.add (name);
    widget_creators.push_back (std::move (creator));
}

void LayoutReader::build_kit (UiKit& kit)
{
    kits.add (&kit);
    // The kit reports its own destruction, so a reload does not meet a pointer to a dead kit.
    kit._on_dtor.connect (this, [this, k = &kit] { remove_kit (k); });

    LayoutParseContext context (*this);
    context.build_kit (kit);
}

float LayoutReader::aspect_ratio_of (const juce::String& kit_id, float fallback) const
{
    // As build_kit reads it: the last finite ASPECT_RATIO from the kit's first definition up to
    // the next kit's.
    int first = -1;
    for (int i = 0; i < lines.size() && first < 0; ++i)
        if (is_definition (lines.getReference (i)) && lines.getReference (i).tokens[3] == kit_id)
            first = i;

    // Also the result when the kit has no definition: first is then still -1 and the loop below
    // does not run.
    float ratio = fallback;
    for (int i = juce::jmax (0, first); first >= 0 && i < lines.size(); ++i)
    {
        const auto& line = lines.getReference (i);
        if (i > first && is_definition (line) && line.tokens[3] != kit_id)
            break;

        if (is_directive (line.tokens, "ASPECT_RATIO"))
            if (const auto value = (float) line.tokens[2].getDoubleValue(); std::isfinite (value))
                ratio = value;
    }

    return ratio;
}

void LayoutReader::remove_kit (UiKit* kit)
{
    kits.removeAllInstancesOf (kit);
}

namespace
{
bool defines_kit (const juce::Array<LayoutLine>& lines, const juce::String& kit_id)
{
    return std::any_of (lines.begin(), lines.end(),
                        [&] (const LayoutLine& l) { return is_definition (l) && l.tokens[3] == kit_id; });
}
} // namespace

// Returns the reason a number cannot be used, or an empty string when it can. Both the check
// before a reload and apply_attributes ask here, so they judge a value alike. A weight of zero is
// accepted.
juce::String LayoutReader::refused_number (const juce::String& name, const juce::String& value)
{
    // Tested as the float that will be stored: 1e39 is finite as a double but too large for a
    // float.
    const auto number = (float) value.getDoubleValue();

    if (! std::isfinite (number))
        return "the value of '" + name + "' is not a finite number ('" + value + "')";

    if ((name == "W" || name == "H") && number < 0.0f)
        return "the weight '" + name + "' is negative ('" + value + "')";

    return {};
}

// Gives the reason for the first bad number in the text, or an empty string. It works on the lines
// alone, so a text can be turned down before any kit has changed.
juce::String LayoutReader::find_refused_number (const juce::Array<LayoutLine>& lines)
{
    for (const auto& line : lines)
    {
        const auto& tokens = line.tokens;
        juce::String why;

        if (is_directive (tokens, "ASPECT_RATIO"))
        {
            if (! std::isfinite ((float) tokens[2].getDoubleValue()))
                why = "the aspect ratio is not a finite number ('" + tokens[2] + "')";
        }
        else
        {
            // Where the build reads the attributes: after "KIND = id", else after the keyword.
            for (int i = tokens[2] == "=" ? 4 : 2; i < tokens.size() && why.isEmpty(); i += 3)
                if (! tokens[i + 2].startsWith ("\""))
                    why = refused_number (tokens[i], tokens[i + 2]);
        }

        if (why.isNotEmpty())
            return "line " + juce::String (line.line) + " ('" + collapse_blanks (line.text.trim()) + "'): " + why;
    }

    return {};
}

// Replaces the layout text and rebuilds the living kits, or keeps the current layout and logs why.
// Returns true only when the new lines are in use and no line was refused while building.
bool LayoutReader::reload (juce::InputStream& input, const juce::String& source)
{
    bool clean = false;
    auto new_lines = read_description (input, clean);

    const bool defines_a_kit = std::any_of (new_lines.begin(), new_lines.end(),
                                            [] (const LayoutLine& l) { return is_definition (l); });

    // The first reason found is the one reported; later checks are passed over once it is set. A
    // kit that the current lines do not define either is no reason to refuse the new text.
    juce::String why;

    if (! clean || ! defines_a_kit)
        why = "it does not read cleanly";

    // A kit the text leaves out would be built empty: the editor's own gives a blank window.
    for (auto* kit : kits)
        if (why.isEmpty() && defines_kit (lines, kit->id) && ! defines_kit (new_lines, kit->id))
            why = "it does not define the kit '" + kit->id + "'";

    if (why.isEmpty())
        why = find_refused_number (new_lines);

    if (why.isNotEmpty())
    {
        log ("Layout text " + source + " refused: " + why + "; the current layout stays.");
        return false;
    }

    // Called only after the text has passed the checks. This call and on_after_rebuild enclose the
    // new build and, if it comes to that, the return to the old lines, so listeners see one pair
    // per accepted attempt.
    if (on_before_rebuild)
        on_before_rebuild();

    auto build_living_kits = [this] {
        int refused = 0;

        // A kit dies with the widget that built it, so each one is looked for again before its turn.
        const auto living = kits;
        for (auto* kit : living)
        {
            if (! kits.contains (kit))
                continue;

            LayoutParseContext context (*this);
            context.build_kit (*kit);
            refused += context.refused_lines;
        }

        return refused;
    };

    // The lines are exchanged before any build because each context takes them from the reader
    // when it is constructed. The old ones are kept until it is known whether the new ones hold.
    auto current_lines = std::move (lines);
    lines = std::move (new_lines);

    const int refused = build_living_kits();

    // Whether a component would land inside itself depends on the living component tree, so it
    // shows only during the build. By then kits have already changed, and going back means
    // building them all again from the old lines.
    if (refused > 0)
    {
        lines = std::move (current_lines);
        build_living_kits();
        log ("Layout text " + source + " refused: " + juce::String (refused)
             + " of its lines would place a component inside itself; the current layout stays.");
    }
    else
    {
        log ("Read dynamic layout from " + source + ".");
    }

    if (on_after_rebuild)
        on_after_rebuild();

    return refused == 0;
}

//==================================================================================================
LayoutParseContext::LayoutParseContext (LayoutReader& reader)
    : editor (reader.editor),
      lines (reader.lines),
      widget_creators (reader.widget_creators),
      widget_names (reader.widget_names)
{
    instance = reader.instance;
}

// Clears what the kit had built and builds it anew from its lines. The begin and end signals are
// emitted as a pair, also when no definition is found; the kit then stays cleared.
void LayoutParseContext::build_kit (UiKit& kit)
{
    kit._on_build_begin.emit();
    kit.clear_built();

    // Only the editor's own kit resets the two flags. The build of another kit leaves them
    // standing, though its lines can still set them.
    if (editor != nullptr && kit.id == editor->id)
    {
        FLAG_OUTER_RECT = false;
        FLAG_INNER_RECT = false;
    }

    int first = -1;

    for (int i = 0; i < lines.size() && first < 0; ++i)
        if (is_definition (lines.getReference (i)) && lines.getReference (i).tokens[3] == kit.id)
            first = i;

    if (first < 0)
    {
        report_error ("Did not found definition of uikit with ID='" + kit.id + "'");
        kit._on_build_end.emit();
        return;
    }

    // Starts at the definition line itself, which try_named_layout handles and which puts the root
    // on the stack. A repeated definition of the same kit does not end the walk, so its lines are
    // added to the kit.
    for (int i = first; i < lines.size(); ++i)
    {
        const auto& line = lines.getReference (i);
        const auto& tokens = line.tokens;

        if (i > first && is_definition (line) && tokens[3] != kit.id)
            break;

        // Kept for report_error, which the steps below call without passing the line along.
        line_number = line.line;
        line_text = line.text;

        // The order of the attempts matters. Directive names, container keywords and widget names
        // are plain ids too, so try_existing_id, which accepts any of those, has to come last.
        // What reaches the final error has a second token that is not a plain id.
        if (is_directive (tokens, "FLAG_OUTER_RECT"))
            FLAG_OUTER_RECT = true;
        else if (is_directive (tokens, "FLAG_INNER_RECT"))
            FLAG_INNER_RECT = true;
        else if (is_directive (tokens, "ASPECT_RATIO"))
        {
            const auto ratio = (float) tokens[2].getDoubleValue();

            if (std::isfinite (ratio))
                kit.aspect_ratio = ratio;
            else
            {
                ++refused_lines;
                report_error ("ERROR: the aspect ratio is not a finite number; the line is skipped");
            }
        }
        else if (! (try_layout (kit, tokens) || try_named_layout (kit, tokens) || try_widget (kit, tokens)
                    || try_existing_id (kit, tokens)))
            report_error ("Cant parse the line ");
    }

    kit._on_build_end.emit();
}

// Finds the line's id and where its attributes begin. "__ VL = Left W = 2" gives "Left" and 4; "__
// VL W = 2" with number 3 gives "VL_3_" and 2.
juce::String LayoutParseContext::id_of (const juce::StringArray& tokens, int number, int& attributes_start)
{
    if (tokens[2] == "=")
    {
        attributes_start = 4;
        return tokens[3];
    }

    attributes_start = 2;
    return tokens[1] + "_" + juce::String (number) + "_";
}

bool LayoutParseContext::try_layout (UiKit& kit, const juce::StringArray& tokens)
{
    if (! is_container_keyword (tokens[1]))
        return false;

    auto* container = make_container (tokens[1], editor);
    int start = 0;
    // The counter rises for each container line, also for one that states its own id.
    const auto id = id_of (tokens, layout_counter++, start);

    // Must come before attach, which takes the top of the stack as the parent.
    pop_to_depth (tokens[0]);

    if (auto* layoutable = attach (kit, id, container))
        apply_attributes (layoutable, tokens, start);

    return true;
}

bool LayoutParseContext::try_named_layout (UiKit& kit, const juce::StringArray& tokens)
{
    if (tokens[1] != "NL")
        return false;

    pop_to_depth (tokens[0]);

    // The null says that nothing was made: an NL line places a component the kit already knows
    // under that id, such as its root.
    if (auto* layoutable = attach (kit, tokens[3], nullptr))
        apply_attributes (layoutable, tokens, 4);

    return true;
}

bool LayoutParseContext::try_widget (UiKit& kit, const juce::StringArray& tokens)
{
    const int index = widget_names.indexOf (tokens[1]);

    if (index < 0 || index >= (int) widget_creators.size())
        return false;

    // A creator is code of the editor or of a widget: whatever it does, the build goes on.
    std::unique_ptr<juce::Component> made;
    juce::String failure;

    try
    {
        // Held by the unique_ptr until it has passed the checks, so a component that cannot be
        // laid out is deleted and does not enter the kit.
        made.reset (widget_creators[(size_t) index]());

        if (made == nullptr)
            failure = "made nothing";
        else if (as_layoutable (made.get()) == nullptr)
            failure = "made a component that cannot be laid out";
    }
    catch (const std::exception& e)
    {
        failure = juce::String ("threw: ") + e.what();
    }
    catch (...)
    {
        failure = "threw";
    }

    if (failure.isNotEmpty())
    {
        made.reset();
        report_error ("ERROR: the widget '" + tokens[1] + "' " + failure + "; the line is skipped");
        // True although nothing was placed: the line was recognised, and false would send it on to
        // try_existing_id.
        return true;
    }

    int start = 0;
    const auto id = id_of (tokens, layout_widget_counter()++, start);

    kit.add_dynamic (id, made.release());
    auto* layoutable = kit.get_layoutable_or_fail (id);

    pop_to_depth (tokens[0]);

    if (layoutable != nullptr)
    {
        apply_attributes (layoutable, tokens, start);

        // The widget's id is not pushed on the stack, so a widget does not become a parent here; a
        // deeper line after it goes into the same container.
        if (! id_stack.isEmpty())
            if (auto* parent = kit.get_layoutable_or_fail (id_stack[id_stack.size() - 1]))
                place (*parent, *layoutable);
    }

    return true;
}

bool LayoutParseContext::try_existing_id (UiKit& kit, const juce::StringArray& tokens)
{
    if (! is_plain_id (tokens[1]))
        return false;

    auto* layoutable = kit.get_layoutable_or_fail (tokens[1]);

    pop_to_depth (tokens[0]);

    // An unknown id is skipped but still counts as handled, and the stack has already been cut to
    // this line's depth.
    if (layoutable != nullptr)
    {
        apply_attributes (layoutable, tokens, 2);

        if (! id_stack.isEmpty())
            if (auto* parent = kit.get_layoutable_or_fail (id_stack[id_stack.size() - 1]))
                place (*parent, *layoutable);
    }

    return true;
}

// The marker's length less one is the number of ancestors to keep. "___" keeps two ids, the second
// being the parent, and "_" empties the stack for a root.
void LayoutParseContext::pop_to_depth (const juce::String& marker)
{
    const int depth = marker.length() - 1;

    while (id_stack.size() > depth)
        id_stack.remove (id_stack.size() - 1);
}

// Adds a newly made component to the kit, or looks up an existing one when made is null, and puts
// it into the container on top of the stack. The result is null when the id has no layoutable.
Layoutable* LayoutParseContext::attach (UiKit& kit, const juce::String& id, juce::Component* made)
{
    if (made != nullptr)
        kit.add_dynamic (id, made);

    auto* layoutable = kit.get_layoutable_or_fail (id);

    if (! id_stack.isEmpty() && layoutable != nullptr)
        if (auto* parent = kit.get_layoutable_or_fail (id_stack[id_stack.size() - 1]))
            place (*parent, *layoutable);

    // Pushed even when the look-up failed, to keep the depth right: lines nested below then find
    // no parent and are not placed, where otherwise they would slip into the container above.
    id_stack.add (id);
    return layoutable;
}

void LayoutParseContext::place (Layoutable& parent, Layoutable& child)
{
    // Covers the child being the parent itself as well as any container around it; adding it would
    // close a loop in the component tree. The count lets a reload notice the refusal and return to
    // the old lines.
    if (is_self_or_container_of (child.get_component(), parent.get_component()))
    {
        ++refused_lines;
        report_error ("ERROR: '" + child.id + "' holds '" + parent.id + "' and cannot go inside it; the line is skipped");
        return;
    }

    parent.add_child (child.get_component(), true);
}

void LayoutParseContext::apply_attributes (Layoutable* target, const juce::StringArray& tokens, int start)
{
    if (target == nullptr)
        return;

    // Every line states the whole placement of its component.
    target->margins = LayoutMargins {};

    // Attributes come in threes: name, equals sign, value. For "__ VL W = 2 H = 1" and start 2, W
    // is at 2 with its value at 4, and H at 5 with its value at 7.
    for (int i = start; i < tokens.size(); i += 3)
    {
        const auto name = tokens[i];
        const auto value = tokens[i + 2];

        if (value.startsWith ("\""))
        {
            // A name that is registered with a null member is passed over without a message; only
            // an unregistered name is reported.
            if (target->string_params.contains (name))
            {
                if (auto* member = target->string_params[name])
                    *member = value.removeCharacters ("\"");

                // Called after each text attribute, and once more at the end when the numbers are
                // set too, so an override must cope with being called several times per line.
                target->on_params_changed();
            }
            else
            {
                report_error ("\r\nERROR: unknown named (string-)parameter: '" + name + "'" + list_params (*target));
            }
        }
        else
        {
            const auto number = (float) value.getDoubleValue();

            // Needed here although a reload checks numbers beforehand, because the embedded text
            // is built without that check. The member keeps the value it had and the other
            // attributes still apply.
            if (const auto why = LayoutReader::refused_number (name, value); why.isNotEmpty())
            {
                ++refused_lines;
                report_error ("ERROR: " + why + "; the attribute is skipped");
            }
            else if (target->float_params.contains (name))
            {
                if (auto* member = target->float_params[name])
                    *member = number;
            }
            else
            {
                report_error ("\r\nERROR: unknown named (float-)parameter: '" + name + "'" + list_params (*target));
            }
        }
    }

    target->update_accessibility();
    target->on_params_changed();
}

juce::String LayoutParseContext::list_params (Layoutable& target)
{
    juce::StringArray string_names;
    for (juce::HashMap<juce::String, juce::String*>::Iterator it (target.string_params); it.next();)
        string_names.add (it.getKey());

    juce::StringArray float_names;
    for (juce::HashMap<juce::String, float*>::Iterator it (target.float_params); it.next();)
        float_names.add (it.getKey());

    // The hash maps iterate in no useful order, so the names are sorted: text parameters without
    // regard to case, numeric ones with it.
    string_names.sort (true);
    float_names.sort (false);

    juce::String listing ("\r\navailable string-params:");
    for (const auto& name : string_names)
        listing << "\r\n  " << name;

    listing << "\r\navailable float-params:";
    for (const auto& name : float_names)
        listing << "\r\n  " << name;

    return listing;
}

void LayoutParseContext::report_error (const juce::String& message)
{
    log ("ERROR: while parsing dynamic layout <line " + juce::String (line_number) + ">:");
    log (">>> '" + collapse_blanks (line_text.trimStart()) + "'");

    // A message may span several lines, as the parameter listing does, and each one becomes a log
    // entry of its own.
    for (const auto& part : juce::StringArray::fromLines (message))
        log (part);
}

} // namespace tessaron
