/*
 * Links the PARTS subtree to its registered parts and listeners and tracks whether the state is
 * unsaved. Changes of the tree arrive in the valueTree callbacks, which forward them and raise the
 * unsaved flag unless a load, a delayed check or an undo/redo is under way. The flag is an atomic
 * that any thread may set; the tree's "dirty" property follows it on a thread that may edit. A
 * change of that property in turn updates the flag and emits the signal, which is how undo and
 * loads reach it.
 */
#include "state/TheState.h"

#include "foundation/files/FileHelper.h"
#include "foundation/text/ToString.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

//==============================================================================
TheState::Listener::Listener (juce::String type_name)
    : type (std::move (type_name))
{
}

TheState::Listener::~Listener()
{
    // The derived object is already gone at this point, so a slot may use the listener's address
    // but none of its overrides.
    _on_dtor.emit();
}

void TheState::Listener::on_child_added (juce::ValueTree&, juce::ValueTree&) {}
void TheState::Listener::on_child_removed (juce::ValueTree&, juce::ValueTree&, int) {}
void TheState::Listener::on_child_order_changed (juce::ValueTree&, int, int) {}
void TheState::Listener::on_property_changed (juce::ValueTree&, const juce::Identifier&) {}
void TheState::Listener::on_state_set() {}
void TheState::Listener::on_before_get_state() {}
void TheState::Listener::on_before_set_state() {}
bool TheState::Listener::may_update_property (juce::ValueTree&, const juce::Identifier&)
{
    return true;
}
void TheState::Listener::on_before_copy (juce::ValueTree, juce::ValueTree) {}

// The walk starts at the tree itself and ends at the root: a listener of type "MODS" hears of a
// change in MODS and in a MOD below it, but not of one in the parent of MODS.
bool TheState::Listener::is_relevant (const juce::ValueTree& tree) const
{
    if (type.isEmpty())
        return true;

    for (auto t = tree; t.isValid(); t = t.getParent())
        if (t.getType().toString() == type)
            return true;

    return false;
}

//==============================================================================
TheState::TheState (int log_instance, std::shared_ptr<LockWithCounter> state_lock,
                    juce::AudioProcessorValueTreeState& parameter_state_, VoskUndoManager* undo_manager_)
    : lock (std::move (state_lock)),
      parameter_state (parameter_state_),
      parts (make_object_tree (ids::PARTS)),
      undo_manager (undo_manager_),
      default_state (ids::DEFAULT_STATE),
      host_is_pluginval (juce::String (juce::PluginHostType().getHostDescription()) == "pluginval"),
      root (parameter_state_.state)
{
    jassert (lock != nullptr && undo_manager != nullptr);
    instance = log_instance;

    // Set and attached before the listener is added, and without the undo manager: building the
    // state triggers no callback and leaves nothing to undo.
    parts.setProperty (ids::dirty, false, nullptr);
    root.appendChild (parts, nullptr);
    root.addListener (this);
}

TheState::~TheState()
{
    // The slots on the listeners' _on_dtor signals capture this object, and a listener may be
    // destroyed after it.
    Receiver::disconnect();
    root.removeListener (this);
}

//==============================================================================
void TheState::add_part (Part* part)
{
    // The part's tree must already hold its default values, since what it contains now becomes the
    // default copy.
    jassert (part != nullptr);
    auto tree = part->get_tree();

    const LockWithCounter::Scoped hold (*lock);
    parts.appendChild (tree, nullptr);
    // A copy, because a ValueTree is a handle to shared data: later edits of the live part must
    // not reach the defaults, and one tree cannot have two parents.
    default_state.appendChild (tree.createCopy(), nullptr);
    listeners.add (part);
    part_map.set (tree.getType().toString(), part);
}

void TheState::add_listener (Listener* listener)
{
    jassert (listener != nullptr);
    listener->_on_dtor.connect (this, [this, listener] { remove_listener (listener); });
    listeners.add (listener);
}

void TheState::remove_listener (Listener* listener)
{
    // Does nothing for a listener that is not in the list, so one removed by hand can still be
    // destroyed later and come through here again.
    listeners.removeAllInstancesOf (listener);
}

int TheState::get_num_parts() const
{
    return parts.getNumChildren();
}

//==============================================================================
juce::String TheState::get_patch_name() const
{
    return parts.getProperty (ids::PATCH_NAME, "PRESET").toString();
}

juce::String TheState::set_patch_name (const juce::String& name, bool undoable)
{
    const auto cleaned = sanitize_name (name, "PRESET");

    // The cleaned name is compared, so a name that differs only in what cleaning removes opens no
    // empty transaction. A missing property reads as "PRESET", and setting that name then writes
    // nothing.
    if (cleaned != get_patch_name())
    {
        if (undoable)
            undo_manager->begin_transaction ("Change patchname");

        {
            const LockWithCounter::Scoped hold (*lock);
            // Goes through the undo manager in either case; "undoable" only decides whether the
            // edit gets a transaction of its own.
            parts.setProperty (ids::PATCH_NAME, cleaned, undo_manager);
        }

        if (undoable)
            undo_manager->end_transaction();
    }

    return cleaned;
}

juce::String TheState::get_patch_filename() const
{
    return parts.getProperty (ids::PATCH_FILENAME, juce::String()).toString();
}

void TheState::set_patch_filename (const juce::String& path)
{
    parts.setProperty (ids::PATCH_FILENAME, path, undo_manager);
}

bool TheState::is_unsaved() const
{
    return unsaved.load();
}

void TheState::set_unsaved (bool flag)
{
    // Stored before the tree is touched, because write_unsaved_to_tree reads the flag again rather
    // than taking it as an argument.
    unsaved.store (flag);

    if (may_edit_on_this_thread())
    {
        const LockWithCounter::Scoped hold (*lock);
        write_unsaved_to_tree();
    }
    else
    {
        post_unsaved_to_tree();
    }
}

void TheState::mark_unsaved_if_idle()
{
    // Each of the three holds the mark back by itself, and all are atomics because any thread that
    // changes the tree comes through here.
    if (is_setting_state.load() || dirty_flag_counter.load() != 0 || undo_redo_mode.load())
        return;

    // Only the first edit after a clean state goes on to the tree; later ones find the flag
    // already true and stop here.
    if (unsaved.exchange (true))
        return;

    // Runs inside a change of the tree, often under the parameter tree's own lock (its flush of
    // parameter values): taking the state lock here would order the two locks the reverse way
    // of a host thread that saves the state (state lock, then the flush) and could deadlock it.
    // Off the message thread (a host thread's flush of parameter values) the tree is not
    // touched at all: its property follows on the message thread.
    if (may_edit_on_this_thread())
        write_unsaved_to_tree();
    else
        post_unsaved_to_tree();
}

void TheState::write_unsaved_to_tree()
{
    // Read at the time of writing, so when several posts are queued each writes the latest flag,
    // and those that find the property equal write nothing.
    const bool flag = unsaved.load();
    if ((bool) parts.getProperty (ids::dirty, false) != flag)
        parts.setProperty (ids::dirty, flag, undo_manager);
}

void TheState::post_unsaved_to_tree()
{
    call_later (0, [] (TheState& state) {
        const LockWithCounter::Scoped hold (*state.lock);
        state.write_unsaved_to_tree();
    });
}

// Even without a delay the function never runs inside this call, only in a later message. The weak
// reference is taken now and looked up then, so a state destroyed in between is skipped.
void TheState::call_later (int delay_ms, std::function<void (TheState&)> function)
{
    juce::WeakReference<Receiver> weak (this);

    auto run = [weak, function = std::move (function)] {
        if (auto* receiver = weak.get())
            function (*static_cast<TheState*> (receiver));
    };

    if (delay_ms <= 0)
        juce::MessageManager::callAsync (std::move (run));
    else
        juce::Timer::callAfterDelay (delay_ms, std::move (run));
}

void TheState::schedule_unsaved_check (bool flag)
{
    log ("_any_property_not_updated 1: " + to_string (flag));

    call_later (0, [flag] (TheState& state) {
        {
            // set_unsaved takes the same lock again on this thread, so the lock has to be
            // re-entrant.
            const LockWithCounter::Scoped hold (*state.lock);
            state.set_unsaved (flag);
        }
        state.log ("_any_property_not_updated 2: " + to_string (flag));
    });

    // Raised here and not in the posted call, so edits in the rest of the current message are
    // covered too. It is a count because checks may overlap: with two under way, edits mark the
    // state again only after the second has ended.
    ++dirty_flag_counter;

    call_later (unsaved_check_delay_ms, [flag] (TheState& state) {
        {
            const LockWithCounter::Scoped hold (*state.lock);
            --state.dirty_flag_counter;
            // Set a second time to override whatever changed the flag during the wait.
            state.set_unsaved (flag);
        }
        log_static ("dirty flag counter after delay reached " + to_string (state.dirty_flag_counter.load()));
    });
}

void TheState::enter_undo_redo_mode()
{
    // Has to come before the undo itself, whose tree changes would otherwise mark the state
    // unsaved. Only begin_undo_redo_delay leads out of the mode, so the two calls belong together.
    undo_redo_mode = true;
}

void TheState::begin_undo_redo_delay()
{
    ++undo_redo_delay_count;
    log ("initiate undo/redo delay with count=" + to_string (undo_redo_delay_count));

    call_later (unsaved_check_delay_ms, [] (TheState& state) {
        // Undos at 0, 200 and 400 ms bring the count to 3; the timers end at 500, 700 and 900 ms,
        // and only the last finds 0 and leaves the mode.
        if (--state.undo_redo_delay_count == 0)
        {
            state.log ("The State: is no longer in undo/redo mode");
            state.undo_redo_mode = false;
        }
        else
        {
            state.log ("The State: redo/undo-delay finished with count=" + to_string (state.undo_redo_delay_count));
        }
    });
}

void TheState::set_setup_slot (juce::String type_name, std::function<juce::ValueTree()> getter,
                               std::function<void (const juce::ValueTree&)> apply, std::function<void (bool)> after_apply)
{
    // Replaces the slot as a whole, so callbacks from an earlier call are dropped.
    setup_slot = { std::move (type_name), std::move (getter), std::move (apply), std::move (after_apply) };
}

void TheState::set_instance_values_slot (juce::String type_name, std::function<juce::ValueTree()> getter,
                                         std::function<void (const juce::ValueTree&)> apply,
                                         std::function<void (bool)> after_apply)
{
    instance_values_slot = { std::move (type_name), std::move (getter), std::move (apply), std::move (after_apply) };
}

//==============================================================================
void TheState::for_each_relevant_listener (const juce::ValueTree& tree, const std::function<void (Listener&)>& call)
{
    // A callback may add or remove listeners, or destroy one: walk a copy and skip whoever left.
    const auto current = listeners;

    for (auto* listener : current)
        if (listeners.contains (listener) && listener->is_relevant (tree))
            call (*listener);
}

void TheState::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Forwards properties that sit directly on a part's tree; those of PARTS itself are announced
    // by signals further down.
    if (tree.getParent() == parts)
        for_each_relevant_listener (tree, [&] (Listener& l) { l.on_property_changed (tree, property); });

    // Kept apart from ordinary edits: clearing "dirty" would otherwise count as an edit and mark
    // the state unsaved again.
    if (tree == parts && property == ids::dirty)
    {
        // The tree's property also changes by undo and by loads: the flag follows it.
        const bool now_unsaved = (bool) parts.getProperty (ids::dirty, false);
        unsaved.store (now_unsaved);
        log ("unsaved state property changed to " + to_string (now_unsaved));
        _on_unsaved_state_change.emit (now_unsaved);
    }
    else
    {
        // The root is observed, so a change outside PARTS, such as a host parameter's PARAM node,
        // counts as an edit too.
        mark_unsaved_if_idle();
    }

    if (tree == parts)
    {
        if (property == ids::PATCH_NAME)
            _on_patch_name_change.emit();
        else if (property == ids::PATCH_FILENAME)
            _on_patch_filename_change.emit();
    }
}

void TheState::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A part being registered.
    if (parent == parts)
        return;

    _on_child_added.emit (child);

    for_each_relevant_listener (parent, [&] (Listener& l) { l.on_child_added (parent, child); });

    mark_unsaved_if_idle();

    // Comes last, when the signal and the listeners have already dealt with the new child.
    if (structure_changed_hook)
        structure_changed_hook (false);
}

void TheState::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    _on_child_removed.emit (child);

    // Relevance is judged by the parent, because the removed child is detached and has no way up
    // to its former ancestors.
    for_each_relevant_listener (parent, [&] (Listener& l) { l.on_child_removed (parent, child, index); });

    mark_unsaved_if_idle();

    if (structure_changed_hook)
        structure_changed_hook (false);
}

// A new order reaches listeners and marks the state, but unlike adding or removing it emits no
// signal and does not call the structure hook.
void TheState::valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index)
{
    mark_unsaved_if_idle();

    for_each_relevant_listener (parent, [&] (Listener& l) { l.on_child_order_changed (parent, old_index, new_index); });
}

// Counts as an edit only; listeners have no callback for it.
void TheState::valueTreeParentChanged (juce::ValueTree&)
{
    mark_unsaved_if_idle();
}

void TheState::valueTreeRedirected (juce::ValueTree&)
{
    mark_unsaved_if_idle();
}

} // namespace tessaron
