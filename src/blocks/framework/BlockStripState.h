#pragma once

#include "blocks/framework/BlockBase.h"
#include "blocks/framework/BlockContext.h"
#include "foundation/signals/Signal.h"
#include "state/TheState.h"

#include <memory>

namespace tessaron
{

class BlockChain;

/** The state part of one block strip ("fx1", "exp1" .. "exp3"): which block instances the strip
    uses, in processing order, as the children of its tree. Every edit is an undoable change of
    the tree; the strip's signals carry it to the live chain, which rebuilds its sequence. Undo,
    presets and host state reach the chain the same way. Message thread only. */
class BlockStripState : public TheState::Part, public Receiver
{
public:
    BlockStripState (juce::String name, std::shared_ptr<LockWithCounter> lock, VoskUndoManager* undo_manager,
                     std::shared_ptr<BlockContext> model);
    ~BlockStripState() override;

    /** Adds the block's module at the place its sort order gives, with the block's parameters
        back at their defaults. Invalid tree when refused. */
    juce::ValueTree add_module (const BlockBase& identity);
    void remove_module (juce::ValueTree module, bool undoable);
    void remove_module_at (int index);
    void swap_modules (int a, int b, bool undoable);
    void remove_all_modules();
    juce::ValueTree get_module_tree (int index) const;

    // TheState::Part
    void on_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void on_child_order_changed (juce::ValueTree& parent, int old_index, int new_index) override;
    void on_property_changed (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::ValueTree get_tree() override { return tree; }
    bool sanitize (juce::ValueTree& incoming) override;

    juce::String name;
    juce::ValueTree tree;
    VoskUndoManager* undo_manager;
    Signal<juce::ValueTree, int> _on_module_removed;
    Signal<juce::ValueTree, int> _on_module_added;
    Signal<int, int> _on_modules_moved;
    Signal<juce::String> _on_property_changed;
    std::shared_ptr<LockWithCounter> lock;
    std::shared_ptr<BlockContext> model;
    /** The live chain: the first chain built for this strip. */
    std::shared_ptr<BlockChain> chain;

private:
    void remove_modulations_of (const juce::ValueTree& module);
};

} // namespace tessaron
