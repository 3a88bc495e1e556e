#pragma once

#include "ui/framework/Layouts.h"
#include "ui/framework/PluginUi.h"

#include <functional>

namespace tessaron
{

class Model;
class TessaronVisualizer;

/** The layout under which the editor's whole content lies: every child takes the whole area, and
    the background is drawn by a painter the editor sets. */
class MasterLayout : public Layered_Layout
{
public:
    explicit MasterLayout (PluginUi* editor) : Layered_Layout (editor, LayoutMargins {}) {}

    void paint (juce::Graphics& g) override
    {
        if (background_painter)
            background_painter (g, getLocalBounds());
    }

    std::function<void (juce::Graphics&, juce::Rectangle<int>)> background_painter;
};

/** The instrument's editor: builds the kit "plugin_ui" from the embedded layout with its button
    kinds and its own widgets, binds the widgets to their parameters, paints the background and
    follows the high-contrast setting tick by tick. */
class TheUi : public PluginUi
{
public:
    explicit TheUi (PluginProcessor& processor);
    ~TheUi() override;

    /** The button kinds of the layout text, in registration order. */
    static const juce::StringArray& button_kinds();

    /** The ids of the editor's own widgets, in registration order ("plugin_ui" first). */
    static const juce::StringArray& own_widget_ids();

    void add_widget (const juce::String& widget_id, juce::Component* component, bool owned);

    void rebind() override;
    void on_editor_tick() override;

    /** Gives the master layout its background painter for the current colour mode. */
    void apply_colours();

    /** A boolean of the settings file; false when absent. */
    bool get_named_flag (const juce::String& key) const;

    std::shared_ptr<Model> model;
    MasterLayout* master = nullptr;
    juce::Component* last_focused = nullptr;
    /** The oscillator visualizer "visualizer", owned by the kit. */
    TessaronVisualizer* visualizer = nullptr;
    bool ready = false;

private:
    void register_button_kinds();
    void build_widgets();
    void build_output_widgets();
};

} // namespace tessaron
