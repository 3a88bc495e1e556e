#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/app/TheLog.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** The one undo manager of a plug-in instance: the framework's undo manager with named, logged
    transactions, a flag telling whether one is open, and signals that let the model and the
    interface follow the history. Message thread only. */
class VoskUndoManager : public juce::UndoManager, public juce::ChangeListener, public Logging
{
public:
    VoskUndoManager (int log_instance, int max_units_to_keep, int min_transactions_to_keep);
    ~VoskUndoManager() override;

    /** Every undoable edit from now until the next begin belongs to this transaction. */
    void begin_transaction (juce::String name);

    /** Closes the logging bracket only: edits made after it and before the next begin still join
        the transaction begun last. */
    void end_transaction();

    void enable_transaction_log();

    /** The framework's calls, noting the name the next step will take. */
    void beginNewTransaction() { beginNewTransaction (juce::String()); }
    void beginNewTransaction (const juce::String& name);
    /** Empties the history; the next step starts unnamed. */
    void clearUndoHistory();
    /** Each leaves the next step unnamed, as the framework's own do. */
    bool undo();
    bool redo();

    /** Called as a value changes: when that change starts a step of its own and nothing named
        the step (a host's automation after the history was emptied, or after a transaction that
        was left open without a name), the step takes this name, as the editor's edits of the
        same value name theirs. Undo and redo are left alone. */
    void name_step_if_unnamed (const juce::String& name);

    /** Emits _on_action; the framework posts one change message per perform, undo, redo or
        clear, so this runs on the message thread after the change. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    Signal<> _on_action { "VoskUndoManager::_on_action" };
    Signal<juce::String> _on_new_transaction { "VoskUndoManager::_on_new_transaction" };

    bool log_new_transactions = true;
    bool log_transactions = true;
    juce::int32 transaction_open = 0;
    juce::String current_transaction;

private:
    juce::String next_step_name;

public:
    JUCE_DECLARE_NON_COPYABLE (VoskUndoManager)
};

} // namespace tessaron
