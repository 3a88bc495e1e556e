#pragma once

#include "foundation/signals/ValueTreeSignals.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/framework/kit/UiKit.h"

#include <memory>

namespace tessaron
{

class LinearCurveWidget;
class VoskUndoManager;

/** The keyboard page of a universal source: its keyboard-tracking curve "curve_edit" in the kit
    "mod_src_kbd_page". The switcher mirrors the curve over the editor's keyboard while it is
    dragged. */
class ModSrcUniKbdWidget : public H_Layout
{
public:
    ModSrcUniKbdWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo_manager);
    ~ModSrcUniKbdWidget() override;

    std::unique_ptr<UiKit> kit;
    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    int source_index = -1;
    LinearCurveWidget* curve = nullptr;
};

} // namespace tessaron
