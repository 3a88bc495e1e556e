#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** One end of a two-sided list of partners. A signal and a receiver are both linkables: a link
    appears in both lists, and cutting it from either side removes it from both. */
struct Linkable
{
    Linkable() = default;
    Linkable (const Linkable&) = delete;
    Linkable& operator= (const Linkable&) = delete;
    virtual ~Linkable();

    /** Links two linkables: each is appended to the other's list, with no check for an existing
        link, so linking twice leaves two entries on each side. */
    static void link (Linkable* receiver, Linkable* signal);

    /** Cuts every link of this object, telling both sides through their on_unlink callbacks. */
    void unlink_all();

    virtual void disconnect();

    std::function<void (Linkable*)> on_link;
    std::function<void (Linkable*)> on_unlink;
    juce::Array<Linkable*> links;
};

/** The base of every object that subscribes to signals. Its subscriptions end by themselves
    when it is disconnected or destroyed. Derived classes call disconnect() first thing in their
    destructors so that no signal reaches them while their members go away. */
struct Receiver : Linkable
{
    Receiver() = default;
    Receiver (const Receiver&)
        : Linkable()
    {
    }
    Receiver& operator= (const Receiver&) { return *this; }
    ~Receiver() override;

    void disconnect() override;

    bool disconnected = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
};

} // namespace tessaron
