#include "blocks/framework/TailPanel.h"

#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"

namespace tessaron
{

void build_tail_panel (BlockPanel& panel, VoiceBlock& block, const juce::String& title)
{
    build_block_panel (panel, block.module_id, title);

    const juce::String clear_id { "clear" };

    if (! panel.has_widget (clear_id))
        return;

    // The module widget holds the block for as long as the button can be clicked.
    panel.on_click (clear_id, [&block] { block.request_clear(); });
    panel.add_self_handled_ids ({ clear_id });
}

} // namespace tessaron
