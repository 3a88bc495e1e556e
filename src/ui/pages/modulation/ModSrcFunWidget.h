#pragma once

#include "foundation/signals/ValueTreeSignals.h"
#include "ui/framework/layout/Layouts.h"
#include "ui/widgets/uix/UixBase.h"

#include <memory>

namespace tessaron
{

class LinearCurveWidget;
class VoskUndoManager;

/** The controller of the function page: the smoothing texts of "rise" and "fall", and the centre
    cross of the curve while the slot's bipolar switch is on. */
class ModSrcFunUix : public UixBase
{
public:
    ModSrcFunUix (PluginUi& editor, UiKit& kit, int source_index);
    ~ModSrcFunUix() override;

    void link_widgets() override;
    void sync_widgets() override { refresh_curve(); }
    UiKit& get_kit() override { return kit; }

    void connect_bipolar();
    void refresh_curve();
    juce::String bipolar_id() const { return "cfo" + juce::String (source_index) + "_BIPOLAR"; }

    UiKit& kit;
    int source_index;
};

/** The function page of a universal source: INPUT, the MAP curve ("UNI_FUN_CURVE"), RISE and
    FALL, BIPOL and the amount, in the kit "mod_src_fun_page". */
class ModSrcFunWidget : public H_Layout
{
public:
    ModSrcFunWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo_manager);
    ~ModSrcFunWidget() override;

    std::unique_ptr<UiKit> kit;
    juce::ValueTree tree;
    ValueTreeSignals tree_signals;
    VoskUndoManager* undo_manager = nullptr;
    int source_index = -1;
    std::shared_ptr<ModSrcFunUix> page;
};

} // namespace tessaron
