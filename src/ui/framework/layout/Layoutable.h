#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/ComponentObserver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

class PluginUi;

/** Where a container puts a child: weights (or fractions) and insets as fractions of the cell. */
struct LayoutMargins
{
    float W = 1.0f;
    float H = 1.0f;
    float L = 0.0f;
    float R = 0.0f;
    float S = 0.0f;
    float V = 0.0f;
    float A = 0.0f;
    float T = 0.0f;
    float B = 0.0f;
    float X = 0.0f;
    float Y = 0.0f;
};

/** Greys a component's image: the framework's desaturation in place, then drawn at the alpha. */
class DesaturateEffect : public juce::ImageEffectFilter
{
public:
    void applyEffect (juce::Image& image, juce::Graphics& g, float scale_factor, float alpha) override;
};

/** What every component the layout language places carries beside the component itself:
    placement, named parameters, frame options, accessibility texts and the greyed-out look.
    It never owns its component; the component class derives from the framework component and
    from this, and passes itself in. */
class Layoutable : public virtual Receiver
{
public:
    Layoutable (PluginUi* editor, juce::Component* component, LayoutMargins margins);
    ~Layoutable() override;

    Layoutable (const Layoutable&) = delete;
    Layoutable& operator= (const Layoutable&) = delete;

    virtual void on_params_changed() {}
    virtual void on_colours_changed() {}
    virtual void update_accessibility();
    virtual juce::String describe();
    /** Moves the child under this layout. With attach the child becomes the last child
        component; only its first move makes it visible. */
    virtual void add_child (juce::Component* child, bool attach);
    virtual void relayout();
    virtual bool allows_parent_drag() { return true; }
    virtual void set_tooltip (const juce::String& text);
    virtual juce::String get_tooltip() { return tooltip; }
    virtual void set_title (const juce::String& text);
    virtual juce::String get_title() { return title; }

    void add_float_param (const juce::String& name, float* member);
    void add_string_param (const juce::String& name, juce::String* member);
    /** Writes a registered string parameter; tells whether the value changed. An unknown name
        changes nothing and answers false. */
    bool set_named_string (const juce::String& name, const juce::String& value);

    void set_greyed_out (bool on);
    void apply_alpha (bool recursive);
    bool find_greyed_out_ancestor();
    bool has_greyed_out_parent() const;

    juce::Component* get_component() const { return component; }

    juce::String parent_id;
    juce::String id;
    LayoutMargins margins;
    PluginUi* editor = nullptr;
    ComponentObserver observer;
    juce::HashMap<juce::String, float*> float_params { 101 };
    juce::HashMap<juce::String, juce::String*> string_params { 101 };
    bool added_once = false;
    Signal<> _on_dtor { "Layoutable::_on_dtor" };
    juce::String tooltip;
    juce::String frame_type;
    NamedColour frame_clr { "shade4" };
    NamedColour frame_clr2 { "shade4" };
    juce::String frame_lines { "TBLR" };
    float header_h = 0.0f;
    float header_alpha = 0.5f;
    float with_header = 0.0f;
    NamedColour frame_back_clr { "invisible" };
    NamedColour disabled_frame_clr { "block_disabled_frame_clr" };
    float frame_thick = 1.0f;
    float round_corners = 1.0f;
    float sharp_left = 0.0f;
    float sharp_right = 0.0f;
    std::shared_ptr<DesaturateEffect> desaturate;
    bool greyed_out = false;
    float gray_out_alpha = 0.8f;
    Layoutable* tab_owner = nullptr;
    bool draggable = true;
    float frac_of_plugin_w = -1.0f;
    float frac_of_plugin_h = -1.0f;
    juce::String desc;
    juce::String help;
    juce::String title;
    juce::String focus_group;

protected:
    juce::Component* component = nullptr;
};

/** The plain component base of the layout containers, dialogs and overlays: Tab moves focus in
    child order through the focus group the component belongs to. */
class VoskComp : public juce::Component, public Layoutable
{
public:
    VoskComp (PluginUi* editor, LayoutMargins margins);

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
};

/** The component's Layoutable side, or null. */
inline Layoutable* as_layoutable (juce::Component* component)
{
    return dynamic_cast<Layoutable*> (component);
}

/** A length in pixels from a layout's fractions, truncated to a whole pixel: one that is not a
    number counts as none, and one past any screen (a fraction of 1e12 from a layout file, or an
    infinite one) stops at 100000 pixels, so that neither the conversion to int nor sums of such
    lengths can overflow. */
int to_screen_pixels (double length);

/** Gives a Layoutable the cell minus its insets (never a negative size); any other component
    takes the whole cell. */
void set_bounds_with_margins (juce::Component* component, juce::Rectangle<int> cell);

/** Shrinks the rectangle to a square on the side the justifications name (-1 start, 0 centre,
    1 end; other values leave that direction alone); changes it in place and returns it. */
juce::Rectangle<int>& justify_square_in_rect (juce::Rectangle<int>& rect, float h_just, float v_just);

bool is_visible_in_hierarchy (const juce::Component* component);

/** Reports a child that a container cannot place because it is not a Layoutable (once per
    kind of container). */
void report_not_layoutable (const char* container, juce::Component* child);

/** True when the candidate is the component itself or one of the containers around it, walking
    up through parents and, for a tab page not shown, the tabbed layout that owns it. Placing such
    a candidate inside the component would make the component tree a loop. */
bool is_self_or_container_of (const juce::Component* candidate, const juce::Component* component);

/** When the child is the container itself or holds it, logs an error line naming both (once per
    pair of names) and answers true: the container must not take it. */
bool refuse_child_holding_container (const char* container_kind, const Layoutable& container, juce::Component* child);

} // namespace tessaron
