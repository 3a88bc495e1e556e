/*
 * Builds the page that edits a source's keyboard-tracking curve. The widget and a curve editor on
 * the source's tree go into the kit first, the layout reader then builds the kit, and only after
 * that is the "src" label looked up and numbered.
 */
#include "ui/pages/modulation/ModSrcUniKbdWidget.h"

#include "modulation/sources/ModSrcUniKbd.h"
#include "state/StateIds.h"
#include "ui/framework/PluginUi.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"
#include "ui/widgets/TextLabel.h"

namespace tessaron
{

ModSrcUniKbdWidget::ModSrcUniKbdWidget (PluginUi& editor, const juce::ValueTree& source_tree, VoskUndoManager* undo_manager)
    : H_Layout (&editor, LayoutMargins {}),
      kit (std::make_unique<UiKit> ("mod_src_kbd_page")),
      tree (source_tree),
      tree_signals (source_tree),
      source_index ((int) source_tree.getProperty (ids::MOD_SRC_INDEX, -1))
{
    kit->add_component ("mod_src_kbd_page", this, false);

    curve = new LinearCurveWidget (&editor, tree, ModSrcUniKbd::get_curve_id(), undo_manager);
    kit->add_component ("curve_edit", curve, true);

    if (editor.layout_reader != nullptr)
        editor.layout_reader->build_kit (*kit);

    if (auto* label = dynamic_cast<TextLabel*> (kit->find_component ("src")))
        label->set_text ("KBD " + juce::String (source_index));
}

ModSrcUniKbdWidget::~ModSrcUniKbdWidget()
{
    Receiver::disconnect();
    // Cleared ahead of the kit, which was handed the curve, so the raw pointer does not outlast
    // it.
    curve = nullptr;
    kit.reset();
}

} // namespace tessaron
