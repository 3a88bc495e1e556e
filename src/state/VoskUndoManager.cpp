/*
 * Extends the framework's undo manager with named transactions, logging and signals. Each path
 * that starts a transaction through this class also updates next_step_name, which
 * name_step_if_unnamed reads to decide whether a change still needs a name. The object listens to
 * its own change messages and passes them on as _on_action.
 */
#include "state/VoskUndoManager.h"

namespace tessaron
{

VoskUndoManager::VoskUndoManager (int log_instance, int max_units_to_keep, int min_transactions_to_keep)
    : juce::UndoManager (max_units_to_keep, min_transactions_to_keep)
{
    instance = log_instance;
    addChangeListener (this);
}

VoskUndoManager::~VoskUndoManager()
{
    removeChangeListener (this);
}

void VoskUndoManager::begin_transaction (juce::String name)
{
    // current_transaction and transaction_open follow the transactions only while this flag is on.
    if (log_transactions)
    {
        current_transaction = name;
        log ("VoskUndoManager: transaction started: " + name);
        transaction_open = 1;
    }

    beginNewTransaction (name);
    // Emitted after the transaction has begun, so an edit made by a listener already belongs to
    // it.
    _on_new_transaction.emit (name);

    if (log_new_transactions)
        log ("New UNDO transaction: " + name);
}

void VoskUndoManager::end_transaction()
{
    if (! log_transactions)
        return;

    log ("VoskUndoManager: transaction ended: '" + current_transaction + "'");
    current_transaction = {};
    transaction_open = 0;
}

// Hides the framework's method, which is not virtual: a call through a juce::UndoManager reference
// would leave next_step_name stale.
void VoskUndoManager::beginNewTransaction (const juce::String& name)
{
    next_step_name = name;
    juce::UndoManager::beginNewTransaction (name);
}

void VoskUndoManager::clearUndoHistory()
{
    juce::UndoManager::clearUndoHistory();
    // Resets next_step_name to empty as well.
    beginNewTransaction();
}

bool VoskUndoManager::undo()
{
    const bool done = juce::UndoManager::undo();
    // A failed call changes nothing in the history, so the pending name stays.
    if (done)
        next_step_name = {};
    return done;
}

bool VoskUndoManager::redo()
{
    const bool done = juce::UndoManager::redo();
    if (done)
        next_step_name = {};
    return done;
}

// Once it has named a step, further calls do nothing until a new unnamed step begins, so a run of
// changes stays in one step.
void VoskUndoManager::name_step_if_unnamed (const juce::String& name)
{
    // No action in the current transaction: the change about to be stored starts a new step.
    if (isPerformingUndoRedo() || getNumActionsInCurrentTransaction() > 0 || next_step_name.isNotEmpty())
        return;

    beginNewTransaction (name);
}

void VoskUndoManager::enable_transaction_log()
{
    log_transactions = true;
}

void VoskUndoManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    _on_action.emit();
}

} // namespace tessaron
