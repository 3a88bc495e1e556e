#pragma once

#include "ui/framework/layout/LayoutReader.h"
#include "ui/framework/kit/UiKit.h"

namespace tessaron
{

/** The numbers of automatic widget ids: process-wide, never reset, so widget ids stay distinct
    across kits, builds and readers. */
int& layout_widget_counter();

/** One build of one kit from the reader's lines.

    A kit's definition is the line "NL=<kit id>" at depth 0; its lines run to the next definition
    of another kit. Each line is, in this order of trial, a container (made, attached to the open
    container above it, pushed), a named layout (an already registered component, attached and
    pushed), a widget (made, given its attributes, added to the open container, not pushed) or an
    existing id (given its attributes and added, not pushed). The directives FLAG_OUTER_RECT,
    FLAG_INNER_RECT and ASPECT_RATIO count at depth 0, in any case. Whatever fails is reported with
    its line and the build goes on. */
struct LayoutParseContext : public Logging
{
    explicit LayoutParseContext (LayoutReader& reader);

    void build_kit (UiKit& kit);

    bool try_layout (UiKit& kit, const juce::StringArray& tokens);
    bool try_named_layout (UiKit& kit, const juce::StringArray& tokens);
    bool try_widget (UiKit& kit, const juce::StringArray& tokens);
    bool try_existing_id (UiKit& kit, const juce::StringArray& tokens);

    /** Closes the containers deeper than the marker's depth. */
    void pop_to_depth (const juce::String& marker);

    /** Registers a made component (when given), adds the component under the id to the open
        container and opens it; answers its Layoutable, or null when the kit has none. */
    Layoutable* attach (UiKit& kit, const juce::String& id, juce::Component* made);

    /** Resets the placement to W = 1, H = 1, all else 0, then sets the named parameters from the
        name, "=", value triples that start at the index (0-based). */
    void apply_attributes (Layoutable* target, const juce::StringArray& tokens, int start);

    /** The target's parameter names for an attribute error. */
    static juce::String list_params (Layoutable& target);

    /** Logs the line being built and then the message, line by line. */
    void report_error (const juce::String& message);

    /** Adds the child to the parent, unless the child is the parent or holds it (the tree would
        loop): that line is reported, counted in refused_lines and skipped. */
    void place (Layoutable& parent, Layoutable& child);

    /** Lines of this build whose placement or number was refused (a loop, a number that is not
        finite, a negative weight). */
    int refused_lines = 0;

    PluginUi* editor = nullptr;
    const juce::Array<LayoutLine>& lines;
    std::vector<LayoutReader::WidgetCreator>& widget_creators;
    juce::StringArray widget_names;
    juce::StringArray id_stack;
    int line_number = -1;
    juce::String line_text;
    int layout_counter = 1;

private:
    /** The explicit id after "=", or the keyword's automatic one; where the attributes start. */
    static juce::String id_of (const juce::StringArray& tokens, int number, int& attributes_start);
};

} // namespace tessaron
