#pragma once

#include "foundation/Signal.h"
#include "foundation/TheLog.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** The one undo manager of a plug-in instance: the framework's undo manager with named, logged
    transactions, a flag telling whether one is open, and signals that let the model and the
    interface follow the history. Message thread only. */
class VoskUndoManager : public juce::UndoManager,
                        public juce::ChangeListener,
                        public Logging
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

    /** Emits _on_action; the framework posts one change message per perform, undo, redo or
        clear, so this runs on the message thread after the change. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    Signal<> _on_action { "VoskUndoManager::_on_action" };
    Signal<juce::String> _on_new_transaction { "VoskUndoManager::_on_new_transaction" };

    bool log_new_transactions = true;
    bool log_transactions = true;
    juce::int32 transaction_open = 0;
    juce::String current_transaction;

    JUCE_DECLARE_NON_COPYABLE (VoskUndoManager)
};

} // namespace tessaron
