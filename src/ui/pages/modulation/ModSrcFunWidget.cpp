/*
 * Builds the function page of a modulation source and keeps the centre cross of its curve in step
 * with the slot's bipolar parameter. The widget registers itself and the curve editor in a kit,
 * lets the layout reader build it, and then creates a controller that finds its widgets in that
 * kit by name. The controller refreshes the cross whenever the parameter changes, and once more at
 * the end of construction through sync_widgets.
 */
#include "ui/pages/modulation/ModSrcFunWidget.h"

#include "params/PluginParam.h"
#include "state/StateIds.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"

namespace tessaron
{

ModSrcFunUix::ModSrcFunUix (PluginUi& editor_ui, UiKit& page_kit, int index)
    : UixBase (editor_ui),
      kit (page_kit),
      source_index (index)
{
    connect_bipolar();
}

ModSrcFunUix::~ModSrcFunUix()
{
    Receiver::disconnect();
}

void ModSrcFunUix::connect_bipolar()
{
    // For source index 3 this is "cfo3_BIPOLAR"; where no such parameter exists, nothing is
    // connected and refresh_curve leaves the curve alone.
    if (get_param (bipolar_id()) != nullptr)
        on_param_change (bipolar_id(), [this] (float) { refresh_curve(); });
}

void ModSrcFunUix::link_widgets()
{
    bind_slider_callback ("rise", smooth_time_text);
    bind_slider_callback ("fall", smooth_time_text);
}

void ModSrcFunUix::refresh_curve()
{
    auto* curve = dynamic_cast<LinearCurveWidget*> (kit.find_component ("curve_edit"));
    auto bipolar = get_param (bipolar_id());

    if (curve == nullptr || bipolar == nullptr)
        return;

    // The normalised value counts as on only above one half, so exactly 0.5 hides the cross.
    curve->show_cross = bipolar->get_value01() > 0.5f;
    curve->repaint();
}

//==============================================================================
ModSrcFunWidget::ModSrcFunWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo)
    : H_Layout (&editor, LayoutMargins {}),
      kit (std::make_unique<UiKit> ("mod_src_fun_page")),
      tree (source_tree),
      tree_signals (source_tree),
      undo_manager (undo),
      source_index ((int) source_tree.getProperty (ids::MOD_SRC_INDEX, -1))
{
    kit->add_component ("mod_src_fun_page", this, false);
    kit->add_component ("curve_edit", new LinearCurveWidget (&editor, tree, ids::UNI_FUN_CURVE, undo_manager), true);

    if (editor.layout_reader != nullptr)
        editor.layout_reader->build_kit (*kit);

    page = std::make_shared<ModSrcFunUix> (editor, *kit, source_index);
    page->link_state();
    page->link_signals();
    page->link_widgets();
    page->sync_widgets();
}

ModSrcFunWidget::~ModSrcFunWidget()
{
    Receiver::disconnect();
    // The controller holds a plain reference to the kit, so it is released before the kit goes.
    page.reset();
    kit.reset();
}

} // namespace tessaron
