#pragma once

#include "ui/framework/layout/Layouts.h"
#include "ui/widgets/modulation/StripWidget.h"

#include <memory>

namespace tessaron
{

class BlockChain;

/** A plain row of widgets in a given order; its own weight W is its number of widgets (0.001
    while empty), so that each widget takes one slot's width in the row around it. */
class WidContainer_H : public H_Layout
{
public:
    explicit WidContainer_H (PluginUi* editor);
    ~WidContainer_H() override;

    /** Takes ownership and answers true, unless the index is outside 0 ..= size: then nothing
        changes and the caller keeps the component. */
    bool insert (juce::Component* component, int index);
    void remove (int index);
    void clear();
    int size() const { return items.size(); }
    void rebuild();

    juce::Array<std::shared_ptr<juce::Component>> items;
};

/** The modules of one block strip in a row: modules that must stay at the start of the chain in
    a fixed part on the left, those that must stay at its end in a fixed part on the right, all
    others in a reorderable strip in the middle that ends with the "+" button. The row has
    `total_slots` slots of equal width; the middle strip gets what the fixed parts leave.
    Strip indices count every module in row order: `kinds` holds -1 (left), 0 (middle) or 1
    (right) per module. */
class BlockStripWidget : public H_Layout
{
public:
    BlockStripWidget (PluginUi* editor, const juce::String& plus_tooltip, std::shared_ptr<BlockChain> chain);
    ~BlockStripWidget() override;

    int count_left_fixed() const;
    int count_right_fixed() const;
    void update_capacity();

    /** Takes ownership of the widget and answers true when it is shown; otherwise nothing
        changes (no `kinds` entry) and the caller keeps the widget. */
    bool insert_item (juce::Component* widget, const juce::ValueTree& block_tree, int index);
    void remove_item (int index);
    void move_item (int from, int to);
    void clear();

    juce::String get_strip_name() const;
    PlusButton* get_plus_button() { return &middle.plus_button; }

    WidContainer_H left;
    WidContainer_H right;
    StripWidget_H middle;
    std::shared_ptr<BlockChain> chain;
    juce::String block_name_clr { "block_name" };
    juce::String block_acc_clr { "block_acc" };
    juce::Array<int> kinds;
    int total_slots = 5;

    Signal<int, int> _on_item_changed_order { "BlockStripWidget::_on_item_changed_order" };
    Signal<int> _on_item_dragged_out { "BlockStripWidget::_on_item_dragged_out" };
};

} // namespace tessaron
