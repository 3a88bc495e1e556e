#pragma once

#include "foundation/signals/Signal.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/layout/Layoutable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

/** The "+" at the end of a strip: a white circle outline with a plus, drawn in its symbol colour.
    What a click does is up to the strip's owner (`on_click` at the start of every press, or the
    button's own onClick). A drag that starts on it never drags a strip item. */
class PlusButton : public juce::DrawableButton, public Layoutable
{
public:
    PlusButton (PluginUi* editor, const juce::String& tooltip_text);

    /** The plus symbol as SVG text (400 x 400 view box). */
    static const char* svg_text();

    bool allows_parent_drag() override { return false; }
    void set_tooltip (const juce::String& text) override;
    void on_colours_changed() override { update_images(); }
    void mouseDown (const juce::MouseEvent& e) override;

    /** Rebuilds the images in the current symbol colours. */
    void update_images();

    NamedColour symbol_clr { "symb_off" };
    NamedColour disabled_clr { "symb_disabled" };
    Signal<bool, juce::MouseEvent> on_click { "PlusButton::on_click" };

private:
    std::unique_ptr<juce::Drawable> symbol;
    juce::String shown_clr_name;
};

/** A row of item components in equal slots, followed by a plus button. Items are reordered by
    dragging: the strip opens an animated gap at the drop position, and on release puts the item
    back and reports the wanted move; the owner changes its model and rebuilds the strip. With
    `remove_on_drag_out`, an item dropped outside the strip reports its removal instead.

    `StripWidget` stacks its items vertically; `StripWidget_H` lays them out side by side. */
class StripWidget : public juce::Component, public Layoutable, public juce::Timer
{
public:
    StripWidget (PluginUi* editor, const juce::String& plus_tooltip);
    ~StripWidget() override;

    virtual int index_at (juce::Point<int> p);
    virtual int index_under_mouse();
    virtual int drop_index();
    virtual bool can_drop (int target, int dragged);
    virtual bool is_draggable (int index);

    void show_items();
    /** Takes ownership of the item unless the strip is full (then the caller keeps it). */
    bool insert_item (juce::Component* item, int index);
    void remove_item (int index);
    void remove_all_items();
    void move_item (int from, int to);
    void set_slots (int n);
    int get_item_count() const { return items.size(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Presses and drags on the strip or any component inside it. */
    void strip_mouse_down (const juce::MouseEvent& e);
    void strip_mouse_drag (const juce::MouseEvent& e);
    void strip_mouse_up (const juce::MouseEvent& e);

    /** True when the event, made relative to the strip, lies outside it as a drop target. */
    bool is_outside (const juce::MouseEvent& e);

    float gap_at (int position) const;

    /** Slots a strip can have; the gap array has one entry more. */
    static constexpr int max_slots = 256;

    int slots = 5;
    bool show_plus = true;
    float plus_size = 0.2f;
    PlusButton plus_button;
    juce::Array<std::shared_ptr<juce::Component>> items;
    juce::Array<float> gaps;
    bool dragging = false;
    int target_index = -1;
    float gap_step = 0.1f;
    juce::ComponentDragger dragger;
    std::shared_ptr<juce::Component> dragged_item;
    int dragged_index = -1;
    bool first_movable = true;
    juce::Point<int> mouse_down_pos;
    bool remove_on_drag_out = false;
    int animation = 0;

    /** The last mouse position the strip saw, relative to it. */
    juce::Point<int> mouse_pos;

    Signal<int, int> _on_item_changed_order { "StripWidget::_on_item_changed_order" };
    Signal<int> _on_user_clicked_item { "StripWidget::_on_user_clicked_item" };
    Signal<int> _on_item_dragged_out;

protected:
    /** The slot length along the strip, in pixels (0 for a strip without slots). */
    float slot_length (float strip_length) const;
    /** A pixel position as an int, for any float (NaN reads 0). */
    static int to_pixels (double v);

private:
    /** Hears the strip and every component inside it, once per event. */
    struct ItemMouse : juce::MouseListener
    {
        explicit ItemMouse (StripWidget& s)
            : strip (s)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override { strip.strip_mouse_down (e); }
        void mouseDrag (const juce::MouseEvent& e) override { strip.strip_mouse_drag (e); }
        void mouseUp (const juce::MouseEvent& e) override { strip.strip_mouse_up (e); }
        StripWidget& strip;
    };

    bool file_drag_over_editor() const;
    void end_drag_state();

    ItemMouse item_mouse { *this };
};

class StripWidget_H : public StripWidget
{
public:
    using StripWidget::StripWidget;

    int index_at (juce::Point<int> p) override;
    void resized() override;
};

} // namespace tessaron
