#pragma once

#include <memory>

namespace tessaron
{

class PluginUi;
class UiKit;
class VoiceBlock;

/** The displays a block's layout names beside its controls, registered in the module's kit before
    the layout is built (owned by the kit): the CURVE block's response "curve_display", bound to
    its Curve parameter, and LOOPHOLE's window grid "matrix", which polls the block's loopers.
    Blocks of other types add nothing. */
void add_block_extra_widgets (const std::shared_ptr<VoiceBlock>& block, UiKit& kit, PluginUi& editor);

} // namespace tessaron
