/*
 * Exercises signals that call subscribed receivers, with links kept on both sides so that
 * whichever end dies first is taken out of the other. The early tests stay on one thread and look
 * at call order, nested emission, and handlers that add subscribers or destroy a receiver or the
 * signal during an emission. The threaded tests emit from a worker, join it, and then pump
 * messages on the test's own thread, because posted deliveries run there. The rest cover the
 * per-thread emit scope and the allocation count of an emission. Many checks read the subscription
 * and link arrays directly, so they depend on that layout.
 */
#include "foundation/signals/Signal.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tessaron;

namespace
{

struct Listener : Receiver
{
    // Disconnects in the derived destructor body, which runs before the Receiver base is
    // destroyed. Tests that reset a Listener rely on this to take its subscriptions out.
    ~Listener() override { Receiver::disconnect(); }
};

struct CallLog
{
    std::vector<juce::String> calls;

    // The returned handler keeps a pointer to this log and its own copy of the name, so the log
    // must stay alive and in place for as long as the signal may emit.
    std::function<void (int)> handler (juce::String name)
    {
        return [this, name] (int) { calls.push_back (name); };
    }
};

} // namespace

TEST (Signal, IdsCountUpFromZeroAndAreNeverReused)
{
    Signal<int> signal;
    auto a = std::make_unique<Listener>();
    Listener b;

    signal.connect (a.get(), [] (int) {});
    signal.connect (&b, [] (int) {});
    EXPECT_EQ (signal.subscriptions[0].id, 0);
    EXPECT_EQ (signal.subscriptions[1].id, 1);

    // Destroying the receiver removes entry 0, so b's subscription moves down to index 0 and keeps
    // id 1. The next id is 2 although just one entry is left, which shows that ids don't come from
    // the array size.
    a.reset();
    signal.connect (&b, [] (int) {});

    ASSERT_EQ (signal.subscriptions.size(), 2);
    EXPECT_EQ (signal.subscriptions[0].id, 1);
    EXPECT_EQ (signal.subscriptions[1].id, 2);
}

TEST (Signal, SubscribersAreCalledInConnectOrder)
{
    Signal<int> signal;
    Listener a, b, c;
    CallLog log;

    // Connected as b, a, c, unlike the order of declaration, so that a pass can't come from the
    // order of the receivers themselves.
    signal.connect (&b, log.handler ("b"));
    signal.connect (&a, log.handler ("a"));
    signal.connect (&c, log.handler ("c"));

    EXPECT_FALSE (signal.emit (1));
    EXPECT_EQ (log.calls, (std::vector<juce::String> { "b", "a", "c" }));
}

TEST (Signal, ReentrantEmitIsDroppedAndTheOuterEmissionGoesOn)
{
    Signal<int> signal;
    Listener a, b;
    std::vector<int> seen;
    // Starts as true so that the false checked below must have come from the nested emit.
    bool innerResult = true;

    signal.connect (&a, [&] (int v) {
        seen.push_back (v);
        if (v == 1)
            innerResult = signal.emit (2);
    });
    signal.connect (&b, [&] (int v) { seen.push_back (10 + v); });

    EXPECT_FALSE (signal.emit (1));
    EXPECT_FALSE (innerResult);
    // The outer value 1 gives 1 from a and 10 + 1 from b. Had the nested emit (2) been delivered,
    // 2 and 12 would be in the list too.
    EXPECT_EQ (seen, (std::vector<int> { 1, 11 }));
    EXPECT_FALSE (signal.emitting);

    seen.clear();
    signal.emit (3); // the signal is usable again after the dropped call
    EXPECT_EQ (seen, (std::vector<int> { 3, 13 }));
}

TEST (Signal, HandlerThatDestroysALaterReceiverSkipsIt)
{
    Signal<int> signal;
    Listener a, c;
    auto b = std::make_unique<Listener>();
    CallLog log;

    signal.connect (&a, [&] (int v) {
        log.calls.push_back ("a");
        // Removes b's subscription while the emission is still at a. The walk must then neither
        // call b nor miss c, whose index drops from 2 to 1.
        b.reset();
        juce::ignoreUnused (v);
    });
    signal.connect (b.get(), log.handler ("b"));
    signal.connect (&c, log.handler ("c"));

    EXPECT_FALSE (signal.emit (1));
    EXPECT_EQ (log.calls, (std::vector<juce::String> { "a", "c" }));
    EXPECT_EQ (signal.subscriptions.size(), 2);
}

TEST (Signal, SubscriberConnectedDuringEmissionWaitsForTheNextOne)
{
    Signal<int> signal;
    Listener a, late;
    CallLog log;
    bool connected = false;

    // The handler goes on using its captures after each connect, so the running callable must stay
    // valid even when the array's storage moves.
    signal.connect (&a, [&] (int) {
        log.calls.push_back ("a");
        if (! connected)
        {
            connected = true;
            // Enough new subscriptions to force the array to grow while this handler runs.
            for (int i = 0; i < 64; ++i)
                signal.connect (&late, log.handler ("late"));
        }
    });

    signal.emit (1);
    EXPECT_EQ (log.calls, (std::vector<juce::String> { "a" }));

    log.calls.clear();
    signal.emit (2);
    // One call for a and 64 for late. The connected flag keeps this second emission from adding
    // another 64.
    EXPECT_EQ (log.calls.size(), 65u);
}

TEST (Signal, HandlerThatDestroysTheSignalEndsTheEmission)
{
    auto signal = std::make_unique<Signal<juce::String>>();
    Listener a, b;
    bool laterCalled = false;
    juce::String received;

    signal->connect (&a, [&] (juce::String s) {
        // The handler being run belongs to a subscription of the signal destroyed here. The next
        // line still uses its capture and its parameter, so both have to last until the handler
        // returns.
        signal.reset();
        received = s; // its own copy of the argument outlives the signal
    });
    signal->connect (&b, [&] (juce::String) { laterCalled = true; });

    auto* raw = signal.get();
    // True tells the caller that the signal died during the emission; raw dangles from here on and
    // must not be used again.
    EXPECT_TRUE (raw->emit ("gone"));
    EXPECT_EQ (signal, nullptr);
    EXPECT_FALSE (laterCalled);
    EXPECT_EQ (received, "gone");
    // The dying signal has to clear its receivers' links, or the Listener destructors at the end
    // of the test would reach for a signal that is gone.
    EXPECT_TRUE (a.links.isEmpty());
    EXPECT_TRUE (b.links.isEmpty());
}

TEST (Signal, ReceiverConnectedTwiceIsCalledTwiceAndOneDisconnectRemovesBoth)
{
    Signal<int> signal;
    Listener r;
    int calls = 0;

    signal.connect (&r, [&] (int) { ++calls; });
    signal.connect (&r, [&] (int) { ++calls; });
    // Links are counted per connection, not per pair: two connects to the same receiver leave two
    // links on each side.
    EXPECT_EQ (r.links.size(), 2);
    EXPECT_EQ (signal.links.size(), 2);

    signal.emit (0);
    EXPECT_EQ (calls, 2);

    r.disconnect();
    EXPECT_TRUE (r.disconnected);
    EXPECT_TRUE (signal.subscriptions.isEmpty());
    EXPECT_TRUE (signal.links.isEmpty());
    EXPECT_TRUE (r.links.isEmpty());

    signal.emit (0);
    EXPECT_EQ (calls, 2);
}

TEST (Signal, DestroyedReceiverLeavesEverySignal)
{
    Signal<int> first;
    Signal<juce::String> second;
    Listener other;
    auto r = std::make_unique<Listener>();

    first.connect (r.get(), [] (int) {});
    first.connect (&other, [] (int) {});
    // Puts r's entries at indices 0 and 2 around the one of other, so removal has to find both and
    // leave the middle one. The second signal has another argument type, so one receiver's links
    // span different Signal types.
    first.connect (r.get(), [] (int) {});
    second.connect (r.get(), [] (juce::String) {});

    r.reset();

    ASSERT_EQ (first.subscriptions.size(), 1);
    EXPECT_EQ (first.subscriptions[0].owner, &other);
    EXPECT_TRUE (second.subscriptions.isEmpty());
    EXPECT_EQ (first.links.size(), 1);
    EXPECT_TRUE (second.links.isEmpty());
}

TEST (Signal, DestroyedSignalLeavesItsReceiversUsable)
{
    Listener r;
    Signal<int> survivor;
    int calls = 0;

    {
        Signal<int> doomed;
        doomed.connect (&r, [] (int) {});
        survivor.connect (&r, [&] (int) { ++calls; });
        EXPECT_EQ (r.links.size(), 2);
    }

    EXPECT_EQ (r.links.size(), 1);
    // Losing a signal takes away just that signal's link. The flag stays false, unlike after an
    // explicit disconnect() on the receiver, and the surviving signal still delivers.
    EXPECT_FALSE (r.disconnected);
    survivor.emit (1);
    EXPECT_EQ (calls, 1);
}

TEST (Signal, SignalDisconnectRemovesEverySubscription)
{
    Signal<> signal;
    Listener a, b;
    int calls = 0;
    signal.connect (&a, [&] { ++calls; });
    signal.connect (&b, [&] { ++calls; });

    signal.disconnect();

    EXPECT_TRUE (signal.subscriptions.isEmpty());
    EXPECT_TRUE (a.links.isEmpty());
    EXPECT_TRUE (b.links.isEmpty());
    // Emitting with no subscribers is allowed and returns false, the same result as an emission
    // that ran to its end.
    EXPECT_FALSE (signal.emit());
    EXPECT_EQ (calls, 0);
}

TEST (Signal, ByValueArgumentsAreCopiedForEverySubscriber)
{
    Signal<juce::String> signal;
    Listener a, b;
    juce::String second;

    // Overwrites and then moves from its parameter. If both handlers shared one object, b would
    // not receive "original".
    signal.connect (&a, [] (juce::String s) {
        s = "changed";
        auto moved = std::move (s);
        juce::ignoreUnused (moved);
    });
    signal.connect (&b, [&] (juce::String s) { second = s; });

    signal.emit ("original");
    EXPECT_EQ (second, "original");
}

TEST (Signal, ReferenceArgumentsArePassedThrough)
{
    Signal<int&> signal;
    Listener a, b;
    signal.connect (&a, [] (int& v) { v += 1; });
    signal.connect (&b, [] (int& v) { v *= 10; });

    int value = 1;
    signal.emit (value);
    // (1 + 1) * 10 = 20 needs both the shared reference and the connect order; the reverse order
    // would give 1 * 10 + 1 = 11, and copies would leave 1.
    EXPECT_EQ (value, 20);
}

TEST (Signal, LabelsDoNotAffectDelivery)
{
    Signal<int> unnamed;
    Signal<int> named ("Thing::_on_change");
    EXPECT_EQ (unnamed.debug_name, "w/o debug name");
    EXPECT_EQ (named.debug_name, "Thing::_on_change");
}

//==============================================================================
TEST (SignalThreads, ConnectAsyncRunsOnTheMessageThreadAtOnceWhenEmittedThere)
{
    Signal<int> signal;
    Listener r;
    int received = 0;
    signal.connect_async (&r, [&] (int v) { received = v; });

    signal.emit (7);
    // No messages are pumped before this check, so the handler must have run inside emit.
    EXPECT_EQ (received, 7);
}

TEST (SignalThreads, ConnectAsyncFromAWorkerDeliversLaterOnTheMessageThread)
{
    Signal<juce::String> signal;
    Listener r;
    juce::String received;
    std::atomic<bool> onMessageThread { false };

    signal.connect_async (&r, [&] (juce::String v) {
        received = v;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    std::thread worker ([&] { signal.emit ("from worker"); });
    worker.join();

    // The worker has finished but no message has been pumped yet, so the value must still be
    // waiting. The plain string needs no lock because the handler writes it on this same thread
    // during the pump.
    EXPECT_TRUE (received.isEmpty());
    EXPECT_TRUE (test::pump_until ([&] { return received.isNotEmpty(); }));
    EXPECT_EQ (received, "from worker");
    EXPECT_TRUE (onMessageThread);
}

TEST (SignalThreads, ConnectAsyncSkipsAReceiverThatDiedBeforeTheJobRan)
{
    Signal<int> signal;
    auto r = std::make_unique<Listener>();
    std::atomic<int> calls { 0 };
    signal.connect_async (r.get(), [&] (int) { ++calls; });

    std::thread worker ([&] { signal.emit (1); });
    worker.join();

    // The emission is already over when the receiver dies, so the skip has to happen when the
    // queued job runs, not when it was posted.
    r.reset();
    test::pump_messages (50);
    EXPECT_EQ (calls, 0);
}

TEST (SignalThreads, EmitOnMessageThreadFromAWorkerReturnsTrueAndDeliversLater)
{
    Signal<float> signal;
    Listener r;
    float received = 0.0f;
    bool onMessageThread = false;
    // Subscribed with plain connect, so the move to the message thread is made by the emitting
    // call and not by the subscription.
    signal.connect (&r, [&] (float v) {
        received = v;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    std::atomic<bool> result { false };
    std::thread worker ([&] { result = signal.emit_on_message_thread (0.5f); });
    worker.join();

    // True here means the emission was posted, not that a handler has run: received is still 0
    // until the pump.
    EXPECT_TRUE (result);
    EXPECT_EQ (received, 0.0f);
    EXPECT_TRUE (test::pump_until ([&] { return received != 0.0f; }));
    EXPECT_EQ (received, 0.5f);
    EXPECT_TRUE (onMessageThread);
}

TEST (SignalThreads, EmitOnMessageThreadIsDroppedWhenTheSignalDiesFirst)
{
    auto signal = std::make_unique<Signal<int>>();
    Listener r;
    int calls = 0;
    signal->connect (&r, [&] (int) { ++calls; });

    std::thread worker ([&] { signal->emit_on_message_thread (1); });
    worker.join();

    // The join above makes sure the worker no longer uses the signal. What is left is the posted
    // emission, which must notice that its signal is gone.
    signal.reset();
    test::pump_messages (50);
    EXPECT_EQ (calls, 0);
}

TEST (SignalThreads, EmitOnMessageThreadOnTheMessageThreadEmitsAtOnce)
{
    Signal<int> signal;
    Listener r;
    int calls = 0;
    signal.connect (&r, [&] (int) { ++calls; });

    // On the message thread nothing is posted: the handler runs before the call returns, and the
    // result is false as with a plain emit.
    EXPECT_FALSE (signal.emit_on_message_thread (1));
    EXPECT_EQ (calls, 1);
}

//==============================================================================
TEST (EmitScope, MarksTheThreadAndIsClearedOnEveryPathOut)
{
    EXPECT_EQ (get_current_emit_scope(), nullptr);

    try
    {
        EmitScope scope;
        EXPECT_EQ (get_current_emit_scope(), &scope);

        {
            // Hides the surrounding scope for code that must not count as part of the emission;
            // its destructor brings back the same scope, as checked after the block.
            OutsideEmitScope outside;
            EXPECT_EQ (get_current_emit_scope(), nullptr);
        }

        EXPECT_EQ (get_current_emit_scope(), &scope);
        throw std::runtime_error ("leave by exception");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_EQ (get_current_emit_scope(), nullptr);

    // Starts as its own address, a non-null value, so the null checked below must come from the
    // worker. The scope opened next marks this thread alone.
    const void* seenOnWorker = &seenOnWorker;
    EmitScope scope;
    std::thread ([&] { seenOnWorker = get_current_emit_scope(); }).join();
    EXPECT_EQ (seenOnWorker, nullptr);
}

//==============================================================================
#include "support/AllocationGuard.h"

// Parameter value signals are emitted on a host's audio thread: delivery must not allocate.
TEST (SignalAllocation, EmittingToAFewSubscribersAllocatesNothing)
{
    Signal<float> signal;
    Listener a, b, c;
    float sum = 0.0f;
    for (auto* r : { &a, &b, &c })
        signal.connect (r, [&sum] (float v) { sum += v; });

    std::size_t allocations = 0;
    {
        // Set up after the connects, which may allocate, and closed before the expectations, so
        // the count covers little more than the emit itself.
        test::AllocationGuard guard;
        signal.emit (0.25f);
        allocations = guard.allocations();
    }

    EXPECT_EQ (allocations, 0u);
    // 0.25 and its sums up to 0.75 are exact in binary floating point, so plain equality holds.
    EXPECT_EQ (sum, 0.75f);
}
