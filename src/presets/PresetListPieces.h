#pragma once

#include "foundation/Signal.h"
#include "presets/PresetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <type_traits>

namespace tessaron
{

/** A row component of a list box that remembers which row it shows; it draws from that row. */
class ListRowComponent : public juce::Component
{
public:
    void set_row (int new_row) { row = new_row; }
    int get_row() const noexcept { return row; }

private:
    int row = -1;
};

/** A list box model whose rows are item components the concrete list makes; components are
    reused as the list scrolls, only their row number changing. */
template <typename Item>
class RowReusingListModel : public juce::ListBoxModel
{
    static_assert (std::is_base_of_v<ListRowComponent, Item>, "items remember their row");

public:
    /** The item component for a row: none (and the offered one deleted) outside the rows, a new
        one when none is offered, else the offered one set to the row. The selection is drawn by
        the item from its row. */
    juce::Component* refreshComponentForRow (int row, bool /*selected*/, juce::Component* existing) override
    {
        if (row < 0 || row >= getNumRows())
        {
            delete existing;
            return nullptr;
        }

        if (existing == nullptr)
            return make_item (row);

        auto* item = static_cast<Item*> (existing);
        item->set_row (row);
        return item;
    }

    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

protected:
    /** A new item showing the row; the list box owns it. */
    virtual Item* make_item (int row) = 0;
};

/** Hears a preset table's scroll bar through a callback the table sets (and drops when it goes). */
struct PresetTableScrollBarListener : juce::ScrollBar::Listener
{
    void scrollBarMoved (juce::ScrollBar* bar, double new_range_start) override
    {
        if (on_moved != nullptr)
            on_moved (bar, new_range_start);
    }

    std::function<void (juce::ScrollBar*, double)> on_moved;
};

/** The tag list's report: the row of the tag whose selection was toggled and its new state. */
using TagSelectionSignal = Signal<int, bool>;
/** The preset table's report of a row event: the preset and its row. */
using PresetRowSignal = Signal<PresetInfo, int>;

/** Whether two preset lists show the same presets in the same order: every text exactly equal,
    the files' paths equal regardless of letter case. A table replaces its list (and so its
    scrolling) only when this is false. */
bool preset_lists_equal (const juce::Array<PresetInfo>& list, const juce::Array<PresetInfo>& other);

} // namespace tessaron
