#pragma once

#include "state/LockWithCounter.h"
#include "state/VoskUndoManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tessaron
{

class ParamRegistry;
class ModulationRegistry;
class VoiceBlock;
class BlockStripState;

/** What blocks, chains and strips use of the instance's model. The model makes one (shared),
    fills it and hands it to the strips and chain definitions; blocks, chains and strips keep a
    shared reference, so the lists below outlive everyone who adds to them. Message thread. */
struct BlockContext
{
    ParamRegistry* param_registry = nullptr;
    VoskUndoManager* undo_manager = nullptr;
    std::shared_ptr<LockWithCounter> state_lock;
    ModulationRegistry* modulation_registry = nullptr;

    /** Stores the name of a module's preset in the instrument's own part; the model sets it. */
    std::function<void (const juce::String& module_id, const juce::String& name, bool undoable)> set_module_preset_name;

    /** The host's tempo in beats per minute, read on the audio thread (tempo-synced blocks);
        the model sets it. */
    std::function<double()> host_tempo;

    /** Every block object alive; each block adds itself when built and leaves when destroyed. */
    juce::Array<VoiceBlock*> live_blocks;

    /** The strips in the order they were built; each strip adds itself. */
    juce::Array<BlockStripState*> block_strips;

    BlockStripState* find_block_strip (const juce::String& name) const;
};

} // namespace tessaron
