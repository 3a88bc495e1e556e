#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tessaron
{

/** Keeps objects published to the audio thread alive, and releases each on the message thread
    once nobody else holds it, so that no destructor ever runs on the audio thread.

    One pool per process, held through juce::SharedResourcePointer<ReleasePool> by every
    processor. The last holder may let go on any thread (a host closes its last instance where it
    likes): the pool's destruction then waits for a sweep already running on the message thread,
    and no sweep starts after it. */
struct ReleasePool
{
    explicit ReleasePool (int sweep_interval_ms = 1000);
    virtual ~ReleasePool();

    /** Registers an object from any thread. An object registered twice is held once. */
    template <typename T>
    static void add (const std::shared_ptr<T>& object)
    {
        add_void (std::static_pointer_cast<void> (object));
    }

    /** Holds a copy of the reference; nothing happens when the object is held already. */
    void push (const std::shared_ptr<void>& object);

    /** The message thread's periodic sweep. */
    virtual void timerCallback();

    /** Releases every object that only the pool still holds; returns how many. */
    int drop_unused();

    static bool held_only_by_pool (const std::shared_ptr<void>& entry) { return entry.use_count() < 2; }

    juce::Array<std::shared_ptr<void>> items;
    juce::CriticalSection lock;

protected:
    /** Lets go of the sweeps: waits for a running one, and none starts after it (the destructor
        does it first). A class derived from the pool that changes the sweep calls it first in its
        own destructor, so that no sweep calls into a part of the pool already destroyed. */
    void stop_sweeps();

private:
    static void add_void (const std::shared_ptr<void>& object);

    class Sweeper;
    /** The timer of the sweeps; it may outlive the pool briefly, to die on the message thread. */
    Sweeper* sweeper = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ReleasePool)
};

} // namespace tessaron
