#pragma once

#include "ui/framework/layout/Layoutable.h"

#include <functional>
#include <utility>
#include <vector>

namespace tessaron
{

/** Makes the widget of a layout keyword for an editor: a component that is also a Layoutable. */
using BuiltinWidgetMaker = std::function<juce::Component*(PluginUi*)>;

/** The widget keywords of the layout language, in the order a reader registers them, each with
    its maker. Every reader registers them before anything else, so a name an editor registers
    later under a keyword is never reached. */
std::vector<std::pair<juce::String, BuiltinWidgetMaker>>& builtin_widget_kinds();

/** Gives a keyword the maker of its real widget; false for a name that is no keyword. Readers
    made afterwards use it. */
bool set_builtin_widget (const juce::String& keyword, BuiltinWidgetMaker maker);

/** PLACEHOLDER for a widget kind whose class does not exist yet: a framed box that shows the
    keyword it was made for and its id, so a built page shows where the widget will sit. Of the
    widget it stands for it takes only the string parameters "text" and "sync_to" (both shown);
    it binds to nothing. */
class PlaceholderWidget : public juce::Component, public Layoutable
{
public:
    PlaceholderWidget (PluginUi* editor, const juce::String& kind);

    void paint (juce::Graphics& g) override;

    juce::String kind;
    juce::String text;
    juce::String sync_to;
};

} // namespace tessaron
