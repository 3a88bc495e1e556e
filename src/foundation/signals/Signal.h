#pragma once

#include "foundation/signals/Linkable.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

namespace tessaron
{

/** A typed, synchronous event. Subscribers are called in the order they connected, on the
    emitting thread, before emit() returns. A connection belongs to the signal and ends by itself
    when either the signal or the subscribing Receiver is destroyed or disconnected.

    Arguments taken by value are copied afresh for every subscriber; reference arguments are
    passed through unchanged. */
template <typename... Args>
struct Signal : Linkable
{
    using Handler = std::function<void (Args...)>;

    struct Subscription
    {
        // Shared so that an emission can keep the callable alive while it runs: a handler may
        // end its own subscription, or connect others and so move the array, mid-call.
        std::shared_ptr<const Handler> handler;
        Receiver* owner = nullptr;
        int id = 0;
    };

    Signal()
        : Signal (juce::String ("w/o debug name"))
    {
    }

    explicit Signal (juce::String name)
        : debug_name (std::move (name))
    {
        on_unlink = [this] (Linkable* partner) { remove_subscriptions_of (partner); };

        // Made here rather than on the first posted emission: emissions may be posted from
        // several host threads at once, and making the master lazily would race.
        masterReference.getSharedPointer (this);
    }

    ~Signal() override
    {
        if (deletion_guard)
            deletion_guard();

        masterReference.clear();
        deletion_guard = nullptr;
        subscriptions.clear();

        // The base unlinks from every receiver; nothing is left for our own callback to do.
        on_unlink = nullptr;
    }

    /** Subscribes a handler owned by the receiver. The receiver must not be null and the handler
        must not be empty. Connecting twice makes two subscriptions. */
    void connect (Receiver* receiver, Handler handler)
    {
        jassert (receiver != nullptr && handler != nullptr);

        const int id = next_id++;
        subscriptions.add ({ std::make_shared<const Handler> (std::move (handler)), receiver, id });
        Linkable::link (receiver, this);
    }

    /** Subscribes a handler that always runs on the message thread. Emissions from other threads
        are posted; the handler is skipped when the receiver has died by the time the job runs. */
    void connect_async (Receiver* receiver, Handler handler)
    {
        jassert (receiver != nullptr && handler != nullptr);

        juce::WeakReference<Receiver> weak (receiver);

        connect (receiver, [weak, handler] (Args... args) {
            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                if (weak.get() != nullptr)
                    handler (args...);

                return;
            }

            juce::MessageManager::callAsync ([weak, handler, values = std::tuple<std::decay_t<Args>...> (args...)]() mutable {
                if (weak.get() != nullptr)
                    std::apply (handler, values);
            });
        });
    }

    /** Calls every subscriber. Returns true only when a handler destroyed this signal; a
        re-entrant call on a signal that is already delivering is dropped and returns false. */
    bool emit (Args... args)
    {
        if (emitting)
            return false;

        emitting = true;
        bool destroyed = false;
        deletion_guard = [&destroyed] { destroyed = true; };

        // The ids of this emission. Parameter value signals may be emitted on a host's audio
        // thread, so the usual handful of subscribers is snapshotted without touching the heap.
        constexpr int inline_ids = 16;
        int inline_storage[inline_ids];
        juce::HeapBlock<int> heap_storage;
        const int count = subscriptions.size();
        int* ids = inline_storage;

        if (count > inline_ids)
        {
            heap_storage.malloc ((size_t) count);
            ids = heap_storage.get();
        }

        for (int i = 0; i < count; ++i)
            ids[i] = subscriptions.getReference (i).id;

        for (int k = 0; k < count; ++k)
        {
            const int id = ids[k];
            std::shared_ptr<const Handler> handler;

            for (const auto& s : subscriptions)
            {
                if (s.id == id)
                {
                    handler = s.handler;
                    break;
                }
            }

            if (handler == nullptr)
                continue;

            try
            {
                (*handler) (args...);
            }
            catch (...)
            {
                if (! destroyed)
                    finish_emission();

                throw;
            }

            if (destroyed)
                return true;
        }

        finish_emission();
        return false;
    }

    /** Emits at once on the message thread; elsewhere posts the whole emission to the message
        thread and returns true. The posted emission does nothing if the signal is gone by then. */
    bool emit_on_message_thread (Args... args)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            return emit (args...);

        juce::WeakReference<Signal> weak (this);

        juce::MessageManager::callAsync ([weak, values = std::tuple<std::decay_t<Args>...> (args...)]() mutable {
            if (auto* signal = weak.get())
                std::apply ([signal] (auto&... a) { signal->emit (a...); }, values);
        });

        return true;
    }

    juce::String debug_name;
    juce::Array<Subscription> subscriptions;
    bool emitting = false;
    int next_id = 0;
    std::function<void()> deletion_guard;

private:
    void finish_emission()
    {
        deletion_guard = nullptr;
        emitting = false;
    }

    void remove_subscriptions_of (Linkable* partner)
    {
        for (int i = subscriptions.size(); --i >= 0;)
            if (static_cast<Linkable*> (subscriptions.getReference (i).owner) == partner)
                subscriptions.remove (i);
    }

    JUCE_DECLARE_WEAK_REFERENCEABLE (Signal)
};

//==============================================================================
/** The thread-local marker (current_emit_scope) set while a state part or a parameter emits its
    change signals. Delivery never depends on it. Reached only through these functions, which keep
    the thread-local in one translation unit. */
const void* get_current_emit_scope() noexcept;
void clear_emit_scope() noexcept;
void restore_emit_scope (const void* previous) noexcept;

/** Sets the marker for its lifetime; the marker is cleared when it goes, on every path out. */
class EmitScope
{
public:
    EmitScope() noexcept;
    ~EmitScope();
    EmitScope (const EmitScope&) = delete;
    EmitScope& operator= (const EmitScope&) = delete;
};

/** Runs its lifetime outside any emit scope and puts the previous marker back when it goes. */
class OutsideEmitScope
{
public:
    OutsideEmitScope() noexcept;
    ~OutsideEmitScope();
    OutsideEmitScope (const OutsideEmitScope&) = delete;
    OutsideEmitScope& operator= (const OutsideEmitScope&) = delete;

private:
    const void* saved;
};

} // namespace tessaron
