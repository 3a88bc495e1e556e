/*
 * Lays out one chain's module widgets as a row with a fixed left part, a reorderable middle strip
 * and a fixed right part. Insert, remove and move calls take an index over the whole row and
 * convert it to an index within the part that holds the module; the middle strip's order and
 * drag-out signals are converted the other way. Both conversions count entries in kinds, so that
 * list must stay in step with the three parts. A successful insert, a removal and a clear end in
 * update_capacity, which shares out the slots again.
 */
#include "ui/widgets/modulation/BlockStripWidget.h"

#include "blocks/framework/BlockChain.h"
#include "foundation/app/TheLog.h"

namespace tessaron
{

//==============================================================================
WidContainer_H::WidContainer_H (PluginUi* editor_ui)
    : H_Layout (editor_ui, LayoutMargins {})
{
    margins.W = 0.001f;
}

WidContainer_H::~WidContainer_H()
{
    removeAllChildren();
}

bool WidContainer_H::insert (juce::Component* component, int index)
{
    if (component == nullptr || index < 0 || index > items.size())
        return false;

    add_child (component, true);
    items.insert (index, std::shared_ptr<juce::Component> (component));
    rebuild();
    return true;
}

void WidContainer_H::remove (int index)
{
    if (! juce::isPositiveAndBelow (index, items.size()))
        return;

    // The component is detached first, because dropping the array's shared pointer may delete it.
    removeChildComponent (items[index].get());
    items.remove (index);
    rebuild();
}

void WidContainer_H::clear()
{
    removeAllChildren();
    items.clear();
    rebuild();
}

// Attaches the children again in the order of items, so the array alone decides the row's order.
// The weight set here matters to the row around this one, which update_capacity lays out
// afterwards.
void WidContainer_H::rebuild()
{
    removeAllChildren();
    margins.W = items.isEmpty() ? 0.001f : (float) items.size();

    for (auto& item : items)
        add_child (item.get(), true);

    relayout();
}

//==============================================================================
BlockStripWidget::BlockStripWidget (PluginUi* editor_ui, const juce::String& plus_tooltip,
                                    std::shared_ptr<BlockChain> block_chain)
    : H_Layout (editor_ui, LayoutMargins {}),
      left (editor_ui),
      right (editor_ui),
      middle (editor_ui, plus_tooltip),
      chain (std::move (block_chain))
{
    middle.remove_on_drag_out = true;

    const auto name = get_strip_name();
    left.id = "left  " + name;
    right.id = "right " + name;
    middle.id = "mid" + name;

    // The middle strip counts from its own first item, so the left modules are added back: with
    // two of them, a move from 0 to 1 goes out as 2 to 3. The count is taken at each emission
    // because the left part can change.
    middle._on_item_changed_order.connect (this, [this] (int from, int to) {
        const int l = count_left_fixed();
        _on_item_changed_order.emit (from + l, to + l);
    });
    middle._on_item_dragged_out.connect (this, [this] (int index) { _on_item_dragged_out.emit (index + count_left_fixed()); });

    add_child (&left, true);
    add_child (&middle, true);
    add_child (&right, true);

    add_float_param ("plus_size", &middle.plus_size);
    add_float_param ("plus_L", &middle.plus_button.margins.L);
    add_float_param ("plus_R", &middle.plus_button.margins.R);
    add_float_param ("plus_T", &middle.plus_button.margins.T);
    add_string_param ("plus_clr", &middle.plus_button.symbol_clr.name);
    add_string_param ("block_name_clr", &block_name_clr);
    add_string_param ("block_acc_clr", &block_acc_clr);

    update_capacity();
}

BlockStripWidget::~BlockStripWidget()
{
    // The three parts are members, not heap children, and are destroyed after this body, so
    // signals and child links are cut while they still exist.
    Receiver::disconnect();
    removeAllChildren();
}

juce::String BlockStripWidget::get_strip_name() const
{
    return chain != nullptr ? chain->get_strip_name() : juce::String();
}

int BlockStripWidget::count_left_fixed() const
{
    int n = 0;
    for (auto kind : kinds)
        n += kind == -1 ? 1 : 0;
    return n;
}

int BlockStripWidget::count_right_fixed() const
{
    int n = 0;
    for (auto kind : kinds)
        n += kind == 1 ? 1 : 0;
    return n;
}

void BlockStripWidget::update_capacity()
{
    // With five slots and one module on each side the middle gets 3, and the weights 1, 3 and 1
    // make every slot equally wide. More fixed modules than slots give 0, not a negative count.
    const int capacity = juce::jmax (0, total_slots - left.size() - right.size());
    middle.margins.W = (float) capacity;
    middle.set_slots (capacity);
    middle.show_items();
    middle.relayout();
    relayout();
}

bool BlockStripWidget::insert_item (juce::Component* widget, const juce::ValueTree& block_tree, int index)
{
    auto* layoutable = as_layoutable (widget);

    if (layoutable == nullptr)
        return false;

    layoutable->margins.W = 1.0f;
    auto block = chain != nullptr ? chain->get_block_for_tree (block_tree) : nullptr;

    if (block == nullptr)
        return false;

    if (index < 0 || index > kinds.size())
        return false;

    bool shown = false;
    int kind = 0;

    // The block's sort order picks the part: below 0 goes left, above 999 goes right, and 0 to 999
    // goes to the middle, which alone has a limit on its number of items.
    if (block->sort_order < 0)
    {
        kind = -1;
        shown = left.insert (widget, index);
    }
    else if (block->sort_order > 999)
    {
        kind = 1;
        // Subtracts the modules before the right part. With four modules, one of them on the
        // right, index 4 becomes 4 + 1 - 4 = 1, which appends. The formula needs kinds as it was
        // before this insert.
        shown = right.insert (widget, index + count_right_fixed() - kinds.size());
    }
    else if (middle.get_item_count() < middle.slots)
    {
        middle.removeAllChildren();
        middle.items.insert (index - count_left_fixed(), std::shared_ptr<juce::Component> (widget));
        middle.show_items();
        shown = true;
    }

    if (! shown)
    {
        // Recording it would shift every later strip index against what is shown.
        log_static_error ("BlockStripWidget: no room for the module '" + block->instance_id + "' in strip '" + get_strip_name()
                          + "'; it is not shown");
        return false;
    }

    kinds.insert (index, kind);
    update_capacity();
    return true;
}

void BlockStripWidget::remove_item (int index)
{
    if (index < 0)
        return;

    if (index < kinds.size())
    {
        const int kind = kinds[index];

        if (kind == -1)
            left.remove (index);
        else if (kind == 1)
            right.remove (index + count_right_fixed() - kinds.size());
        else
            middle.remove_item (index - count_left_fixed());

        // The entry goes only after the widget, since the index conversions above count it.
        kinds.remove (index);
    }
    else
    {
        middle.remove_item (index - count_left_fixed());
    }

    update_capacity();
}

void BlockStripWidget::move_item (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, kinds.size()) || ! juce::isPositiveAndBelow (to, kinds.size()))
        return;

    // Both ends must be middle modules. A move among them leaves kinds as it is, because every
    // entry it passes is 0.
    if (kinds[from] != 0 || kinds[to] != 0)
        return;

    const int l = count_left_fixed();
    middle.move_item (from - l, to - l);
}

void BlockStripWidget::clear()
{
    left.clear();
    right.clear();
    middle.remove_all_items();
    kinds.clear();
    // An emptied row gives its slots back to the middle at once, not at the next insert.
    update_capacity();
}

} // namespace tessaron
