/*
 * Adds one extra display to a block's kit, chosen by the block's run-time type: a curve view for a
 * ModSysCurveBlock, a dot matrix for an FxLoophole. A null pointer or another type of block leaves
 * the kit as it is.
 */
#include "ui/pages/BlockExtraWidgets.h"

#include "blocks/DelayBlocks.h"
#include "blocks/ModSysCurveBlock.h"
#include "ui/framework/UiKit.h"
#include "ui/widgets/CurveMapWidget.h"
#include "ui/widgets/LooperMatrix.h"

#include <memory>

namespace tessaron
{

void add_block_extra_widgets (const std::shared_ptr<VoiceBlock>& block, UiKit& kit, PluginUi& editor)
{
    if (auto* curve = dynamic_cast<ModSysCurveBlock*> (block.get()))
    {
        kit.add_component ("curve_display", new CurveMapWidget (&editor, curve->get_param_shared (0)), true);
        return;
    }

    if (auto loophole = std::dynamic_pointer_cast<FxLoophole> (block))
    {
        // The block may go before the grid: the poll then finds it gone and shows every dot unlit.
        std::weak_ptr<FxLoophole> weak = loophole;

        kit.add_component ("matrix", new LooperMatrix (&editor, [weak] (int columns)
        {
            juce::Array<int> cells;

            // The lock keeps the block alive until its cells are copied, so it cannot be destroyed
            // halfway through the loop.
            if (auto held = weak.lock())
                for (int cell : held->window_progress (columns))
                    cells.add (cell);

            return cells;
        }), true);
    }
}

} // namespace tessaron
