/*
 * Keeps a table from widget keywords to the functions that make those widgets. Its keywords start
 * out with makers of a placeholder, and set_builtin_widget() swaps in another maker. The
 * placeholder paints an outline and a label, so a layout shows where the widget belongs.
 */
#include "ui/framework/kit/BuiltinWidgets.h"

namespace tessaron
{

namespace
{
// The lambda holds its own copy of the kind, since the string passed in is gone by the time the
// maker runs.
BuiltinWidgetMaker placeholder_of (const juce::String& kind)
{
    return [kind] (PluginUi* editor) -> juce::Component* { return new PlaceholderWidget (editor, kind); };
}
} // namespace

std::vector<std::pair<juce::String, BuiltinWidgetMaker>>& builtin_widget_kinds()
{
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static std::vector<std::pair<juce::String, BuiltinWidgetMaker>> kinds = [] {
        std::vector<std::pair<juce::String, BuiltinWidgetMaker>> list;

        for (const char* keyword : { "Label", "Slider", "NonSelectableSlider", "TextButton", "ATVSlider", "ModSrcValue",
                                     "TextActionBtn", "Choice", "TextEditor", "TextEdit", "LED" })
            list.emplace_back (keyword, placeholder_of (keyword));

        return list;
    }();

    return kinds;
}

// Replaces a maker but adds no keyword: an unknown one returns false and leaves the table as it
// was. Widgets already made are unaffected.
bool set_builtin_widget (const juce::String& keyword, BuiltinWidgetMaker maker)
{
    for (auto& [name, made_by] : builtin_widget_kinds())
    {
        if (name == keyword)
        {
            made_by = std::move (maker);
            return true;
        }
    }

    return false;
}

PlaceholderWidget::PlaceholderWidget (PluginUi* editor_ui, const juce::String& widget_kind)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      kind (widget_kind)
{
    add_string_param ("text", &text);
    add_string_param ("sync_to", &sync_to);
}

void PlaceholderWidget::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();

    g.setColour (juce::Colours::magenta.withAlpha (0.6f));
    g.drawRect (area, 1);

    g.setColour (juce::Colours::magenta);
    // 40 % of the height, held to 6..14: a height of 20 gives 8, 10 gives 6 and 50 gives 14.
    g.setFont (juce::jlimit (6.0f, 14.0f, (float) area.getHeight() * 0.4f));
    // Kind "LED", id "a1", no text and sync_to "b2" read "LED a1 -> b2".
    auto label = kind + " " + id;

    if (text.isNotEmpty())
        label << " " << text;

    if (sync_to.isNotEmpty())
        label << " -> " << sync_to;

    g.drawFittedText (label, area.reduced (2), juce::Justification::centred, 2, 0.5f);
}

} // namespace tessaron
