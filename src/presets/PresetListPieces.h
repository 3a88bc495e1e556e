#pragma once

#include "foundation/signals/Signal.h"
#include "presets/PresetInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessaron
{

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
