/*
 * Edits the module tree of one strip and turns changes of that tree into signals. An edit checks
 * its arguments, asks the chain if there is one, then changes the tree under the lock with the
 * undo manager passed along; it does not alter the chain's sequence itself. The on_ callbacks
 * report what happened to the tree, whoever changed it. Apart from this, sanitize repairs a tree
 * handed in from elsewhere and leaves no undo record.
 */
#include "blocks/framework/BlockStripState.h"

#include "blocks/framework/BlockChain.h"
#include "foundation/app/TheLog.h"
#include "modulation/ModulationRegistry.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

BlockStripState::BlockStripState (juce::String name_, std::shared_ptr<LockWithCounter> lock_, VoskUndoManager* undo_manager_,
                                  std::shared_ptr<BlockContext> model_)
    : TheState::Part (name_),
      name (name_),
      tree (make_object_tree (juce::Identifier (name_))),
      undo_manager (undo_manager_),
      lock (std::move (lock_)),
      model (std::move (model_))
{
    // The model holds a bare pointer to this strip, which the destructor has to take out again.
    if (model != nullptr)
        model->block_strips.add (this);
}

BlockStripState::~BlockStripState()
{
    // Disconnected first, so that no signal calls into the strip while it is being taken apart.
    Receiver::disconnect();

    if (model != nullptr)
        model->block_strips.removeAllInstancesOf (this);
}

juce::ValueTree BlockStripState::get_module_tree (int index) const
{
    // An index out of range gives an invalid tree, which remove_module then finds to be no child
    // and ignores.
    if (index < 0 || index >= tree.getNumChildren())
        return {};

    return tree.getChild (index);
}

juce::ValueTree BlockStripState::add_module (const BlockBase& identity)
{
    auto t = identity.to_tree();

    if (chain != nullptr)
    {
        auto block = chain->get_block_for_tree (t);

        if (block == nullptr)
        {
            log_static_error ("Can't add pedal " + identity.instance_id);
            return {};
        }

        // One module per instance: a second one would leave the tree and the sequence apart.
        if (tree.getChildWithProperty (ids::BLOCK_IID, identity.instance_id).isValid())
        {
            log_static_error ("Can't add pedal " + identity.instance_id + " twice");
            return {};
        }

        // The defaults are set before addChild, so the module enters the tree with its block
        // already reset. A refused add returns earlier and leaves the parameters alone.
        block->reset_to_defaults();
    }

    log_static ("Add Module " + identity.instance_id + " to " + name);

    const LockWithCounter::Scoped hold (*lock);
    // With no chain there is no sort order to consult, and -1 makes addChild append.
    const int index = chain != nullptr ? chain->find_insert_index (t) : -1;
    tree.addChild (t, index, undo_manager);
    return t;
}

void BlockStripState::remove_module (juce::ValueTree module, bool undoable)
{
    const int index = tree.indexOf (module);

    if (index < 0)
        return;

    const auto text = "Remove Module " + module.getProperty (ids::BLOCK_IID).toString() + " from " + name;

    // The undoable flag decides only whether this call opens a transaction of its own or just logs
    // the text; the removal below is handed undo_manager either way.
    if (undoable && undo_manager != nullptr)
        undo_manager->begin_transaction (text);
    else
        log_static (text);

    {
        const LockWithCounter::Scoped hold (*lock);
        remove_modulations_of (module);
        tree.removeChild (index, undo_manager);
    }

    if (undoable && undo_manager != nullptr)
        undo_manager->end_transaction();
}

void BlockStripState::remove_module_at (int index)
{
    remove_module (get_module_tree (index), true);
}

void BlockStripState::swap_modules (int a, int b, bool undoable)
{
    const int n = tree.getNumChildren();

    if (a < 0 || a >= n || b < 0 || b >= n)
        return;

    if (chain != nullptr && ! chain->can_swap_blocks (a, b))
        return;

    const auto text = "Swap Modules " + juce::String (a) + " and " + juce::String (b) + " in " + name;

    if (undoable && undo_manager != nullptr)
        undo_manager->begin_transaction (text);
    else
        log_static (text);

    {
        const LockWithCounter::Scoped hold (*lock);
        // This is a move, not an exchange: with modules A, B, C, moving 0 to 2 gives B, C, A.
        tree.moveChild (a, b, undo_manager);
    }

    if (undoable && undo_manager != nullptr)
        undo_manager->end_transaction();
}

void BlockStripState::remove_all_modules()
{
    const LockWithCounter::Scoped hold (*lock);

    juce::Array<juce::ValueTree> modules;
    // The children are gathered first because removing one while looping over the tree would
    // disturb the iteration.
    for (auto child : tree)
        modules.add (child);

    for (auto& module : modules)
    {
        remove_modulations_of (module);
        tree.removeChild (module, undo_manager);
    }
}

void BlockStripState::remove_modulations_of (const juce::ValueTree& module)
{
    if (chain == nullptr || model == nullptr || model->modulation_registry == nullptr)
        return;

    auto block = chain->get_block_for_tree (module);

    if (block == nullptr)
        return;

    for (auto& p : block->params)
        if (p != nullptr)
            model->modulation_registry->remove_all_modulations_to (p->def.id);
}

//==============================================================================
void BlockStripState::on_child_added (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A value tree also reports changes deep inside its children; only modules placed directly in
    // the strip count here.
    if (parent != tree)
        return;

    const int index = tree.indexOf (child);

    if (index >= 0)
        _on_module_added.emit (child, index);
}

void BlockStripState::on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parent != tree)
        return;

    const EmitScope scope;
    // The index comes from the callback, since the child has already left the tree and can no
    // longer be looked up.
    _on_module_removed.emit (child, index);
}

void BlockStripState::on_child_order_changed (juce::ValueTree& parent, int old_index, int new_index)
{
    if (parent != tree)
        return;

    const EmitScope scope;
    _on_modules_moved.emit (old_index, new_index);
}

void BlockStripState::on_property_changed (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed != tree)
        return;

    const EmitScope scope;
    _on_property_changed.emit (property.toString());
}

//==============================================================================
bool BlockStripState::sanitize (juce::ValueTree& incoming)
{
    if (! incoming.isValid() || incoming.getType().toString() != name)
        return false;

    // Without a chain nothing can be said about availability or order, so a tree of the right type
    // is accepted as it is.
    if (chain == nullptr)
        return true;

    auto sort_order_of = [this] (const juce::ValueTree& module) {
        auto block = chain->get_block_for_tree (module);
        return block != nullptr ? block->sort_order : 0;
    };

    juce::StringArray seen;

    // The index advances only when a module is kept: after a removal the next child has slid into
    // the same position.
    for (int i = 0; i < incoming.getNumChildren();)
    {
        auto module = incoming.getChild (i);
        const auto iid = module.getProperty (ids::BLOCK_IID).toString();

        if (chain->get_block_for_tree (module) == nullptr)
        {
            log_static_error ("Removed unavailable pedal: " + iid);
            incoming.removeChild (i, nullptr);
            continue;
        }

        // An instance can run once; a repeated id (an old or damaged file) would make every
        // later edit of the strip hit the wrong position of the chain.
        if (seen.contains (iid))
        {
            log_static_error ("Removed duplicate pedal: " + iid);
            incoming.removeChild (i, nullptr);
            continue;
        }

        seen.add (iid);
        ++i;
    }

    juce::Array<juce::ValueTree> out_of_order;
    // Example with sort orders 10, 30, 20, 40: running climbs to 30, so 20 is marked while 40
    // passes. A marked module does not lower running.
    int running = -1000000;

    for (auto module : incoming)
    {
        const int order = sort_order_of (module);

        if (order < running)
            out_of_order.add (module);
        else
            running = order;
    }

    for (auto& module : out_of_order)
    {
        log_static_error ("Removed pedal with wrong sorting order: " + module.getProperty (ids::BLOCK_IID).toString());
        incoming.removeChild (module, nullptr);
    }

    for (auto& module : out_of_order)
    {
        const auto iid = module.getProperty (ids::BLOCK_IID).toString();
        const int order = sort_order_of (module);
        int at = -1;

        for (int i = 0; i < incoming.getNumChildren(); ++i)
        {
            // The module goes before the first one whose order is not smaller: 20 put back into
            // 10, 30, 40 lands at index 1. Equal orders stop the search too, so it lands ahead of
            // its equals.
            if (sort_order_of (incoming.getChild (i)) >= order)
            {
                at = i;
                break;
            }
        }

        if (at >= 0)
            log_static_error ("Inserted pedal with wrong sorting order: " + iid);
        else
            log_static_error ("Appended pedal with wrong sorting order: " + iid);

        // The position is still -1 when every remaining order is smaller, and addChild then
        // appends.
        incoming.addChild (module, at, nullptr);
    }

    return true;
}

} // namespace tessaron
