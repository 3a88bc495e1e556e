/*
 * Lays out items in equal slots along a strip, with a plus button after the last one while there
 * is room, and lets the user drag items. A drag takes the item out of items and holds it in
 * dragged_item, while timerCallback opens and closes gaps that resized turns into positions. On
 * release the item returns to its old index and a signal reports the move or the removal, so the
 * owner carries out the change. StripWidget_H does the same layout along x.
 */
#include "ui/widgets/modulation/StripWidget.h"

#include "ui/framework/kit/FramePainter.h"
#include "ui/framework/kit/LookAndFeel.h"
#include "ui/framework/PluginUi.h"

#include <cmath>
#include <limits>

namespace tessaron
{

//==============================================================================
const char* PlusButton::svg_text()
{
    // Every visible part is pure white, because update_images recolours the symbol by replacing
    // white.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 400\" width=\"400\" height=\"400\">"
           "<circle cx=\"200\" cy=\"200\" r=\"182\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"11\"/>"
           "<rect x=\"104.425\" y=\"190.362\" width=\"191.15\" height=\"19.276\" fill=\"#ffffff\"/>"
           "<rect x=\"190.362\" y=\"104.425\" width=\"19.276\" height=\"191.15\" fill=\"#ffffff\"/>"
           "</svg>";
}

PlusButton::PlusButton (PluginUi* editor_ui, const juce::String& tooltip_text)
    : juce::DrawableButton ("plus", juce::DrawableButton::ImageFitted),
      Layoutable (editor_ui, this, LayoutMargins {})
{
    setEdgeIndent (3);

    if (auto xml = juce::parseXML (juce::String (svg_text())))
        symbol = juce::Drawable::createFromSVG (*xml);

    set_tooltip (tooltip_text);
    update_images();
}

void PlusButton::set_tooltip (const juce::String& text)
{
    // Both bases have a tooltip setter, and both are given the same text.
    Layoutable::set_tooltip (text);
    setTooltip (text);
}

void PlusButton::update_images()
{
    if (symbol == nullptr)
        return;

    const auto normal = symbol_clr.colour();
    shown_clr_name = symbol_clr.name;

    auto make = [this] (juce::Colour c) {
        // Each state recolours a fresh copy, so symbol stays white and can be recoloured again.
        auto copy = symbol->createCopy();
        copy->replaceColour (juce::Colours::white, c);
        return copy;
    };

    auto plain = make (normal);
    auto over = make (normal.brighter (0.4f));
    auto down = make (normal.brighter (0.4f));
    auto disabled = make (disabled_clr.colour());
    // DrawableButton makes its own copies of the images, so these may be freed on return.
    setImages (plain.get(), over.get(), down.get(), disabled.get());
}

void PlusButton::mouseDown (const juce::MouseEvent& e)
{
    // A true answer means the press is handled; the base class then never sees it, so no button
    // click follows.
    if (on_click.emit (getToggleState(), e))
        return;

    juce::DrawableButton::mouseDown (e);
}

//==============================================================================
StripWidget::StripWidget (PluginUi* editor_ui, const juce::String& plus_tooltip)
    : Layoutable (editor_ui, this, LayoutMargins {}),
      plus_button (editor_ui, plus_tooltip)
{
    items.ensureStorageAllocated (5);
    // One gap more than there are slots: one before each slot and one after the last.
    gaps.insertMultiple (0, 0.0f, slots + 1);

    // Listening to nested children as well brings in presses on the items. Their coordinates are
    // relative to the child, hence the getEventRelativeTo calls below.
    addMouseListener (&item_mouse, true);
    add_child (&plus_button, true);

    add_float_param ("plus_size", &plus_size);
    add_float_param ("plus_L", &plus_button.margins.L);
    add_float_param ("plus_R", &plus_button.margins.R);
    add_float_param ("plus_T", &plus_button.margins.T);
    add_string_param ("plus_clr", &plus_button.symbol_clr.name);
}

StripWidget::~StripWidget()
{
    stopTimer();
    removeMouseListener (&item_mouse);

    // A strip closed mid-drag leaves no drag-out cursor behind.
    if (dragging)
        set_look_and_feel_drag_state (*this, false);

    // Items are shared and may outlive the strip, so they are detached here. The parent check
    // leaves alone those that have moved to another component.
    for (auto& item : items)
        if (item != nullptr && item->getParentComponent() == this)
            removeChildComponent (item.get());

    if (dragged_item != nullptr && dragged_item->getParentComponent() == this)
        removeChildComponent (dragged_item.get());
}

int StripWidget::to_pixels (double v)
{
    // False only for NaN, which has no meaningful pixel position.
    if (! (v == v))
        return 0;

    // The limit of 2^24 keeps the cast to int defined for huge or infinite positions.
    constexpr double limit = 1 << 24;
    return (int) juce::jlimit (-limit, limit, v);
}

float StripWidget::slot_length (float strip_length) const
{
    return slots > 0 ? strip_length / (float) slots : 0.0f;
}

int StripWidget::index_at (juce::Point<int> p)
{
    // Open gaps are not counted. With a height of 200 and 5 slots a slot is 40, so y = 90 gives
    // index 2. The result may lie beyond the last item.
    const float slot = slot_length ((float) getHeight());
    return slot > 0.0f ? to_pixels ((double) p.y / (double) slot) : 0;
}

int StripWidget::index_under_mouse()
{
    return index_at (mouse_pos);
}

int StripWidget::drop_index()
{
    // During a drag the item is out of the list, so size() is the place after the last remaining
    // item: with 4 items, 3 remain and 0..3 covers every final position.
    return juce::jlimit (0, items.size(), index_under_mouse());
}

bool StripWidget::can_drop (int target, int dragged)
{
    // With a fixed first item, position 0 neither accepts a drop gap nor gives up its item.
    return first_movable || (target != 0 && dragged != 0);
}

bool StripWidget::is_draggable (int index)
{
    // The index must not be negative; the caller clamps it to 0 first.
    return index < items.size() && (first_movable || index != 0);
}

float StripWidget::gap_at (int position) const
{
    return juce::isPositiveAndBelow (position, gaps.size()) ? gaps.getUnchecked (position) : 0.0f;
}

void StripWidget::show_items()
{
    for (auto& item : items)
        add_child (item.get(), true);

    add_child (&plus_button, true);
    resized();
}

bool StripWidget::insert_item (juce::Component* item, int index)
{
    // On false the strip has not taken the item and the caller still owns it; on success a
    // shared_ptr takes it over.
    if (item == nullptr || items.size() >= slots)
        return false;

    // All children are detached and added again so that their stacking follows the list order.
    removeAllChildren();
    items.insert (index, std::shared_ptr<juce::Component> (item));
    show_items();
    return true;
}

void StripWidget::remove_item (int index)
{
    // Refused during a drag, when dragged_index still refers to the list with the dragged item in
    // it.
    if (dragging || ! juce::isPositiveAndBelow (index, items.size()))
        return;

    removeChildComponent (items[index].get());
    items.remove (index);
    resized();
}

void StripWidget::remove_all_items()
{
    // Counting down keeps the remaining indices valid while entries are removed.
    for (int i = items.size(); --i >= 0;)
    {
        removeChildComponent (items[i].get());
        items.remove (i);
    }

    resized();
}

void StripWidget::move_item (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, items.size()) || ! juce::isPositiveAndBelow (to, items.size()))
        return;

    if (from != to)
        items.move (from, juce::jmin (to, items.size() - 1));

    removeAllChildren();
    show_items();
}

void StripWidget::set_slots (int n)
{
    // Items beyond a smaller slot count are kept; the strip then just takes no more and hides the
    // plus button.
    slots = juce::jlimit (0, max_slots, n);
    gaps.resize (slots + 1);
    show_items();
    resized();
}

void StripWidget::paint (juce::Graphics& g)
{
    paint_frame (*this, g, *this);
}

bool StripWidget::file_drag_over_editor() const
{
    return editor != nullptr && editor->file_drag_active;
}

void StripWidget::strip_mouse_down (const juce::MouseEvent& e)
{
    if (file_drag_over_editor())
        return;

    mouse_pos = e.getEventRelativeTo (this).getPosition();
    const int position = juce::jmax (0, index_under_mouse());

    if (position < items.size())
        if (_on_user_clicked_item.emit (position))
            return;

    mouse_down_pos = mouse_pos;
}

bool StripWidget::is_outside (const juce::MouseEvent& e)
{
    const auto r = e.getEventRelativeTo (this);
    // At a width of 100, x = 120 still counts as inside and 121 does not. e.y - r.y cancels the
    // pointer position and leaves the distance from the strip's top to the event's component.
    return r.x < 0 || (float) r.x > 1.2f * (float) getWidth() || std::abs (e.y - r.y) > getHeight();
}

void StripWidget::strip_mouse_drag (const juce::MouseEvent& e)
{
    if (file_drag_over_editor())
        return;

    mouse_pos = e.getEventRelativeTo (this).getPosition();

    // More than 2 pixels of movement are needed, so a slightly shaky click does not start a drag.
    if (! dragging && e.getDistanceFromDragStart() > 2)
    {
        auto* pressed = as_layoutable (e.originalComponent);
        const bool allowed = pressed == nullptr || pressed->allows_parent_drag();
        // Uses the press position, because the pointer may already be over a neighbour by now.
        const int i = juce::jmax (0, index_at (mouse_down_pos));

        if (allowed && is_draggable (i) && as_layoutable (items[i].get()) != nullptr)
        {
            animation = 1;
            dragging = true;
            // This reference keeps the component alive once it has left items.
            dragged_item = items[i];
            items.remove (i);

            // The gap starts fully open so that nothing jumps: with slots of 40 and item 1 of
            // three lifted out, the last item stays at 40 + 40 = 80.
            if (i < gaps.size())
                gaps.set (i, 1.0f);
            else if (i == gaps.size())
                gaps.add (1.0f);

            dragger.startDraggingComponent (dragged_item.get(), e);
            dragged_index = i;
            startTimer (10);
        }
    }

    if (dragging && dragged_item != nullptr)
    {
        dragged_item->toFront (false);
        target_index = drop_index();
        dragger.dragComponent (dragged_item.get(), e, nullptr);

        if (remove_on_drag_out)
            set_look_and_feel_drag_state (*this, is_outside (e));
    }
}

void StripWidget::strip_mouse_up (const juce::MouseEvent& e)
{
    if (dragging)
    {
        // With the gaps at zero, the next timer tick finds nothing to close, stops the timer and
        // lays the strip out again.
        for (auto& gap : gaps)
            gap = 0.0f;

        if (dragged_item != nullptr)
            items.insert (dragged_index, dragged_item);

        // Copied now because end_drag_state resets both members to -1. The signal below is sent
        // even when from equals to.
        const int from = dragged_index, to = target_index;
        const bool dropped_out = remove_on_drag_out && is_outside (e);
        end_drag_state();
        set_look_and_feel_drag_state (*this, false);

        if (dropped_out)
        {
            // After the mouse handling; a strip gone by then is left alone.
            juce::MessageManager::callAsync ([strip = juce::Component::SafePointer<StripWidget> (this), from] {
                if (strip != nullptr)
                    strip->_on_item_dragged_out.emit (from);
            });
        }
        else
        {
            // The owner may rebuild or delete the strip from here: nothing of it is touched after.
            _on_item_changed_order.emit (from, to);
        }

        return;
    }

    set_look_and_feel_drag_state (*this, false);
}

void StripWidget::end_drag_state()
{
    dragging = false;
    dragged_item.reset();
    dragged_index = -1;
    animation = 2;
    target_index = -1;
}

void StripWidget::timerCallback()
{
    // A fixed first item keeps gap 0 out of the animation.
    const int first = first_movable ? 0 : 1;

    if (animation == 1)
    {
        const int t = juce::jmax (0, index_under_mouse());
        // Includes the place after the last remaining item. If the pointer is further on, no gap
        // opens and all of them close.
        const int end = juce::jmin (gaps.size(), items.size() + 1);

        for (int p = first; p < end; ++p)
        {
            const bool opens = p == t && can_drop (t, dragged_index);
            // The gap under the pointer grows while the others shrink by the same step, so items
            // slide apart over several ticks.
            gaps.set (p, juce::jlimit (0.0f, 1.0f, gaps[p] + (opens ? gap_step : -gap_step)));
        }

        resized();
    }
    else if (animation == 2)
    {
        float sum = 0.0f;

        for (int p = first; p < gaps.size(); ++p)
        {
            gaps.set (p, juce::jlimit (0.0f, 1.0f, gaps[p] - gap_step));
            sum += gaps[p];
        }

        // jlimit brings each gap to exactly 0, so the sum does reach zero and the timer ends.
        if (! (sum > 0.0f))
        {
            animation = 0;
            stopTimer();
        }

        resized();
    }
}

void StripWidget::resized()
{
    const float slot = slot_length ((float) getHeight());
    // Kept as a fraction and cut to pixels only when placing, so errors don't add up: height 100
    // with 3 slots puts items at 0, 33 and 66.
    double pos = 0.0;

    for (int i = 0; i < items.size(); ++i)
    {
        pos += (double) gap_at (i) * slot;
        set_bounds_with_margins (items[i].get(), { 0, to_pixels (pos), getWidth(), to_pixels (slot) });
        pos += slot;
    }

    const bool room = items.size() < slots && show_plus;

    // The gap after the last item pushes the button along, making room for a drop at the end.
    if (room)
        set_bounds_with_margins (&plus_button, { 0, to_pixels (pos + (double) gap_at (items.size()) * slot), getWidth(),
                                                 to_pixels ((double) slot * plus_size) });

    plus_button.setVisible (room);
}

//==============================================================================
int StripWidget_H::index_at (juce::Point<int> p)
{
    // The same calculation as in the vertical strip, with x and the width in place of y and the
    // height.
    const float slot = slot_length ((float) getWidth());
    return slot > 0.0f ? to_pixels ((double) p.x / (double) slot) : 0;
}

void StripWidget_H::resized()
{
    const float slot = slot_length ((float) getWidth());
    double pos = 0.0;

    for (int i = 0; i < items.size(); ++i)
    {
        pos += (double) gap_at (i) * slot;
        set_bounds_with_margins (items[i].get(), { to_pixels (pos), 0, to_pixels (slot), getHeight() });
        pos += slot;
    }

    const bool room = items.size() < slots && show_plus;

    if (room)
        set_bounds_with_margins (&plus_button, { to_pixels (pos + (double) gap_at (items.size()) * slot), 0,
                                                 to_pixels ((double) slot * plus_size), getHeight() });

    plus_button.setVisible (room);
}

} // namespace tessaron
