#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/app/TheLog.h"
#include "foundation/app/UserMessage.h"
#include "state/LockWithCounter.h"
#include "state/VoskUndoManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tessaron
{

/** The plug-in state of one instance. Owns the PARTS subtree of the parameter state's tree and
    the in-memory default copy of every part, forwards the tree's changes to the parts and
    listeners registered with it, and keeps the unsaved flag, the patch name and the patch file
    name. Message thread only; edits take the state lock and go through the undo manager. */
class TheState : public juce::ValueTree::Listener, public Receiver, public Logging
{
public:
    /** Observes the state tree; a listener with a type hears only changes within trees of that
        type (at any depth below them), one without a type hears everything. */
    struct Listener
    {
        explicit Listener (juce::String type_name = {});
        virtual ~Listener();

        virtual void on_child_added (juce::ValueTree& parent, juce::ValueTree& child);
        virtual void on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int index);
        virtual void on_child_order_changed (juce::ValueTree& parent, int old_index, int new_index);
        virtual void on_property_changed (juce::ValueTree& tree, const juce::Identifier& property);
        /** A new state has been set. */
        virtual void on_state_set();
        /** The state is about to be written. */
        virtual void on_before_get_state();
        /** A new state is about to be set. */
        virtual void on_before_set_state();
        /** Whether a loaded value may replace this property of the live part tree. */
        virtual bool may_update_property (juce::ValueTree& live_part_tree, const juce::Identifier& property);
        /** Called before a loaded part tree's properties are copied into the live one. */
        virtual void on_before_copy (juce::ValueTree new_part_tree, juce::ValueTree live_part_tree);

        bool is_relevant (const juce::ValueTree& tree) const;

        juce::String type;
        Signal<> _on_dtor { "TheState::Listener::_on_dtor" };
    };

    /** A listener that owns one child of PARTS. */
    struct Part : Listener
    {
        using Listener::Listener;

        /** The part's own tree, the child of PARTS. */
        virtual juce::ValueTree get_tree() = 0;

        /** Checks and repairs, in place, an incoming tree meant for this part. False when the tree
            is not of the part's type: a load then keeps the live children. */
        virtual bool sanitize (juce::ValueTree& tree) = 0;
    };

    /** The parts by the type name of their trees. */
    struct PartMap
    {
        Part* find (const juce::String& type_name) const { return map[type_name]; }
        void set (const juce::String& type_name, Part* part) { map.set (type_name, part); }

        juce::HashMap<juce::String, Part*> map;
    };

    /** A tree that travels in the host chunk beside the state (the synth setup, the instance
        values). Off while the type name is empty. */
    struct ExtraStateSlot
    {
        juce::String type_name;
        std::function<juce::ValueTree()> getter;
        /** Takes the tree that arrived, vetting each value as a file's would be vetted. */
        std::function<void (const juce::ValueTree&)> apply;
        std::function<void (bool)> after_apply;
    };

    TheState (int log_instance, std::shared_ptr<LockWithCounter> state_lock, juce::AudioProcessorValueTreeState& parameter_state,
              VoskUndoManager* undo_manager);
    ~TheState() override;

    void add_part (Part* part);
    void add_listener (Listener* listener);
    void remove_listener (Listener* listener);
    int get_num_parts() const;

    juce::String get_patch_name() const;
    /** Cleans the name ("PRESET" when nothing is left) and stores it when it differs, in a
        transaction of its own when undoable. Returns the cleaned name. */
    juce::String set_patch_name (const juce::String& name, bool undoable);
    juce::String get_patch_filename() const;
    void set_patch_filename (const juce::String& path);

    /** Any thread. */
    bool is_unsaved() const;
    /** Any thread: the flag changes at once, the tree's "dirty" property on the message thread
        (at once when called there). */
    void set_unsaved (bool flag);
    /** Marks the state unsaved unless a load, a delayed check or an undo/redo is under way. Runs
        on whatever thread changes the tree. */
    void mark_unsaved_if_idle();
    /** Sets the flag after the current message and again 500 ms later; no edit in between marks
        the state unsaved. */
    void schedule_unsaved_check (bool flag);

    /** Called by the undo page right before an undo or redo, and right after it. Undo/redo mode
        ends 500 ms after the last of several quick undos. */
    void enter_undo_redo_mode();
    void begin_undo_redo_delay();

    /** The slots of the setup and the instance values: getter gives the live tree for a host
        chunk; apply takes the tree a chunk brought (through the values' checker, never straight
        into the live tree). */
    void set_setup_slot (juce::String type_name, std::function<juce::ValueTree()> getter,
                         std::function<void (const juce::ValueTree&)> apply, std::function<void (bool)> after_apply);
    void set_instance_values_slot (juce::String type_name, std::function<juce::ValueTree()> getter,
                                   std::function<void (const juce::ValueTree&)> apply, std::function<void (bool)> after_apply);

    // Host chunks and preset files. Every load ends in set_plugin_state, which edits the live
    // tree on the message thread only; a load from another thread is handed over and waited for.
    void get_plugin_state (juce::MemoryBlock& destination, bool as_xml);
    /** True when a readable state of the right type with PARTS was applied. A refused chunk
        changes nothing at all. */
    bool set_plugin_state_from_memory (const void* data, size_t size, bool as_xml, const juce::StringArray& skip_list);
    /** Writes a preset through a temporary file; the old file stays when writing fails. */
    bool save_to_file (const juce::File& file);
    /** A state or preset file larger than this is refused before it is read. */
    static constexpr juce::int64 max_state_file_bytes = juce::int64 (64) << 20;
    bool set_plugin_state_from_file (const juce::File& file, const juce::StringArray& skip_list);
    void set_plugin_state (juce::ValueTree tree, const juce::String& transaction_name, const juce::StringArray& skip_list,
                           bool mark_unsaved);
    void copy_part_properties (juce::ValueTree new_part, juce::ValueTree live_part, juce::ValueTree default_part);
    void copy_part_children (juce::ValueTree new_part, juce::ValueTree live_part);
    /** Sets a host parameter from a stored PARAM tree: its normalised "value01" when the tree
        holds one that gives its plain "value", else its plain "value". False when the
        parameter already held that value (or there is none). */
    bool set_parameter_if_changed (const juce::String& id, const juce::ValueTree& stored);

    /** Runs the function on the message thread: at once when called there, else posted and
        waited for, at most timeout_ms. A call the message thread reaches later still runs then
        (a host that holds its message thread while it hands a state over gets the state once
        the thread is free). False only when it could not be posted. */
    bool run_on_message_thread_and_wait (std::function<void()> function, int timeout_ms = host_load_timeout_ms);

    /** The message thread, a thread holding the message manager's lock, or the thread that is
        building the instance: nothing else can reach an instance before it is built, and a
        plug-in host may build it away from the plug-in's message thread while that thread waits
        for the host. */
    bool may_edit_on_this_thread() const;
    /** The tree's "dirty" property set to the flag (message thread), or that posted there. */
    void write_unsaved_to_tree();
    void post_unsaved_to_tree();
    /** The thread that builds the instance, or that applies a state itself (the validator's, see
        set_plugin_state_from_memory): it may edit. Read by any thread asking whether it may. */
    std::atomic<juce::Thread::ThreadID> building_thread { nullptr };

    static constexpr int host_load_timeout_ms = 1000;
    static constexpr const char* preset_extension = ".tessaron";

    /** Set by the model: return every host parameter outside the list to its default. */
    std::function<void (const juce::StringArray&)> reset_params;
    /** Set by the model: how many editors of the instance are open. */
    std::function<int()> open_editor_count;
    std::shared_ptr<UserMessage> user_message;

    // Upgrade of trees written by older versions, run on every incoming state tree before it
    // replaces the live one. Each step changes the tree in place and hands it on. No undo.
    juce::ValueTree upgrade_state (juce::ValueTree tree);
    juce::ValueTree enforce_eternal_object_ids (juce::ValueTree tree);
    juce::ValueTree upgrade_param_nodes (juce::ValueTree tree);
    /** Moves envelope settings that older versions kept as DYN_PARAM nodes into the host
        parameters' PARAM nodes and re-points modulations of those nodes. A PARAM id in the
        list was stored with the tree itself and keeps its stored value. */
    static juce::ValueTree migrate_main_adsr (juce::ValueTree tree, const juce::StringArray& param_ids_stored_in_tree);

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    std::shared_ptr<LockWithCounter> lock;
    juce::AudioProcessorValueTreeState& parameter_state;
    juce::ValueTree parts;
    VoskUndoManager* undo_manager;
    juce::ValueTree default_state;
    juce::Array<Listener*> listeners;
    PartMap part_map;
    std::function<void (bool)> structure_changed_hook;

    Signal<bool> _on_unsaved_state_change { "TheState::_on_unsaved_state_change" };
    Signal<> _on_patch_name_change;
    Signal<> _on_before_save;
    Signal<juce::File> _on_saved;
    Signal<> _on_patch_filename_change;
    Signal<> _on_before_set_state;
    Signal<> _on_set_state_ended;
    Signal<> _on_state_loaded;
    Signal<> _on_before_get_state;
    Signal<juce::ValueTree> _on_child_added;
    Signal<juce::ValueTree> _on_child_removed;

    bool host_is_pluginval = false;

    bool _any_property_not_updated = false;
    // Read by whatever thread changes the tree (mark_unsaved_if_idle); changed on the message thread.
    std::atomic<bool> is_setting_state { false };
    std::atomic<bool> undo_redo_mode { false };
    int undo_redo_delay_count = 0;
    std::atomic<int> dirty_flag_counter { 0 };
    /** The unsaved flag itself, written from any thread; the tree's "dirty" property follows it on
        the message thread. */
    std::atomic<bool> unsaved { false };

    ExtraStateSlot setup_slot;
    ExtraStateSlot instance_values_slot;

    std::function<juce::ValueTree (juce::ValueTree)> post_state_modifier;
    bool eternal_object_ids = false;

    /** How long the unsaved flag and undo/redo mode wait after a load or an undo. */
    static constexpr int unsaved_check_delay_ms = 500;

private:
    /** Numbers the loads of host chunks and files as they are asked for: one handed over from
        another thread that the message thread reaches only after a newer one was applied is
        dropped, so the last load asked for wins. */
    std::atomic<juce::uint64> loads_asked { 0 };
    juce::uint64 newest_applied = 0; // message thread
    /** A chunk handed over that the message thread has not yet applied, in the form the host
        gave it: the state the host asks for meanwhile is this one. */
    struct PendingChunk
    {
        juce::uint64 number = 0;
        bool as_xml = false;
        juce::MemoryBlock data;
    };
    juce::CriticalSection pending_lock;
    PendingChunk pending;
    /** The pending chunk goes once a load of this number or a newer one is applied or dropped. */
    void forget_pending (juce::uint64 up_to);

    /** The root the listener is registered with; held so that it can be removed even when the
        parameter state goes first. */
    juce::ValueTree root;

    void for_each_relevant_listener (const juce::ValueTree& tree, const std::function<void (Listener&)>& call);

    /** Runs the function on this state later, unless the state is gone by then. */
    void call_later (int delay_ms, std::function<void (TheState&)> function);

    JUCE_DECLARE_NON_COPYABLE (TheState)
};

} // namespace tessaron
