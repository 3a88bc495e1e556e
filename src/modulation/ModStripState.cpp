/*
 * Holds the strip's tree, turns changes among its direct children into signals, and keeps the
 * selection on a source that exists. Repairs take two paths through the same sanitizers: sanitize
 * works on an incoming tree and then checks it against the source registry, while run_sanitizers
 * works on the live tree under the lock.
 */
#include "modulation/ModStripState.h"

#include "foundation/app/TheLog.h"
#include "modulation/ModSrcRegistry.h"
#include "state/ObjectTree.h"

namespace tessaron
{

ModStripState::ModStripState (const juce::String& type, std::shared_ptr<LockWithCounter> lock_, juce::UndoManager* undo_manager_,
                              std::shared_ptr<IModSys> hub_)
    : TheState::Part (type),
      tree (make_object_tree (type)),
      undo_manager (undo_manager_),
      lock (std::move (lock_)),
      hub (std::move (hub_))
{
    if (hub != nullptr)
        hub->mod_strip_state = this;
}

ModStripState::~ModStripState()
{
    Receiver::disconnect();

    if (hub != nullptr && hub->mod_strip_state == this)
        hub->mod_strip_state = nullptr;
}

void ModStripState::on_child_added (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Changes deeper down, such as in a source's own parameter nodes, have another parent and are
    // ignored.
    if (parent != tree)
        return;

    _on_fx_inserted.emit (child, parent.indexOf (child));
    _selected_mod_src_uuid.set (get_object_id (child));
}

void ModStripState::on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parent != tree)
        return;

    if (_selected_mod_src_uuid.get() == get_object_id (child))
    {
        // The child has already left the tree, so n counts the remaining ones: removing the
        // selected one of three gives n = 2 and selects child 1, the last.
        const int n = tree.getNumChildren();
        _selected_mod_src_uuid.set (n > 0 ? get_object_id (tree.getChild (n - 1)) : juce::String (no_source));
    }

    _on_fx_removed.emit (child, index);
}

void ModStripState::on_child_order_changed (juce::ValueTree& parent, int old_index, int new_index)
{
    if (parent == tree)
        _on_order_changed.emit (old_index, new_index);
}

bool ModStripState::sanitize (juce::ValueTree& incoming)
{
    if (! incoming.isValid() || incoming.getType().toString() != tree.getType().toString())
        return false;

    // This runs before the checks below, so default sources added here are checked as well.
    for (auto& sanitizer : sanitizers)
        sanitizer->sanitize_tree (*this, incoming);

    auto* registry = hub != nullptr ? hub->mod_src_registry : nullptr;

    if (registry == nullptr)
        return false;

    // Collected first, because removing children during the walk would disturb the iteration.
    std::vector<juce::ValueTree> unknown;

    for (const auto& child : incoming)
        if (! registry->has_kind (child.getType().toString()))
            unknown.push_back (child);

    for (auto& child : unknown)
    {
        log_static_error ("Removed unknown mod source: " + child.getType().toString());
        incoming.removeChild (child, nullptr);
    }

    for (const auto& child : incoming)
        if (! registry->conform_tree (child))
            return false;

    return true;
}

void ModStripState::add_sanitizer (ISanitizer* sanitizer)
{
    sanitizers.emplace_back (sanitizer);
}

void ModStripState::run_sanitizers()
{
    // The sanitizers for the expression, macro and universal sources take this lock again
    // themselves, so the thread holding it must be able to re-enter it.
    const LockWithCounter::Scoped scoped (lock);

    for (auto& sanitizer : sanitizers)
        sanitizer->sanitize (*this);
}

} // namespace tessaron
