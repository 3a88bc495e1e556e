#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

class BlockPanel;
class VoiceBlock;

/** The panel of a block that keeps a long tail: the gear and the title every block has, and the
    settings' "clear" button, whose click asks the block to empty its tail before its next block
    of audio (the request never touches the engine from the message thread). */
void build_tail_panel (BlockPanel& panel, VoiceBlock& block, const juce::String& title);

} // namespace tessaron
