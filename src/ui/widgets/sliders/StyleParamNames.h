#pragma once

#include "ui/framework/layout/Layoutable.h"

#include <functional>

namespace tessaron
{

/** The layout names a style registers on its widget. They point into the style, so they go
    with it when another style replaces it. */
class StyleParamNames
{
public:
    /** Runs the style's registration and remembers the names it added. */
    void record (Layoutable& widget, const std::function<void()>& register_params)
    {
        const auto before = all_names (widget);
        register_params();

        for (const auto& name : all_names (widget))
            if (! before.contains (name))
                names.addIfNotAlreadyThere (name);
    }

    /** Takes the remembered names off the widget. */
    void forget (Layoutable& widget)
    {
        for (const auto& name : names)
        {
            widget.float_params.remove (name);
            widget.string_params.remove (name);
        }

        names.clear();
    }

    juce::StringArray names;

private:
    static juce::StringArray all_names (Layoutable& widget)
    {
        juce::StringArray all;

        for (juce::HashMap<juce::String, float*>::Iterator it (widget.float_params); it.next();)
            all.add (it.getKey());

        for (juce::HashMap<juce::String, juce::String*>::Iterator it (widget.string_params); it.next();)
            all.add (it.getKey());

        return all;
    }
};

} // namespace tessaron
