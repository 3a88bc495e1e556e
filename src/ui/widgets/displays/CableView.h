#pragma once

#include "ui/framework/layout/Layouts.h"
#include "ui/framework/kit/UiKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>
#include <vector>

namespace tessaron
{

/** An overlay over the synthesizer area that shows the modulation connections of one widget as
    cables: from the anchor to each target, routed around other targets, each with an arrow and a
    dot that moves along it. A target on a hidden tab or page is reached through a visible proxy
    (its tab's button), which carries a badge with the number of targets behind it.

    The routing is a pure function of rectangles (`route`), so it can be checked without drawing.
    A press anywhere on the view closes it. */
class CableView : public V_Layout, private juce::Timer
{
public:
    static constexpr int frame_interval_ms = 8;

    explicit CableView (PluginUi* editor);
    ~CableView() override;

    /** One cable's end, in the master's coordinates. */
    struct Entry
    {
        bool direct = true;
        juce::Rectangle<float> rect;
        juce::Component* end = nullptr;
    };

    /** One routed cable: the segments to draw, the path the dot follows and the arrow's line. */
    struct Cable
    {
        std::vector<juce::Line<float>> segments;
        std::vector<juce::Point<float>> path;
        juce::Line<float> arrow;
    };

    /** Routes every entry from the anchor's rectangle; `flows_into_anchor` reverses path and
        arrow. Entries and cables keep their order. */
    static std::vector<Cable> route (juce::Rectangle<float> anchor, const std::vector<Entry>& entries, bool flows_into_anchor);

    /** The lane bounds of the direct entries: the lowest bottom edge wholly above the anchor
        (0 when none) and the highest top edge wholly below it (5000 when none). */
    static std::pair<float, float> lanes (juce::Rectangle<float> anchor, const std::vector<Entry>& entries);

    /** The targets as cable ends: visible ones direct, hidden ones through their proxies; a
        target with neither is logged once per view and left out. */
    std::vector<Entry> resolve_targets();

    /** The proxy key of a hidden component: its page "_on_" its page's tab when that tab shows,
        else the tab's name. Empty when no tab holds it. */
    static juce::String proxy_key (juce::Component* c);

    /** The component's bounds in the coordinates of the component named "ogl_master" above it. */
    static juce::Rectangle<int> get_bounds_in_ogl_master (juce::Component* c);

    static bool is_showing_with_ancestors (juce::Component* c);

    /** The number of entries that end at that component: the badge of a proxy. */
    static int count_ending_at (const std::vector<Entry>& entries, const juce::Component* end);

    void show();
    void close();
    bool is_attached() const;

    void mouseDown (const juce::MouseEvent&) override { close(); }
    void resized() override;
    void paint (juce::Graphics& g) override;

    UiKit kit { "CableView" };
    juce::Component* master = nullptr;

    NamedColour dim_colour { "trans_dark" };
    NamedColour back_colour { "panel_back_clr" };
    NamedColour target_colour { "cable_view_target" };
    NamedColour anchor_colour { "cable_view_source" };
    NamedColour line_colour { "cable_view_line" };
    NamedColour count_colour { "cable_view_count" };

    bool was_attached = false;
    bool flows_into_anchor = false;
    float top = 0.0f;
    float bottom = 0.0f;
    juce::Component::SafePointer<juce::Component> anchor;
    std::vector<juce::Component::SafePointer<juce::Component>> targets;
    std::map<juce::String, juce::Component*> proxies;
    int tick = 0;

private:
    void timerCallback() override;

    std::set<juce::Component*> reported_missing;
};

} // namespace tessaron
