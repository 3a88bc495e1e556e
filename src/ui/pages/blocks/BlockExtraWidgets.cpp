/*
 * Picks the extra displays by the block's dynamic type and registers each in the module's kit
 * under the id its layout uses. The curve display is bound to one parameter, while the matrix gets
 * no block at all: it calls back for its cells whenever it wants them.
 */
#include "ui/pages/blocks/BlockExtraWidgets.h"

#include "blocks/delay/DelayBlocks.h"
#include "blocks/modsys/ModSysCurveBlock.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/widgets/modulation/CurveMapWidget.h"
#include "ui/widgets/displays/LooperMatrix.h"

#include <memory>

namespace tessaron
{

void add_block_extra_widgets (const std::shared_ptr<VoiceBlock>& block, UiKit& kit, PluginUi& editor)
{
    if (auto* curve = dynamic_cast<ModSysCurveBlock*> (block.get()))
    {
        kit.add_component ("curve_display", new CurveMapWidget (&editor, curve->param_named ("Curve")), true);
        return;
    }

    if (auto loophole = std::dynamic_pointer_cast<FxLoophole> (block))
    {
        // The block may go before the grid: the poll then finds it gone and shows every dot unlit.
        std::weak_ptr<FxLoophole> weak = loophole;

        kit.add_component ("matrix",
                           new LooperMatrix (
                               &editor,
                               [weak] (int columns) {
            juce::Array<int> cells;

            // lock() holds the block just for this one poll; once the block is gone, the array
            // stays empty.
            if (auto held = weak.lock())
                for (int cell : held->window_progress (columns))
                    cells.add (cell);

            return cells;
                               }),
                           true);
    }
}

} // namespace tessaron
