/*
 * Checks the undo manager's named transactions: the log lines and signals they produce, and which
 * edits one undo takes back. The fixture records one transaction of its own and lets its messages
 * pass before it connects the counter, so a test counts only what it causes. Transaction signals
 * arrive at once, action signals through the message loop.
 */
#include "state/VoskUndoManager.h"
#include "support/StateTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

struct SignalCounter : Receiver
{
    // Disconnects while the counters still exist; the base destructor would come too late for
    // that.
    ~SignalCounter() override { Receiver::disconnect(); }

    int actions = 0;
    juce::StringArray transactions;
};

struct UndoFixture : ::testing::Test
{
    UndoFixture()
    {
        undo.begin_transaction ("setup");
        // Setting x to 0 under its own transaction gives later undos a known value and a known
        // step to return to.
        tree.setProperty ("x", 0, &undo);
        undo.end_transaction();
        test::pump_messages (20); // the change messages of the setup are behind us

        undo._on_action.connect (&counter, [this] { ++counter.actions; });
        undo._on_new_transaction.connect (&counter, [this] (juce::String name) { counter.transactions.add (name); });
    }

    test::LogCapture log;
    VoskUndoManager undo { 3, 30000, 500 };
    juce::ValueTree tree { "T" };
    // Declared last and so destroyed first, while the undo manager it listens to is still alive.
    SignalCounter counter;
};

} // namespace

TEST_F (UndoFixture, TransactionWritesItsLinesAndOneSignal)
{
    undo.begin_transaction ("Move cutoff");

    EXPECT_EQ (undo.transaction_open, 1);
    EXPECT_EQ (undo.current_transaction, "Move cutoff");
    EXPECT_EQ (counter.transactions, juce::StringArray ({ "Move cutoff" }));

    const auto started = log.lines_containing ("Move cutoff");
    ASSERT_EQ (started.size(), 2);
    EXPECT_TRUE (started[0].endsWith (" (3) VoskUndoManager: transaction started: Move cutoff")) << started[0];
    EXPECT_TRUE (started[1].endsWith (" (3) New UNDO transaction: Move cutoff")) << started[1];

    undo.end_transaction();
    EXPECT_EQ (undo.transaction_open, 0);
    EXPECT_TRUE (undo.current_transaction.isEmpty());
    EXPECT_TRUE (log.lines().strings.getLast().endsWith (" (3) VoskUndoManager: transaction ended: 'Move cutoff'"));

    // An end without a begin only writes a line with an empty name: the count stays at 0 and no
    // signal follows.
    undo.end_transaction();
    EXPECT_TRUE (log.lines().strings.getLast().endsWith ("VoskUndoManager: transaction ended: ''"));
    EXPECT_EQ (undo.transaction_open, 0);
    EXPECT_EQ (counter.transactions.size(), 1);
}

TEST_F (UndoFixture, SecondBeginWhileOpenReplacesTheName)
{
    undo.begin_transaction ("one");
    undo.begin_transaction ("two");
    // Transactions do not nest: the count stays at 1, so a single end closes it.
    EXPECT_EQ (undo.transaction_open, 1);
    EXPECT_EQ (undo.current_transaction, "two");
}

TEST_F (UndoFixture, EditAfterTheEndIsUndoneWithTheTransaction)
{
    undo.begin_transaction ("first");
    tree.setProperty ("x", 1, &undo);
    undo.end_transaction();
    tree.setProperty ("x", 2, &undo); // no begin in between: joins "first"

    EXPECT_EQ (undo.getUndoDescription(), "first");
    ASSERT_TRUE (undo.undo());
    // The value goes from 2 straight to 0 and not to 1, since both edits belong to the same step.
    EXPECT_EQ ((int) tree["x"], 0);
    EXPECT_EQ (undo.getUndoDescription(), "setup");
}

TEST_F (UndoFixture, OneUndoEmitsOneActionOnTheMessageThread)
{
    undo.begin_transaction ("edit");
    tree.setProperty ("x", 5, &undo);
    undo.end_transaction();
    test::pump_messages (20);
    // Drops whatever the edit itself has delivered, so that only the undo is counted.
    counter.actions = 0;

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (counter.actions, 0) << "delivered later, by the message loop";

    test::pump_messages (50);
    EXPECT_EQ (counter.actions, 1);
}

TEST_F (UndoFixture, SwitchedOffLoggingLeavesTheFlagAlone)
{
    undo.log_transactions = false;
    undo.log_new_transactions = false;
    const auto before = log.lines().size();

    undo.begin_transaction ("quiet");
    // The count is kept only while transactions are logged, so with logging off it cannot tell
    // whether one is open.
    EXPECT_EQ (undo.transaction_open, 0);
    EXPECT_EQ (counter.transactions, juce::StringArray ({ "quiet" })) << "the signal does not depend on logging";
    undo.end_transaction();
    EXPECT_EQ (log.lines().size(), before);

    undo.enable_transaction_log();
    EXPECT_TRUE (undo.log_transactions);
}
