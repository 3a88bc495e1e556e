#include "state/TheState.h"

#include "foundation/files/FileHelper.h"
#include "foundation/text/StringUtils.h"
#include "state/ObjectTree.h"
#include "state/StateFile.h"
#include "state/StateIds.h"

#include <atomic>
#include <cmath>

namespace tessaron
{

namespace
{
constexpr juce::uint32 xml_magic = 0x21324356;

/** The XML of the framework's binary wrapper, or nothing when the data is not one. */
std::unique_ptr<juce::XmlElement> xml_from_binary (const void* data, size_t size)
{
    if (data == nullptr || size <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != xml_magic)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0)
        return {};

    const auto text_size = std::min (length, size - 8);
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) text_size));
}

void apply_extra_slot (const TheState::ExtraStateSlot& slot, juce::ValueTree& tree, bool is_setup, TheState& state)
{
    if (slot.type_name.isEmpty())
        return;

    auto child = tree.getChildWithName (slot.type_name);
    if (! child.isValid())
        return;

    tree.removeChild (child, nullptr);

    if (! slot.apply)
        return;

    if (is_setup)
        state.log ("Received setup '" + child.getProperty ("SetupName", "invalid").toString() + "'");
    else
        state.log ("Received instance vals");

    // The values come from outside: the slot vets each one as it vets a file's.
    slot.apply (child);

    if (slot.after_apply)
        slot.after_apply (false);
}
} // namespace

//==============================================================================
bool TheState::may_edit_on_this_thread() const
{
    if (building_thread != nullptr && juce::Thread::getCurrentThreadId() == building_thread)
        return true;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager());
}

bool TheState::run_on_message_thread_and_wait (std::function<void()> function, int timeout_ms)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return false;

    if (may_edit_on_this_thread())
    {
        function();
        return true;
    }

    // The caller holds no lock while it waits, and waits no longer than the time given: a host
    // that keeps its message thread busy meanwhile (some hold it while they load a preset) goes
    // on, and the call runs once the message thread is free. Whoever ends first, the other still
    // finds the event alive.
    auto done = std::make_shared<juce::WaitableEvent> (true);
    const bool posted = juce::MessageManager::callAsync ([function = std::move (function), done] {
        function();
        done->signal();
    });

    if (! posted)
    {
        log_error ("can't hand the state over to the message thread");
        return false;
    }

    if (! done->wait (timeout_ms))
        log ("the message thread did not take the state within " + juce::String (timeout_ms)
             + " ms - it is applied once the message thread is free");
    return true;
}

//==============================================================================
void TheState::get_plugin_state (juce::MemoryBlock& destination, bool as_xml)
{
    // A state handed over that the message thread has not applied yet is the one the host set:
    // it gets that back rather than the sound before it.
    {
        const juce::ScopedLock guard (pending_lock);
        if (pending.number != 0 && pending.as_xml == as_xml)
        {
            destination = pending.data;
            return;
        }
    }

    _on_before_get_state.emit();
    for (auto* listener : listeners)
        listener->on_before_get_state();

    const LockWithCounter::Scoped hold (*lock);

    auto copy = parameter_state.copyState();

    // Each parameter's values straight from the parameter: beside the plain value the host's
    // normalised one, which a plain float may not hold. The plain value is replaced, not set,
    // since a tree takes two numbers closer than 2.2e-16 for equal and would keep a stale 0.
    for (auto child : copy)
        if (child.hasType (ids::PARAM))
            if (auto* param = parameter_state.getParameter (child.getProperty (ids::id).toString()))
            {
                const float value01 = param->getValue();
                child.removeProperty (ids::value, nullptr);
                child.setProperty (ids::value, (double) param->convertFrom0to1 (value01), nullptr);
                child.setProperty (ids::value01, (double) value01, nullptr);
            }

    if (setup_slot.getter)
    {
        auto setup = setup_slot.getter();
        copy.appendChild (setup.createCopy(), nullptr);
        log ("stored the current setup '" + setup.getProperty ("SetupName", "invalid").toString() + "'");
    }
    if (instance_values_slot.getter)
    {
        copy.appendChild (instance_values_slot.getter().createCopy(), nullptr);
        log ("stored the current instance values'");
    }

    destination.reset();
    if (as_xml)
    {
        if (auto xml = copy.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }
    else
    {
        juce::MemoryOutputStream out (destination, false);
        copy.writeToStream (out);
    }
}

bool TheState::set_plugin_state_from_memory (const void* data, size_t size, bool as_xml, const juce::StringArray& skip_list)
{
    const auto expected_type = parameter_state.state.getType().toString();
    juce::ValueTree tree;

    // Everything is checked before anything is applied: a refused chunk changes nothing.
    if (as_xml)
    {
        auto xml = xml_from_binary (data, size);
        if (xml == nullptr)
        {
            log_error ("can't load plugin state as it is empty");
            if (user_message != nullptr)
                user_message->show_error ("Can't load - invalid format!");
            return false;
        }
        if (! xml->hasTagName (expected_type))
        {
            log_error ("con't load plugin state as it has wrong type - no tag '" + expected_type + "'");
            if (user_message != nullptr)
                user_message->show_error ("Can't load - invalid format");
            return false;
        }
        tree = juce::ValueTree::fromXml (*xml);
    }
    else
    {
        tree = read_state_tree (data, size, "host chunk");
        if (! tree.isValid())
        {
            log_error ("can't load plugin state as the format is incorrect.");
            if (user_message != nullptr)
                user_message->show_error ("Can't load - invalid format!");
            return false;
        }
        if (! tree.hasType (juce::Identifier (expected_type)))
        {
            log_error ("con't load plugin state as it has wrong type - no tag '" + expected_type + "'");
            if (user_message != nullptr)
                user_message->show_error ("Can't load - invalid format!");
            return false;
        }
    }

    if (! tree.getChildWithName (ids::PARTS).isValid())
    {
        log_error ("can't load plugin state as the format is incorrect.");
        return false;
    }

    const auto number = ++loads_asked;
    const bool handed_over = ! may_edit_on_this_thread();
    if (handed_over)
    {
        const juce::ScopedLock guard (pending_lock);
        pending.number = number;
        pending.as_xml = as_xml;
        pending.data.replaceAll (data, size);
    }

    juce::WeakReference<Receiver> weak (this);
    auto apply = [weak, tree, as_xml, skip_list, number]() mutable {
        auto* state = static_cast<TheState*> (weak.get());
        if (state == nullptr)
            return;

        // Once this load is applied (or dropped), no older chunk waits: the live state answers.
        const juce::ScopeGuard no_longer_pending { [state, number] { state->forget_pending (number); } };

        // Reached late, after a newer load was applied: the newer one stands.
        if (number < state->newest_applied)
        {
            state->log ("a state handed over earlier is dropped - a newer one was loaded meanwhile");
            return;
        }
        state->newest_applied = number;

        // The XML form leaves the setup trees in the tree; set_plugin_state ignores them.
        if (! as_xml)
        {
            apply_extra_slot (state->setup_slot, tree, true, *state);
            apply_extra_slot (state->instance_values_slot, tree, false, *state);
        }

        tree.getChildWithName (ids::PARTS).setProperty (ids::PATCH_FILENAME, juce::String(), nullptr);
        state->set_plugin_state (tree, "switch sound", skip_list, false);
    };

    // The validator sets the state from a thread of its own and reads the parameters back as soon
    // as the call returns, with no editor open; its message thread may not reach a handed-over
    // load within the wait on a loaded machine. There the load runs on the calling thread, after
    // the same wait, under the state lock; with an editor open it is handed over as for any host.
    if (handed_over && host_is_pluginval && (open_editor_count == nullptr || open_editor_count() <= 0))
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - start < (juce::uint32) host_load_timeout_ms)
            juce::Thread::sleep (5);

        const auto caller = juce::Thread::getCurrentThreadId();
        auto expected = decltype (caller) { nullptr };
        if (building_thread.compare_exchange_strong (expected, caller))
        {
            const juce::ScopeGuard no_longer { [this] { building_thread = nullptr; } };
            apply();
            return true;
        }
        // Another thread applies a state on its own meanwhile: this one is handed over.
    }

    const bool taken = run_on_message_thread_and_wait (std::move (apply));
    if (! taken)
        forget_pending (number);
    return taken;
}

void TheState::forget_pending (juce::uint64 up_to)
{
    const juce::ScopedLock guard (pending_lock);
    if (pending.number <= up_to)
        pending = {};
}

bool TheState::save_to_file (const juce::File& file)
{
    _on_before_get_state.emit();
    _on_before_save.emit();
    for (auto* listener : listeners)
        listener->on_before_get_state();

    const auto path = file.getFullPathName();
    auto parent = file.getParentDirectory();
    if (! parent.isDirectory() && ! parent.createDirectory().wasOk())
    {
        log_error ("Can't save current state - failed to open " + path);
        if (user_message != nullptr)
            user_message->show_error ("Save failed - no permission to access the file " + path);
        return false;
    }

    auto name = file.getFileNameWithoutExtension();
    if (name.isEmpty())
        name = file.getFileName();

    juce::ValueTree copy;
    {
        const LockWithCounter::Scoped hold (*lock);
        copy = parameter_state.copyState();

        // A skewed range loses precision on its way through the normalised value: store the
        // parameter's own plain value.
        for (auto child : copy)
        {
            if (! child.hasType (ids::PARAM))
                continue;
            auto* param = parameter_state.getParameter (child.getProperty (ids::id).toString());
            if (param == nullptr)
                continue;
            const auto& range = param->getNormalisableRange();
            if (range.skew != 1.0f)
                child.setProperty (ids::value, (double) range.convertFrom0to1 (param->getValue()), nullptr);
        }
    }

    auto copy_parts = copy.getChildWithName (ids::PARTS);
    copy_parts.setProperty (ids::PATCH_NAME, sanitize_name (name, "PRESET"), nullptr);
    copy_parts.removeProperty (ids::PATCH_FILENAME, nullptr);

    if (const auto failure = write_tree_file (copy, file); failure != WriteFailure::none)
    {
        log_error ("Can't save current state - failed to write " + path);
        if (user_message != nullptr)
            user_message->show_error (save_failure_text (failure, file));
        return false;
    }

    set_patch_name (name, false);

    const auto text = "Successfully wrote current state as '" + file.getFileName() + "'";
    log (text);
    if (user_message != nullptr)
        user_message->show_message (text);

    {
        const LockWithCounter::Scoped hold (*lock);
        set_patch_filename (path);
        log ("saved state");
        set_unsaved (false);
    }

    _on_saved.emit (file);
    return true;
}

bool TheState::set_plugin_state_from_file (const juce::File& file, const juce::StringArray& skip_list)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.existsAsFile())
        return false;

    // Read whole: a file far beyond any sound is not read at all.
    if (file.getSize() > max_state_file_bytes)
    {
        log_error ("Cant load state file as it is too large: " + file.getFullPathName() + " (" + juce::String (file.getSize())
                   + " bytes)");
        return false;
    }

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return false;

    const LockWithCounter::Scoped hold (*lock);
    if (! set_plugin_state_from_memory (block.getData(), block.getSize(), false, skip_list))
        return false;

    set_patch_filename (file.getFullPathName());
    log ("set_plugin_state_from_file finished");
    return true;
}

//==============================================================================
void TheState::set_plugin_state (juce::ValueTree tree, const juce::String& transaction_name, const juce::StringArray& skip_list,
                                 bool mark_unsaved)
{
    // The live tree is edited on the message thread only.
    if (! may_edit_on_this_thread())
    {
        juce::WeakReference<Receiver> weak (this);
        run_on_message_thread_and_wait ([weak, tree, transaction_name, skip_list, mark_unsaved] {
            if (auto* state = static_cast<TheState*> (weak.get()))
                state->set_plugin_state (tree, transaction_name, skip_list, mark_unsaved);
        });
        return;
    }

    const ScopedBreadcrumb section ("state load");
    log ("TheState::set_plugin_state starts ...");

    for (auto* listener : listeners)
    {
        listener->on_before_set_state();
        _on_before_set_state.emit();
    }

    struct EndStep
    {
        TheState& state;
        ~EndStep()
        {
            for (auto* listener : state.listeners)
                listener->on_state_set();
            state._on_set_state_ended.emit();
            state.is_setting_state = false;
            state.log ("TheState::set_plugin_state ended.");
        }
    } end_step { *this };

    const LockWithCounter::Scoped hold (*lock);

    // The PARAM trees must hold the live values before the load, or undo would restore stale ones.
    parameter_state.copyState();

    undo_manager->begin_transaction (transaction_name);
    struct TransactionEnd
    {
        TheState& state;
        ~TransactionEnd()
        {
            state._on_state_loaded.emit();
            state.undo_manager->end_transaction();
        }
    } transaction_end { *this };

    tree = upgrade_state (tree);

    if (post_state_modifier)
    {
        log ("Call post-state-modifier");
        tree = post_state_modifier (tree);
    }

    // Checked before the live parts are touched, so that a bad tree leaves them whole.
    const auto new_parts = tree.getChildWithName (ids::PARTS);
    if (! new_parts.isValid())
    {
        log_error ("can't set new plugin state - format error");
        if (user_message != nullptr)
            user_message->show_error ("Can't load - invalid format!");
        return;
    }

    int invalid_trees = 0;
    count_invalid_trees (tree, invalid_trees);
    if (invalid_trees > 0)
        log_static (debug_string_of_value_tree (tree));

    log ("before copying new state");

    set_unsaved (mark_unsaved);
    is_setting_state = true;

    for (int p = parts.getNumChildren(); --p >= 0;)
    {
        auto part = parts.getChild (p);
        for (int c = part.getNumChildren(); --c >= 0;)
            part.removeChild (c, undo_manager);
    }

    set_patch_name (new_parts.getProperty (ids::PATCH_NAME, "PRESET").toString(), false);
    parts.setProperty (ids::PATCH_FILENAME, new_parts.getProperty (ids::PATCH_FILENAME, juce::String()), undo_manager);

    _any_property_not_updated = false;

    for (int i = 0; i < get_num_parts(); ++i)
    {
        auto live = parts.getChild (i);
        auto incoming = new_parts.getChildWithName (live.getType());
        if (! incoming.isValid())
            continue;

        copy_part_properties (incoming, live, default_state.getChild (i));

        if (auto* part = part_map.find (live.getType().toString()))
            if (part->sanitize (incoming))
                copy_part_children (incoming, live);
    }

    if (! eternal_object_ids && reset_params)
        reset_params (skip_list);

    int equal = 0;
    for (auto child : tree)
    {
        if (! child.hasType (ids::PARAM))
            continue;

        const auto id = child.getProperty (ids::id).toString();
        if (skip_list.contains (id))
            continue;

        if (parameter_state.getParameter (id) == nullptr)
        {
            log_static_error ("param_id=" + id + " ignored");
            continue;
        }

        if (! set_parameter_if_changed (id, child))
            ++equal;
    }

    log_static ("Ignored " + juce::String (equal) + " many parameters because of equal value.");
    parameter_state.copyState(); // flushes the parameters' values into their PARAM trees

    if (structure_changed_hook)
        structure_changed_hook (true);

    if (! mark_unsaved)
        schedule_unsaved_check (_any_property_not_updated);
}

void TheState::copy_part_properties (juce::ValueTree new_part, juce::ValueTree live_part, juce::ValueTree default_part)
{
    auto* part = part_map.find (live_part.getType().toString());
    if (part != nullptr)
        part->on_before_copy (new_part, live_part);

    for (int i = 0; i < default_part.getNumProperties(); ++i)
    {
        const auto name = default_part.getPropertyName (i);
        if (part == nullptr || part->may_update_property (live_part, name))
        {
            const auto value = new_part.hasProperty (name) ? new_part.getProperty (name) : default_part.getProperty (name);
            live_part.setProperty (name, value, undo_manager);
        }
        else
        {
            log ("property not updated: " + name.toString());
            _any_property_not_updated = true;
        }
    }
}

void TheState::copy_part_children (juce::ValueTree new_part, juce::ValueTree live_part)
{
    for (auto child : new_part)
        live_part.appendChild (child.createCopy(), undo_manager);
}

bool TheState::set_parameter_if_changed (const juce::String& id, const juce::ValueTree& stored)
{
    auto* param = parameter_state.getParameter (id);
    if (param == nullptr)
        return false;

    const float value = (float) stored.getProperty (ids::value);

    // A value from a chunk or file that is no number would reach the engine as one.
    if (! std::isfinite (value))
    {
        log_error ("param_id=" + id + " ignored: its value is not a finite number");
        return false;
    }

    const auto& range = param->getNormalisableRange();
    float new01 = range.convertTo0to1 (range.snapToLegalValue (value));

    // The normalised value counts only where it gives the stored plain value: a tree whose plain
    // value was edited by hand, or one written before the normalised value was kept, loads by
    // its plain value.
    if (const auto* exact = stored.getPropertyPointer (ids::value01))
    {
        const float stored01 = (float) (double) *exact;
        if (stored01 >= 0.0f && stored01 <= 1.0f && param->convertFrom0to1 (stored01) == value)
            new01 = stored01;
    }

    if (new01 == param->getValue())
        return false;

    param->setValueNotifyingHost (new01);
    return true;
}

} // namespace tessaron
